/*
 * Runs the real server and bot programs as separate processes and judges them by exit status and
 * output alone. The fixture hands both the same database and key file in a temporary folder: the
 * server has to be listening before the bots start, since they need the port it got and the key
 * file. One test plays for some seconds and checks the money; the others cover a server without
 * demo mode, a missing database and wrong command lines. The exit statuses differ by cause, so the
 * tests compare exact numbers.
 */
#include "tests/support/programprocess.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Program = testing_support::ProgramProcess;

// The build passes in the paths of both programs, so the tests run the ones just built and not
// others installed on the machine.
const QString kServer = QStringLiteral(QUIZMINT_SERVER_EXECUTABLE);
const QString kBots = QStringLiteral(QUIZMINT_BOTS_EXECUTABLE);

class Soak : public testing::Test {
protected:
    // Port 0 lets the system choose a free one, so runs side by side do not collide. Phases of 0.6
    // seconds fit several rounds into the five seconds of play.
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
    // Thinking takes 0.15 seconds at most, well within the 0.6 seconds of an answer phase, so the
    // bots' answers can arrive in time.
    QStringList botArguments(quint16 port, const QStringList& extra) const
    {
        return QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(port),
                           QStringLiteral("--key"),    key,
                           QStringLiteral("--think"),  QStringLiteral("0.01-0.15"),
                           QStringLiteral("--quiet")} +
               extra;
    }

    // Stays in front of the two paths below, which are made from it when the fixture is built.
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
    // Zero stands for a server that did not come up, and its error output then says why.
    const quint16 port = server.waitListening();
    ASSERT_NE(port, 0) << server.standardError();

    // Asking for the books with the server program's path puts their result into the bots' own
    // output, where the checks below read it. The play itself takes 5 seconds; the minute allowed
    // for the exit is for slow machines.
    Program bots(kBots,
                 botArguments(port, {QStringLiteral("--count"), QStringLiteral("60"),
                                     QStringLiteral("--room"), QStringLiteral("$2.20/$4.00"),
                                     QStringLiteral("--room"), QStringLiteral("$11/$20"),
                                     QStringLiteral("--room"), QStringLiteral("Free (Practice)"),
                                     QStringLiteral("--accuracy"), QStringLiteral("0.6"),
                                     QStringLiteral("--duration"), QStringLiteral("5"),
                                     QStringLiteral("--books"), database,
                                     QStringLiteral("--server-program"), kServer}));
    ASSERT_EQ(bots.waitExit(60000), 0) << bots.standardOutput() << bots.standardError();
    const std::string out = bots.standardOutput();
    EXPECT_NE(out.find("60 bots: 60 logins"), std::string::npos) << out;
    EXPECT_NE(out.find(": balanced"), std::string::npos) << out;
    // Looked for separately, because a balanced result in one place would not rule out a failed
    // one elsewhere in the output.
    EXPECT_EQ(out.find("NOT BALANCED"), std::string::npos) << out;
    // Whole rounds were played, with winners and losers.
    static const QRegularExpression played(
        QStringLiteral("(\\d+) questions played, (\\d+) won, (\\d+) wrong"));
    const auto m = played.match(QString::fromStdString(out));
    ASSERT_TRUE(m.hasMatch()) << out;
    // Sixty would be one question for each bot, so a single round does not pass.
    EXPECT_GT(m.captured(1).toInt(), 60);
    // With an accuracy of 0.6 over this many questions, both right and wrong answers are to be
    // expected; without both, prizes or lost stakes would go untested.
    EXPECT_GT(m.captured(2).toInt(), 0);
    EXPECT_GT(m.captured(3).toInt(), 0);
    // Nothing was left staked once the bots had gone.
    EXPECT_NE(out.find("open buy-ins 0"), std::string::npos) << out;
}

// Bot accounts made by an earlier demo run are no way in to a server started without --demo.
TEST_F(Soak, AServerWithoutDemoRefusesEveryBot)
{
    {
        // This server only makes the accounts and the key file. Its object ends with the block,
        // while the files stay for the second server.
        Program demo(kServer, serverArguments({QStringLiteral("--demo"), QStringLiteral("--bots"),
                                               QStringLiteral("3")}));
        ASSERT_NE(demo.waitListening(), 0) << demo.standardError();
    }
    // Without the file the bots would stop over the missing key, and the refusal by the server
    // would never be tried.
    ASSERT_TRUE(QFile::exists(key));
    // Same database and same key file path, but no --demo: only that option may open the door to
    // bots.
    Program server(kServer, serverArguments({}));
    const quint16 port = server.waitListening();
    ASSERT_NE(port, 0) << server.standardError();

    Program bots(kBots, botArguments(port, {QStringLiteral("--count"), QStringLiteral("3")}));
    // No duration is set, so the program ends because no bot is left running; status 3 tells this
    // from a wrong command line, which gives 2.
    EXPECT_EQ(bots.waitExit(20000), 3) << bots.standardOutput() << bots.standardError();
    EXPECT_NE(bots.standardOutput().find("3 refused by the server"), std::string::npos) << bots.standardOutput();
    EXPECT_NE(bots.standardError().find("every bot has stopped"), std::string::npos) << bots.standardError();
}

TEST_F(Soak, TheBooksCommandRefusesAMissingDatabase)
{
    Program books(kServer, {QStringLiteral("books"), QStringLiteral("--db"),
                            dir.filePath(QStringLiteral("none.db"))});
    EXPECT_EQ(books.waitExit(20000), 1);
    EXPECT_NE(books.standardError().find("no database"), std::string::npos) << books.standardError();
    // SQLite creates a missing file when it opens one for writing, so a mistyped path must be
    // refused before that, or an empty database would be left behind.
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
        // Every case fails at the same lines below; the trace adds which one it was.
        SCOPED_TRACE(c.says);
        Program bots(kBots, c.arguments);
        EXPECT_EQ(bots.waitExit(20000), 2);
        EXPECT_NE(bots.standardError().find(c.says), std::string::npos) << bots.standardError();
        // The usage follows the reason on the error output, so neither mixes with normal results.
        EXPECT_NE(bots.standardError().find("Usage:"), std::string::npos) << bots.standardError();
    }
    // Help that was asked for is no error: status 0, standard output, and no key needed.
    Program help(kBots, {QStringLiteral("--help")});
    EXPECT_EQ(help.waitExit(20000), 0);
    EXPECT_NE(help.standardOutput().find("--key FILE"), std::string::npos) << help.standardOutput();
}

} // namespace
