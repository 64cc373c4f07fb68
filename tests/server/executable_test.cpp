/*
 * Runs the server program as a process of its own and checks what such a process shows: exit
 * codes, output, and what the storage holds after a kill. Most tests start it with arguments built
 * by the fixture, wait until it listens, talk to it through Client connections, and then look at
 * the same database directly or through another run of the program. The database string is what
 * ties the stages of a test together, so it must be set before an argument list is built from it.
 * Inner braces bound the life of processes, clients and storage handles, so that one stage is over
 * before the next begins.
 */
#include "harness.h"

#include "server/passwords.h"
#include "server/storage/storage.h"
#include "support/databases.h"
#include "support/programprocess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using server_tests::Client;
using server_tests::waitUntil;

// The built quizmint-server.
class ServerProcess final : public testing_support::ProgramProcess {
public:
    // The macro has to expand to a string literal, since QStringLiteral accepts nothing else; the
    // path is therefore fixed when the test is built.
    explicit ServerProcess(const QStringList& arguments)
        : ProgramProcess(QStringLiteral(QUIZMINT_SERVER_EXECUTABLE), arguments)
    {
    }
};

// Gives each test a temporary directory with a bank of two questions. Both have the answer b, so a
// test can answer right or wrong without knowing which question was drawn.
class ExecutableTest : public testing::Test {
protected:
    ExecutableTest()
    {
        // The members are initialised before this body runs, so the path is ready. The local QFile
        // is closed by its destructor at the end of the constructor, which writes out the JSON
        // before a server reads it.
        QFile bank(questions);
        bank.open(QIODevice::WriteOnly);
        bank.write(R"({"questions":[)"
                   R"({"category":"T","text":"One?","choices":["w","r","w","w"],"answer":"b"},)"
                   R"({"category":"T","text":"Two?","choices":["w","r","w","w"],"answer":"b"}]})");
    }
    // Port 0 lets the system pick a free port, which the test learns from waitListening. The
    // phases last one second, so a question comes and goes without help from the test. The paths
    // are read when this is called, and extra goes after the common options.
    QStringList serveArguments(const QStringList& extra = {}) const
    {
        return QStringList{QStringLiteral("--listen"),
                           QStringLiteral("127.0.0.1:0"),
                           QStringLiteral("--db"),
                           database,
                           QStringLiteral("--questions"),
                           questions,
                           QStringLiteral("--buyin-seconds"),
                           QStringLiteral("1"),
                           QStringLiteral("--answer-seconds"),
                           QStringLiteral("1")} +
               extra;
    }

    // Must stay ahead of the two paths, because their initialisers call it. As the first member it
    // is also destroyed last of the three.
    QTemporaryDir dir;
    // A file path by default; DurabilityTest replaces it in SetUp.
    QString database = dir.filePath(QStringLiteral("game.db"));
    QString questions = dir.filePath(QStringLiteral("questions.json"));
};

// Until both have bought in (a late one retries at the next buy-in phase).
void bothBuyIn(Client& a, Client& b)
{
    // The server runs on its own one-second clock, so an OPT_IN may arrive when the buy-in is
    // already closed, or the two may fall on either side of the end of a phase. Hence up to five
    // rounds.
    for (int attempt = 0; attempt < 5; ++attempt) {
        a.send("OPT_IN***");
        b.send("OPT_IN***");
        // Both names are looked for in what the first client has received, in either order. It
        // must be a client that has seen no earlier round, or old COMPETITOR messages would count;
        // the callers pass freshly connected ones.
        const bool ok = waitUntil(
            [&] {
                const auto has = [](const Client& c, const std::string& m) {
                    return std::find(c.all().begin(), c.all().end(), m) != c.all().end();
                };
                return has(a, "COMPETITOR=bob") && has(a, "COMPETITOR=alice");
            },
            3000);
        if (ok)
            return;
        // Clear!!! ends the question and opens the next buy-in, so the OPT_IN of the next attempt
        // is sent at the start of a phase rather than late again.
        a.takeUntil("Clear!!!", 3000);
        b.takeUntil("Clear!!!", 3000);
    }
    // This failure is not fatal: the test is marked as failed but its body goes on after the call.
    ADD_FAILURE() << "never both bought in";
}

