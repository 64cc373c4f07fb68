/*
 * Runs the server executable as a child process: the constructor launches it, waitReady() learns
 * its port from standard error, and kill() ends it. Output gathers in one buffer that waitReady()
 * searches and failure messages quote.
 */
#include "serverprogram.h"

#include "support/eventwait.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

namespace e2e {

ServerProgram::ServerProgram(const QString& database, const QString& botKey, quint16 port)
{
    // Starts from the inherited environment because setProcessEnvironment() replaces the whole
    // set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUIZMINT_CHEAP_PASSWORD_HASH"), QStringLiteral("1"));
    m_process.setProcessEnvironment(env);
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { m_stderr += m_process.readAllStandardError(); });
    m_process.start(QStringLiteral(QUIZMINT_SERVER_EXECUTABLE),
                    {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                     QStringLiteral("--db"), database, QStringLiteral("--demo"),
                     QStringLiteral("--bot-key"), botKey});
}

ServerProgram::~ServerProgram()
{
    kill();
}

void ServerProgram::kill()
{
    // Waits for the exit so that a successor can take over the port and database. The destructor's
    // call does nothing when the process has already ended.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(testing_support::kDeadlineMs);
    }
}

quint16 ServerProgram::waitReady()
{
    static const QRegularExpression ready(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"),
                                          QRegularExpression::MultilineOption);
    QRegularExpressionMatch match;
    testing_support::waitUntil(
        [&] {
            match = ready.match(QString::fromUtf8(m_stderr));
            // A process that has exited ends the wait early instead of using up the deadline.
            return match.hasMatch() || m_process.state() == QProcess::NotRunning;
        },
        testing_support::kDeadlineMs);
    return match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
}

} // namespace e2e
