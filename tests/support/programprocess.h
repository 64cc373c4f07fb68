#pragma once

#include "eventwait.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace testing_support {

// One of the built programs (the server, the bots), started as a user would start it but with
// the cheapest password hashing; what it writes is collected as it comes. A program still
// running at the end is asked to stop, and killed if it does not in time.
class ProgramProcess {
public:
    ProgramProcess(const QString& program, const QStringList& arguments);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // The port of the server's ready line, "listening on 127.0.0.1:PORT"; 0 when it never came.
    quint16 waitListening(int timeoutMs = kDeadlineMs);
    // The exit code; -1 when it crashed or did not end in time.
    int waitExit(int timeoutMs = kDeadlineMs);
    // As a crash ends it: no chance to tidy up.
    void kill();

    std::string standardOutput() const { return m_stdout.toStdString(); }
    std::string standardError() const { return m_stderr.toStdString(); }

private:
    QProcess m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

} // namespace testing_support