// The demo's alice and bob log in, enter the cheap room and both buy in.
void enterAndBuyIn(Client& alice, Client& bob)
{
    // A failed ASSERT leaves this function but not the test that called it, which is why the
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(alice.login("alice", "alice"), "LOGIN_SUCCESSFUL");
    ASSERT_EQ(bob.login("bob", "bob"), "LOGIN_SUCCESSFUL");
    alice.join(server_tests::kCheapRoom);
    bob.join(server_tests::kCheapRoom);
    bothBuyIn(alice, bob);
}

// The same runs on either storage: the database is a file here, an address on the test
// PostgreSQL server there.
class DurabilityTest : public ExecutableTest,
                       public testing::WithParamInterface<testing_support::StorageKind> {
protected:
    void SetUp() override
    {
        QUIZMINT_SKIP_WITHOUT(GetParam());
        // SetUp runs after the constructor and before the test body, so this value replaces the
        // default path in time for serveArguments.
        database = testing_support::freshDatabase(GetParam(), dir, QStringLiteral("game.db"));
    }
    // Passed to the first start of a test. Later starts go without them and rely on the accounts
    // being in the database already. The key file lies in the temporary directory, so runs do not
    // share it.
    QStringList demoArguments() const
    {
        return {QStringLiteral("--demo"), QStringLiteral("--bot-key"),
                dir.filePath(QStringLiteral("bots.key"))};
    }
};

