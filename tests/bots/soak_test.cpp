#include "tests/support/eventwait.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testing_support::waitUntil;

// One of the built programs, started as a user would start it.
class Program final {
public:
    Program(const QString& path, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUIZMINT_CHEAP_PASSWORD_HASH"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { m_stderr += m_process.readAllStandardError(); });
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { m_stdout += m_process.readAllStandardOutput(); });
        m_process.start(path, arguments);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The server's port from its ready line, 0 when it never came.
    quint16 waitListening()
    {
        static const QRegularExpression ready(
            QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"),
            QRegularExpression::MultilineOption);
        QRegularExpressionMatch match;
        waitUntil(
            [&] {
                match = ready.match(QString::fromUtf8(m_stderr));
                return match.hasMatch() || m_process.state() == QProcess::NotRunning;
            },
            10000);
        return match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
    }
    // The exit status, -1 when it crashed or did not end in time.
    int waitExit(int timeoutMs)
    {
        waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
        if (m_process.state() != QProcess::NotRunning)
            return -1;
        m_stderr += m_process.readAllStandardError();
        m_stdout += m_process.readAllStandardOutput();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    std::string output() const { return m_stdout.toStdString(); }
    std::string errors() const { return m_stderr.toStdString(); }

private:
    QProcess m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

const QString kServer = QStringLiteral(QUIZMINT_SERVER_EXECUTABLE);
const QString kBots = QStringLiteral(QUIZMINT_BOTS_EXECUTABLE);

class Soak : public testing::Test {
protected:
    QStringList serverArguments(const QStringList& extra) const
    {
        return QStringList{QStringLiteral("--listen"),
                           QStringLiteral("127.0.0.1:0"),
                           QStringLiteral("--db"),
                           database,
                           QStringLiteral("--bot-key"),
                           key,
                           QStringLiteral("--buyin-seconds"),
                           QStringLiteral("0.6"),
                           QStringLiteral("--answer-seconds"),
                           QStringLiteral("0.6")} +
               extra;
    }
    QStringList botArguments(quint16 port, const QStringList& extra) const
    {
        return QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(port),
                           QStringLiteral("--key"),    key,
                           QStringLiteral("--think"),  QStringLiteral("0.01-0.15"),
                           QStringLiteral("--quiet")} +
               extra;
    }

    QTemporaryDir dir;
    QString database = dir.filePath(QStringLiteral("soak.db"));
    QString key = dir.filePath(QStringLiteral("soak.botkey"));
};

// Many bots in three rooms play whole rounds for a few seconds; afterwards the server's books
// hold: every account and the house together keep what was deposited.
TEST_F(Soak, ManyBotsPlayWholeRoundsAndTheMoneyAddsUp)
{
    // No grace for dropped players: the books are read the moment the bots have gone.
    Program server(kServer, serverArguments({QStringLiteral("--demo"), QStringLiteral("--bots"),
                                             QStringLiteral("60"), QStringLiteral("--grace-seconds"),
                                             QStringLiteral("0")}));
    const quint16 port = server.waitListening();
    ASSERT_NE(port, 0) << server.errors();

    Program bots(kBots,
                 botArguments(port, {QStringLiteral("--count"), QStringLiteral("60"),
                                     QStringLiteral("--room"), QStringLiteral("$2.20/$4.00"),
                                     QStringLiteral("--room"), QStringLiteral("$11/$20"),
                                     QStringLiteral("--room"), QStringLiteral("Free (Practice)"),
                                     QStringLiteral("--accuracy"), QStringLiteral("0.6"),
                                     QStringLiteral("--duration"), QStringLiteral("5"),
                                     QStringLiteral("--books"), database,
                                     QStringLiteral("--server-program"), kServer}));
    ASSERT_EQ(bots.waitExit(60000), 0) << bots.output() << bots.errors();
    const std::string out = bots.output();
    EXPECT_NE(out.find("60 bots: 60 logins"), std::string::npos) << out;
    EXPECT_NE(out.find(": balanced"), std::string::npos) << out;
    EXPECT_EQ(out.find("NOT BALANCED"), std::string::npos) << out;
    // Whole rounds were played, with winners and losers.
    static const QRegularExpression played(
        QStringLiteral("(\\d+) questions played, (\\d+) won, (\\d+) wrong"));
    const auto m = played.match(QString::fromStdString(out));
    ASSERT_TRUE(m.hasMatch()) << out;
    EXPECT_GT(m.captured(1).toInt(), 60);
    EXPECT_GT(m.captured(2).toInt(), 0);
    EXPECT_GT(m.captured(3).toInt(), 0);
    // Nothing was left staked once the bots had gone.
    EXPECT_NE(out.find("open buy-ins 0"), std::string::npos) << out;
}

// Bot accounts made by an earlier demo run are no way in to a server started without --demo.
TEST_F(Soak, AServerWithoutDemoRefusesEveryBot)
{
    {
        Program demo(kServer, serverArguments({QStringLiteral("--demo"), QStringLiteral("--bots"),
                                               QStringLiteral("3")}));
        ASSERT_NE(demo.waitListening(), 0) << demo.errors();
    }
    ASSERT_TRUE(QFile::exists(key));
    Program server(kServer, serverArguments({}));
    const quint16 port = server.waitListening();
    ASSERT_NE(port, 0) << server.errors();

    Program bots(kBots, botArguments(port, {QStringLiteral("--count"), QStringLiteral("3")}));
    EXPECT_EQ(bots.waitExit(20000), 3) << bots.output() << bots.errors();
    EXPECT_NE(bots.output().find("3 refused by the server"), std::string::npos) << bots.output();
    EXPECT_NE(bots.errors().find("every bot has stopped"), std::string::npos) << bots.errors();
}

TEST_F(Soak, TheBooksCommandRefusesAMissingDatabase)
{
    Program books(kServer, {QStringLiteral("books"), QStringLiteral("--db"),
                            dir.filePath(QStringLiteral("none.db"))});
    EXPECT_EQ(books.waitExit(20000), 1);
    EXPECT_NE(books.errors().find("no database"), std::string::npos) << books.errors();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.db"))));
}

TEST_F(Soak, AWrongCommandLineExitsWithTwoAndSaysWhy)
{
    struct Case {
        QStringList arguments;
        std::string says;
    };
    const Case cases[] = {
        {{QStringLiteral("--count"), QStringLiteral("3")}, "--key is required"},
        {{QStringLiteral("--key"), key, QStringLiteral("--frobnicate")}, "unknown argument --frobnicate"},
        {{QStringLiteral("--key"), key, QStringLiteral("--seed")}, "--seed needs a number"},
        {{QStringLiteral("--key"), key, QStringLiteral("--count"), QStringLiteral("5001")},
         "--count needs a number from 1 to 5000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        Program bots(kBots, c.arguments);
        EXPECT_EQ(bots.waitExit(20000), 2);
        EXPECT_NE(bots.errors().find(c.says), std::string::npos) << bots.errors();
        EXPECT_NE(bots.errors().find("Usage:"), std::string::npos) << bots.errors();
    }
    Program help(kBots, {QStringLiteral("--help")});
    EXPECT_EQ(help.waitExit(20000), 0);
    EXPECT_NE(help.output().find("--key FILE"), std::string::npos) << help.output();
}

} // namespace
