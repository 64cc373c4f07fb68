/*
 * Starts a program with the system's environment plus one variable and gathers its two output
 * streams into separate buffers. waitListening() searches the gathered standard error for the
 * port, waitExit() waits for the end and collects the rest, and the destructor stops whatever
 * still runs.
 */
#include "programprocess.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

namespace testing_support {

namespace {

// How long a program asked to stop is given before it is killed, and a killed one to go.
constexpr int kStopMs = 5000;

} // namespace

ProgramProcess::ProgramProcess(const QString& program, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUIZMINT_CHEAP_PASSWORD_HASH"), QStringLiteral("1"));
    m_process.setProcessEnvironment(env);
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { m_stderr += m_process.readAllStandardError(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                     [this] { m_stdout += m_process.readAllStandardOutput(); });
    m_process.start(program, arguments);
}

ProgramProcess::~ProgramProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStopMs))
        kill();
}

quint16 ProgramProcess::waitListening(int timeoutMs)
{
    // MultilineOption lets ^ and $ match at each line, so the ready line is found among other
    // output; one ending in :4242 gives 4242.
    static const QRegularExpression ready(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"),
                                          QRegularExpression::MultilineOption);
    QRegularExpressionMatch match;
    waitUntil(
        [&] {
            match = ready.match(QString::fromUtf8(m_stderr));
            // A program that has ended can print nothing more, so its exit ends the wait early and
            // the result is 0.
            return match.hasMatch() || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
}

int ProgramProcess::waitExit(int timeoutMs)
{
    waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    if (m_process.state() != QProcess::NotRunning)
        return -1;
    // Picks up output still unread at the exit, so that both buffers are complete when the caller
    // looks.
    m_stderr += m_process.readAllStandardError();
    m_stdout += m_process.readAllStandardOutput();
    // The exit code means something only after a normal exit; a crash gives -1.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void ProgramProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    // Waits for the process to go, so that a caller can start its successor next.
    m_process.waitForFinished(kStopMs);
}

} // namespace testing_support