// Four stages on one database. A question is played and the server killed; a second server must
// show the same balances, takes two more buy-ins and is killed again; the storage is read with no
// server running; a third server must return the two stakes.
TEST_P(DurabilityTest, NothingConfirmedIsLostWhenTheServerIsKilled)
{
    {
        ServerProcess server(serveArguments(demoArguments()));
        const quint16 port = server.waitListening();
        ASSERT_NE(port, 0) << server.standardError();
        Client alice(port);
        Client bob(port);
        ASSERT_NO_FATAL_FAILURE(enterAndBuyIn(alice, bob));
        ASSERT_FALSE(alice.takeStartingWith("CURRENT_QUESTION").empty());
        ASSERT_FALSE(bob.takeStartingWith("CURRENT_QUESTION").empty());
        // Two buyers make one prize. Bob's answer is wrong whatever the order of arrival, so it
        // does not matter which connection the server reads first.
        alice.send("answer:b***");
        bob.send("answer:a***");
        // 100 - 2.2 + 4 = 101.8. The kill has to wait until both players have heard their result,
        // because the test is about what was confirmed, not what was merely sent.
        ASSERT_EQ(alice.takeUntil("CURRENT_BALANCE=101.8").back(), "CURRENT_BALANCE=101.8");
        ASSERT_FALSE(bob.takeStartingWith("WRONG_ANSWER:").empty());
        server.kill();
    }
    {
        // Started without --demo: the logins below succeed only if the accounts themselves
        // survived the kill.
        ServerProcess server(serveArguments());
        const quint16 port = server.waitListening();
        ASSERT_NE(port, 0) << server.standardError();
        Client alice(port);
        Client bob(port);
        ASSERT_EQ(alice.login("alice", "alice"), "LOGIN_SUCCESSFUL");
        ASSERT_EQ(bob.login("bob", "bob"), "LOGIN_SUCCESSFUL");
        // CURRENT_QUESTION? is answered with the balance even before a room is joined, so the
        // stored value can be read without playing.
        alice.send("CURRENT_QUESTION?***GET_LOG***");
        bob.send("CURRENT_QUESTION?***GET_LOG***");
        EXPECT_EQ(alice.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=101.8");
        EXPECT_EQ(bob.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=97.8");
        const std::string aliceLog = alice.takeStartingWith("LOG_FILE");
        const std::string bobLog = bob.takeStartingWith("LOG_FILE");
        // One record spans the whole question: BALAFTER already holds both the fee and the prize,
        // 100 - 2.2 + 4, not the 97.8 in between.
        EXPECT_NE(aliceLog.find("BALBEFORE:$100;;;BALAFTER:$101.8;;;"), std::string::npos)
            << aliceLog;
        EXPECT_NE(aliceLog.find("YANSWER:B;;;CANSWER:B;;;CORRECT:Y;;;PRIZE:$4;;;"),
                  std::string::npos);
        EXPECT_NE(bobLog.find("BALBEFORE:$100;;;BALAFTER:$97.8;;;"), std::string::npos) << bobLog;

        // Killed again right after two buy-ins were confirmed.
        alice.join(server_tests::kCheapRoom);
        bob.join(server_tests::kCheapRoom);
        bothBuyIn(alice, bob);
        // 101.8 - 2.2 = 99.6 for alice and 97.8 - 2.2 = 95.6 for bob. Waiting for both messages
        // makes sure both charges were confirmed before the kill.
        EXPECT_FALSE(alice.takeStartingWith("CURRENT_BALANCE=99.6").empty());
        EXPECT_FALSE(bob.takeStartingWith("CURRENT_BALANCE=95.6").empty());
        server.kill();
    }
    {
        // Both charges reached the disk before the players heard of them.
        server::Storage storage(database);
        EXPECT_EQ(storage.openStakes().size(), 2u);
    }
    {
        // The next start gives the unplayed buy-ins back.
        ServerProcess server(serveArguments());
        const quint16 port = server.waitListening();
        ASSERT_NE(port, 0);
        // Searched as soon as waitListening returns, so the refund has to be logged before the
        // server is seen to listen. No player can then log in to a balance that still lacks the
        // fee.
        EXPECT_NE(server.standardError().find("event=refund reason=unplayed_buyin"), std::string::npos);
        Client alice(port);
        ASSERT_EQ(alice.login("alice", "alice"), "LOGIN_SUCCESSFUL");
        alice.send("CURRENT_QUESTION?***");
        // 99.6 + 2.2 = 101.8, the balance she had before the second buy-in.
        EXPECT_EQ(alice.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=101.8");
    }
    server::Storage storage(database);
    const auto t = storage.totals();
    // Money put in equals what players have, what is set aside and what the house kept. The played
    // question took 2 x 2.2 and paid 4, leaving the house 0.4; for these two accounts 101.8 + 97.8
    // + 0.4 = 200.
    EXPECT_EQ(t.balances + t.held + t.houseTake, t.deposits);
    EXPECT_TRUE(storage.openStakes().empty());
}

INSTANTIATE_TEST_SUITE_P(Storages, DurabilityTest,
                         testing::ValuesIn(testing_support::kStorageKinds),
                         testing_support::storageKindName);

// PostgreSQL stopped under a running server: its connection is cut, as a shutdown or restart
// of the database server does. The server stops serving rather than guess, nothing of the
// turn in hand is kept, and once the database is back a new start serves as before.
class DatabaseOutageTest : public DurabilityTest {};

// The connections are cut while both players have a stake of $2.20 open. The running server must
// stop by itself, a start during the outage must fail, and the first start after it must refund
// the stakes.
TEST_P(DatabaseOutageTest, TheServerStopsWhenItsDatabaseGoesAndServesAgainOnRestart)
{
    {
        ServerProcess server(serveArguments(demoArguments()));
        const quint16 port = server.waitListening();
        ASSERT_NE(port, 0) << server.standardError();
        Client alice(port);
        Client bob(port);
        ASSERT_NO_FATAL_FAILURE(enterAndBuyIn(alice, bob));
        EXPECT_FALSE(alice.takeStartingWith("CURRENT_BALANCE=97.8").empty());

        // Also keeps new connections out until allowConnections is called, which the failed start
        // in the next block depends on.
        testing_support::cutConnections(database, true);
        // The next turn needs the database: the answer cannot be booked.
        alice.send("answer:b***");
        // Nothing here kills the process: it has to end by itself, with 1 as its exit code.
        EXPECT_EQ(server.waitExit(), 1);
        EXPECT_NE(server.standardError().find("event=stop reason=error"), std::string::npos)
            << server.standardError();
        EXPECT_TRUE(alice.waitClosed());
        EXPECT_TRUE(bob.waitClosed());
        // No prize was announced for an answer that was never booked.
        for (const auto& m : alice.all())
            EXPECT_EQ(m.find("Correct!"), std::string::npos) << m;
        // parse returns a variant. std::get throws when it holds anything but an address, so a
        // file path here would fail the test rather than skip the password check.
        const auto a = std::get<server::StorageAddress>(server::StorageAddress::parse(database));
        EXPECT_EQ(server.standardError().find(a.password.toStdString()), std::string::npos);
    }
    {
        // While it is down a start fails with a reason instead of serving without books.
        ServerProcess server(serveArguments());
        EXPECT_EQ(server.waitExit(), 1);
        EXPECT_NE(server.standardError().find("cannot open the database"), std::string::npos)
            << server.standardError();
    }
    // Has to come before the next start, which would otherwise fail like the one above.
    testing_support::allowConnections(database);
    {
        ServerProcess server(serveArguments());
        const quint16 port = server.waitListening();
        ASSERT_NE(port, 0) << server.standardError();
        // The buy-ins charged before the outage never got their question: refunded.
        EXPECT_NE(server.standardError().find("event=refund reason=unplayed_buyin"), std::string::npos);
        Client alice(port);
        ASSERT_EQ(alice.login("alice", "alice"), "LOGIN_SUCCESSFUL");
        alice.send("CURRENT_QUESTION?***GET_LOG***");
        // 97.8 + 2.2 = 100. The answer sent during the outage left no trace, so there is no
        // settled question and the log is still empty.
        EXPECT_EQ(alice.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=100");
        EXPECT_EQ(alice.takeStartingWith("LOG_FILE"), "LOG_FILE=NO_LOG_FILE");
    }
    server::Storage storage(database);
    const auto t = storage.totals();
    EXPECT_EQ(t.balances + t.held + t.houseTake, t.deposits);
    EXPECT_TRUE(storage.openStakes().empty());
}

// PostgreSQL alone, because the test works by cutting connections to a database server and a file
// has none.
INSTANTIATE_TEST_SUITE_P(Storages, DatabaseOutageTest,
                         testing::Values(testing_support::StorageKind::PostgreSQL),
                         testing_support::storageKindName);

TEST_F(ExecutableTest, TheDemoFlagCreatesPlayableAccountsWithTheShippedBank)
{
    // No --questions: the bank copied beside the program.
    ServerProcess server({QStringLiteral("--demo"), QStringLiteral("--db"), database,
                          QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    const quint16 port = server.waitListening();
    ASSERT_NE(port, 0) << server.standardError();
    // The log is read after waitListening, so the demo accounts have to exist by the time a player
    // can connect.
    EXPECT_NE(server.standardError().find("event=demo_account account=carol balance=$100.00"),
              std::string::npos);
    Client carol(port);
    ASSERT_EQ(carol.login("carol", "carol"), "LOGIN_SUCCESSFUL");
    carol.join(server_tests::kFreeRoom);
    carol.send("CURRENT_QUESTION?***");
    EXPECT_EQ(carol.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=100");
}

// The metrics address beside the game: the program says where it is, and a scrape sees a
// player who logs in.
TEST_F(ExecutableTest, TheMetricsOptionServesPrometheusBesideTheGame)
{
    // A bare port is accepted as well as an address. With 0 the system chooses, so the number has
    // to be read back from the log.
    ServerProcess server(serveArguments({QStringLiteral("--metrics"), QStringLiteral("0")}));
    const quint16 port = server.waitListening();
    ASSERT_NE(port, 0) << server.standardError();
    const std::string log = server.standardError();
    const std::string said = " event=metrics addr=127.0.0.1 port=";
    const auto at = log.find(said);
    ASSERT_NE(at, std::string::npos) << log;
    // stoi reads digits and stops at the first other character, so whatever follows the port in
    // the log does no harm.
    const auto metricsPort = static_cast<quint16>(std::stoi(log.substr(at + said.size())));
    {
        // This start had no --demo, so alice is added while the server is already running. Her
        // login then shows that accounts are looked up in the database at login, not just at
        // startup. The inner scope closes this second handle first.
        server::Storage storage(database);
        storage.begin();
        storage.createAccount({"A", "L", "a@x", "alice",
                               server::PasswordHasher(server::PasswordLimits::minimal()).hash("pw")});
        storage.commit();
    }
    Client alice(port);
    ASSERT_EQ(alice.login("alice", "pw"), "LOGIN_SUCCESSFUL");
    const server_tests::HttpReply reply = server_tests::httpGet(metricsPort);
    EXPECT_EQ(reply.status, 200);
    // Exactly one login was made, so both the gauge of players present and the counter of accepted
    // logins must read 1.
    EXPECT_EQ(server_tests::metricSample(reply.body, "quizmint_players_logged_in"), 1.0) << reply.body;
    EXPECT_EQ(server_tests::metricSample(reply.body, "quizmint_logins_accepted_total"), 1.0);
}

// The operator's commands on a database the server uses, file or address alike.
class OperatorCommandTest : public DurabilityTest {};

TEST_P(OperatorCommandTest, CreditBooksADepositForAnExistingAccount)
{
    {
        // Started just to create the demo accounts; it is gone at the closing brace, before the
        // commands run.
        ServerProcess server(serveArguments(demoArguments()));
        ASSERT_NE(server.waitListening(), 0);
    }
    // Runs the command to its end and returns the exit code with both output streams joined, so a
    // caller can check the text of a success or a failure in one string.
    const auto credit = [&](const QString& user, const QString& amount) {
        ServerProcess run(
            {QStringLiteral("credit"), user, amount, QStringLiteral("--db"), database});
        const int code = run.waitExit();
        return std::make_pair(code, run.standardOutput() + run.standardError());
    };
    // The name matches whatever its case and is echoed as typed. 100 + 25.5 = 125.5.
    EXPECT_EQ(credit("Alice", "25.5"),
              std::make_pair(0, std::string("Alice: credited, balance $125.5\n")));
    EXPECT_EQ(credit("nobody", "5").first, 1);
    EXPECT_EQ(credit("bob", "-5").first, 1);
    // Money counts in units of 0.0001 dollars, so this amount is finer than one unit and is
    // refused instead of being rounded to nothing.
    EXPECT_EQ(credit("bob", "0.00001").first, 1);
    server::Storage storage(database);
    // 125.5 x 10000 units = 1255000. Bob still has his 100, so neither of his refused credits
    // changed anything.
    EXPECT_EQ(storage.accountByName("alice")->balance, common::Money::fromUnits(1255000));
    EXPECT_EQ(storage.accountByName("bob")->balance, common::Money::fromDollars(100));

    // A pending withdrawal is paid out once; the books then still balance.
    server::Withdrawal w;
    w.accountId = storage.accountByName("bob")->id;
    w.amountText = "30";
    w.amount = common::Money::fromDollars(30);
    w.method = "PayPal";
    w.status = "pending";
    storage.addWithdrawal(w);
    // The first request is also the only one bob has; at() throws if none was stored.
    const auto id = QString::number(storage.withdrawals(w.accountId).at(0).id);
    const auto run = [&](const QStringList& arguments) {
        ServerProcess program(arguments + QStringList{QStringLiteral("--db"), database});
        const int code = program.waitExit();
        return std::make_pair(code, program.standardOutput() + program.standardError());
    };
    EXPECT_EQ(run({QStringLiteral("payout"), id}).first, 0);
    EXPECT_EQ(run({QStringLiteral("payout"), id}).first, 1);
    // 100 - 30 = 70: the second payout was refused and took nothing more. The handle opened above
    // stays open, so this read must see what other processes have written.
    EXPECT_EQ(storage.accountByName("bob")->balance, common::Money::fromDollars(70));
    const auto books = run({QStringLiteral("books")});
    EXPECT_EQ(books.first, 0) << books.second;
    EXPECT_NE(books.second.find("balanced"), std::string::npos) << books.second;

    // Whatever they print, failures included, never holds the database's password.
    const auto address = std::get<server::StorageAddress>(server::StorageAddress::parse(database));
    // Searching for an empty string succeeds at position 0 in any text, so the check makes sense
    // only when there is a password.
    if (!address.password.isEmpty()) {
        for (const auto& output : {credit("nobody", "5").second, books.second,
                                   run({QStringLiteral("payout"), id}).second}) {
            EXPECT_EQ(output.find(address.password.toStdString()), std::string::npos) << output;
        }
    }
}

// A request confirmed to the player survives a SIGKILL with its money held; operators in
// processes of their own, racing on one request, decide it once; and the server that the
// player is logged in to tells the balance a rejection gave back.
TEST_P(OperatorCommandTest, AHeldWithdrawalOutlivesAKillAndIsDecidedOnceByRacingOperators)
{
    {
        ServerProcess server(serveArguments(demoArguments()));
        const quint16 port = server.waitListening();
        ASSERT_NE(port, 0) << server.standardError();
        Client alice(port);
        ASSERT_EQ(alice.login("alice", "alice"), "LOGIN_SUCCESSFUL");
        // Both requests travel in one send and are handled in order: 100 - 30 = 70, then 70 - 20 =
        // 50. Both answers are taken before the kill, so both requests count as confirmed.
        alice.send("WITHDRAW:30;METHOD=PayPal***WITHDRAW:20;METHOD=Bank Wire Transfer***");
        EXPECT_EQ(alice.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=70");
        EXPECT_EQ(alice.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=50");
        server.kill();
    }
    std::vector<server::Withdrawal> requests;
    {
        server::Storage storage(database);
        const auto alice = storage.accountByName("alice");
        EXPECT_EQ(alice->balance, common::Money::fromDollars(50));
        requests = storage.withdrawals(alice->id);
        ASSERT_EQ(requests.size(), 2u);
        for (const auto& w : requests) {
            EXPECT_EQ(w.status, "pending");
            // The whole amount is held while the request is pending. That is why the balance above
            // is already 50 and the totals still balance.
            EXPECT_EQ(w.held, *w.amount);
        }
        EXPECT_EQ(storage.logRecords(alice->id).size(), 2u);
        EXPECT_TRUE(storage.totals().balanced());
    }
    const auto operatorCommand = [&](const char* command, std::int64_t id) {
        return QStringList{QString::fromLatin1(command), QString::number(id),
                           QStringLiteral("--db"), database};
    };
    const auto output = [](const ServerProcess& p) { return p.standardOutput() + p.standardError(); };

    // Stays up for the rest of the test, so the operators' processes change the database under a
    // running server with alice logged in.
    ServerProcess server(serveArguments());
    const quint16 port = server.waitListening();
    ASSERT_NE(port, 0) << server.standardError();
    Client alice(port);
    ASSERT_EQ(alice.login("alice", "alice"), "LOGIN_SUCCESSFUL");
    alice.send("CURRENT_QUESTION?***"); // as the client does after its login
    EXPECT_EQ(alice.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=50");
    {
        ServerProcess list({QStringLiteral("withdrawals"), QStringLiteral("--db"), database});
        EXPECT_EQ(list.waitExit(), 0);
        const std::string listed = output(list);
        // The newline before and the tab after the id tie the match to a whole first column;
        // otherwise 1 would also be found in 11.
        for (const auto& w : requests)
            EXPECT_NE(listed.find("\n" + std::to_string(w.id) + "\t"), std::string::npos) << listed;
        EXPECT_NE(listed.find("alice\t$20\tBank Wire Transfer\t$20"), std::string::npos) << listed;
    }
    {
        // Three operators at once on the first request: two pay, one rejects.
        ServerProcess a(operatorCommand("payout", requests[0].id));
        ServerProcess b(operatorCommand("reject", requests[0].id));
        ServerProcess c(operatorCommand("payout", requests[0].id));
        int succeeded = 0;
        for (ServerProcess* p : {&a, &b, &c}) {
            const int code = p->waitExit();
            // The losers must report an ordinary refusal with 1; any other code, such as that of a
            // crash, fails here.
            EXPECT_TRUE(code == 0 || code == 1) << output(*p);
            succeeded += code == 0;
        }
        EXPECT_EQ(succeeded, 1);
    }
    // Which command wins the race is left open, so the outcome is read back and decides the
    // balance expected further down.
    bool firstRejected = false;
    {
        server::Storage storage(database);
        const auto first = storage.withdrawal(requests[0].id);
        firstRejected = first->status == "rejected";
        EXPECT_TRUE(first->status == "paid" || firstRejected) << first->status;
    }
    // The other one rejected: its $20 come back, and the player's client is told.
    ServerProcess reject(operatorCommand("reject", requests[1].id));
    EXPECT_EQ(reject.waitExit(), 0);
    EXPECT_EQ(output(reject), "withdrawal " + std::to_string(requests[1].id) +
                                  " of $20 rejected, $20 back to the balance\n");
    // 50 + 20 = 70 if the $30 were paid out, or 50 + 30 + 20 = 100 if they came back too.
    const std::string expected = firstRejected ? "CURRENT_BALANCE=100" : "CURRENT_BALANCE=70";
    // Alice sends nothing here: the server must notice the other process's change and tell her
    // unasked. All her messages are searched, because a balance of 80 may come first when the
    // first request was rejected.
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::find(alice.all().begin(), alice.all().end(), expected) != alice.all().end();
        },
        10000))
        << testing::PrintToString(alice.all());
    ServerProcess again(operatorCommand("payout", requests[1].id));
    EXPECT_EQ(again.waitExit(), 1);
    EXPECT_NE(output(again).find("is rejected already"), std::string::npos) << output(again);

    ServerProcess books({QStringLiteral("books"), QStringLiteral("--db"), database});
    EXPECT_EQ(books.waitExit(), 0) << output(books);
    // Both requests are decided by now, one way or the other, so nothing may be left on hold.
    EXPECT_NE(output(books).find("held for withdrawals $0"), std::string::npos) << output(books);
}

INSTANTIATE_TEST_SUITE_P(Storages, OperatorCommandTest,
                         testing::ValuesIn(testing_support::kStorageKinds),
                         testing_support::storageKindName);

TEST_F(ExecutableTest, OperatorCommandsOnAMissingFileCreateNothing)
{
    const QString missing = dir.filePath(QStringLiteral("typo.db"));
    // Each command has arguments of the right form, so the missing database is the one reason left
    // for it to fail.
    const QStringList commands[] = {
        {QStringLiteral("credit"), QStringLiteral("alice"), QStringLiteral("5")},
        {QStringLiteral("withdrawals")},
        {QStringLiteral("payout"), QStringLiteral("1")},
        {QStringLiteral("reject"), QStringLiteral("1")},
        {QStringLiteral("books")},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        ServerProcess run(command + QStringList{QStringLiteral("--db"), missing});
        EXPECT_EQ(run.waitExit(), 1);
        EXPECT_NE(run.standardError().find("no database " + missing.toStdString()),
                  std::string::npos)
            << run.standardError();
        // Checked after each command rather than once at the end, so the trace names the command
        // that made the file.
        EXPECT_FALSE(QFile::exists(missing));
    }
}

// Two exit codes are told apart: 1 when the question bank is refused, 2 when the command line is
// wrong. The message must name the culprit in each case.
TEST_F(ExecutableTest, ABadStartStopsWithAReason)
{
    QFile bad(dir.filePath(QStringLiteral("bad.json")));
    bad.open(QIODevice::WriteOnly);
    bad.write(
        R"({"questions":[{"category":"T","text":"Fine?","choices":["a","b","c","d"],"answer":"a"},)"
        R"({"category":"T","text":"Who is the WATCHER here?","choices":["a","b","c","d"],"answer":"a"}]})");
    // Closed by hand because the object lives on through the runs below, and unwritten data could
    // otherwise be missing when the program reads the file.
    bad.close();
    struct Case {
        QStringList arguments;
        int exitCode;
        std::string says;
    };
    // The two questions in the bank differ in their text alone, so naming question 2 shows that
    // the word WATCHER was the reason. 1000001 is one above the highest number allowed.
    const Case cases[] = {
        {{QStringLiteral("--questions"), bad.fileName()},
         1,
         "question 2 (\"Who is the WATCHER here?\")"},
        {{QStringLiteral("--notice"), QStringLiteral("Clear!!! soon")}, 2, "Clear!!!"},
        {{QStringLiteral("--buyin-seconds"), QStringLiteral("0")}, 2, "--buyin-seconds"},
        {{QStringLiteral("--listen"), QStringLiteral("localhost")}, 2, "--listen"},
        {{QStringLiteral("--frobnicate")}, 2, "unknown option --frobnicate"},
        {{QStringLiteral("--metrics")}, 2, "--metrics needs ADDR:PORT or PORT"},
        {{QStringLiteral("--max-connections"), QStringLiteral("1000001")},
         2,
         "--max-connections needs a number from 1 to 1000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        ServerProcess run(QStringList{QStringLiteral("--db"), database} + c.arguments);
        EXPECT_EQ(run.waitExit(), c.exitCode);
        EXPECT_NE(run.standardError().find(c.says), std::string::npos) << run.standardError();
    }
    // Help that was asked for is a success: exit code 0 and text on standard output, while the
    // refusals above are looked for on standard error.
    ServerProcess help({QStringLiteral("--help")});
    EXPECT_EQ(help.waitExit(), 0);
    EXPECT_NE(help.standardOutput().find("credit USER AMOUNT"), std::string::npos);
}

} // namespace
