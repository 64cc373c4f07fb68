#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <string>

namespace e2e {

// The built server program, started as the run script starts it (--demo: alice, bob and carol
// with passwords equal to their names). On port 0 it takes an ephemeral port; restarted with
// the port it had, on the same database, it is the same server back after a crash.
class ServerProgram final {
public:
    ServerProgram(const QString& database, const QString& botKey, quint16 port = 0);
    ~ServerProgram();
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

    // The port of its "listening on" line; 0 when it never came.
    quint16 waitReady();
    // As a crash ends it: no goodbye to anyone.
    void kill();
    std::string standardError() const { return m_stderr.toStdString(); }

private:
    QProcess m_process;
    QByteArray m_stderr;
};

} // namespace e2e
