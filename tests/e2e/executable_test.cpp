// The built server program, started as the run script starts it (--demo), and the whole client
// against it. The client program itself always dials port 1250, so the client here is the
// same wiring built in this process with the server's ephemeral port.

#include "testapplication.h"
#include "world.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using e2e::eventually;
using testing_support::Shown;
using Strings = std::vector<std::string>;

class ServerProgram final {
public:
    ServerProgram(const QString& database, const QString& botKey)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUIZMINT_CHEAP_PASSWORD_HASH"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { m_stderr += m_process.readAllStandardError(); });
        m_process.start(QStringLiteral(QUIZMINT_SERVER_EXECUTABLE),
                        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--db"), database, QStringLiteral("--demo"),
                         QStringLiteral("--bot-key"), botKey});
    }
    ~ServerProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

    // The port of its "listening on" line; 0 when it never came.
    quint16 waitReady()
    {
        static const QRegularExpression ready(
            QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"),
            QRegularExpression::MultilineOption);
        QRegularExpressionMatch match;
        eventually([&] {
            match = ready.match(QString::fromUtf8(m_stderr));
            return match.hasMatch() || m_process.state() == QProcess::NotRunning;
        });
        return match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
    }
    std::string standardError() const { return m_stderr.toStdString(); }

private:
    QProcess m_process;
    QByteArray m_stderr;
};

// The program on a SQLite file as the run script starts it, and on a PostgreSQL address.
class ServerProgramTest : public testing::TestWithParam<testing_support::StorageKind> {
protected:
    void SetUp() override { QUIZMINT_SKIP_WITHOUT(GetParam()); }
    QTemporaryDir dir;
};

TEST_P(ServerProgramTest, ADemoAccountLogsInAndHasNoHistoryYet)
{
    QApplication& application = testing_support::testApplication();
    (void)application;
    ServerProgram server(testing_support::freshDatabase(GetParam(), dir, QStringLiteral("demo.db")),
                         dir.filePath(QStringLiteral("bots.key")));
    const quint16 port = server.waitReady();
    ASSERT_NE(port, 0) << server.standardError();

    e2e::Player alice(port);
    ASSERT_TRUE(alice.logIn("alice", "alice", "$11/$20")) << server.standardError();
    EXPECT_EQ(alice.main().self().caption(), "Quizmint - Welcome User alice/Current Room: $11/$20");
    EXPECT_EQ(alice["lblBalance"].caption(), "$100.00");
    EXPECT_TRUE(eventually([&] { return alice.watching() == Strings{"alice"}; }));
    // The room's clock runs: the buy-in phase counts down from the default 20 seconds.
    const std::string roomAndTime = "Current Room: $11/$20 - Time: ";
    ASSERT_TRUE(eventually([&] {
        return alice["lblCurrentRoom"].caption().rfind(roomAndTime, 0) == 0;
    })) << alice["lblCurrentRoom"].caption();
    const std::string left = alice["lblCurrentRoom"].caption().substr(roomAndTime.size());
    EXPECT_EQ(alice["Label7"].caption(), left);
    EXPECT_GE(std::stoi(left), 1);
    EXPECT_LE(std::stoi(left), 20);

    alice.form1().menus().viewHistory();
    EXPECT_TRUE(eventually([&] {
        return alice.boxes(Shown::Information) ==
               Strings{"You have not played any games for money.  Therefore, you have no "
                       "transaction logs."};
    })) << testing::PrintToString(alice.boxes(Shown::Information));
    EXPECT_TRUE(alice.boxes(Shown::Error).empty());
}

INSTANTIATE_TEST_SUITE_P(Storages, ServerProgramTest,
                         testing::ValuesIn(testing_support::kStorageKinds),
                         testing_support::storageKindName);

} // namespace
