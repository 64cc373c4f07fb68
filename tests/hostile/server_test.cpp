// Our server against hostile connections, in this process on 127.0.0.1: garbage, huge
// unterminated messages, floods, every request in every state of a session, odd room codes,
// bad withdrawals, odd logins and new accounts with keys missing. Meanwhile bob and dave play
// their game in another connection each; it must go on undisturbed, and nothing the
// attackers do may change their data.

#include "peer.h"
#include "tests/support/rawclient.h"

#include "common/money.h"
#include "net/rooms.h"
#include "server/gameserver.h"
#include "server/passwords.h"
#include "server/questionbank.h"
#include "server/serverlog.h"
#include "server/storage/storage.h"

#include <algorithm>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostile {
namespace {

using common::Money;
using Messages = std::vector<std::string>;

constexpr std::string_view kCheapRoom = "$2.20/$4.00";
constexpr std::string_view kFreeRoom = "$0.00/$0.00";

// Every question's right answer is B.
server::QuestionBank answerIsB()
{
    std::vector<server::Question> questions;
    for (int i = 0; i < 4; ++i)
        questions.push_back(
            {"Test", "Question " + std::to_string(i) + "?", {"one", "two", "three", "four"}, 1});
    return server::QuestionBank(std::move(questions));
}

// One raw connection, framed as the client frames.
using Line = testing_support::RawClient;

class HostileClients : public ::testing::Test {
protected:
    HostileClients() : m_log([this](std::string_view line) { log.emplace_back(line); })
    {
        EXPECT_TRUE(m_dir.isValid());
        m_storage = std::make_unique<server::Storage>(m_dir.filePath(QStringLiteral("q.db")));
        const server::PasswordHasher hasher(server::PasswordLimits::minimal());
        m_storage->begin();
        for (const char* name : {"bob", "dave", "mallory", "eve"}) {
            m_storage->createAccount(
                {"F", "L", "x@example.com", name, hasher.hash(std::string(name) + "-pw")});
            m_storage->deposit(m_storage->accountByName(name)->id, Money::fromDollars(100), "test");
        }
        m_storage->commit();
        server::ServerConfig config;
        config.port = 0;
        config.buyInPhase = config.answerPhase = config.tick = std::chrono::hours(1);
        config.seed = 7;
        config.passwordLimits = server::PasswordLimits::minimal();
        // Each case starts from a fresh connection: a place kept for the last one's drop
        // would carry its state over.
        config.dropGrace = std::chrono::milliseconds(0);
        config.now = [this] { return m_heldAt.value_or(server::Clock::now()); };
        m_server = std::make_unique<server::GameServer>(config, *m_storage, m_bank, m_log);
        m_server->setFatalHandler([this](const std::string& why) { fatal = why; });
        std::string error;
        EXPECT_TRUE(m_server->listen(&error)) << error;

        bob = player("bob");
        dave = player("dave");
        EXPECT_EQ(bob->takeUntil("WATCHER=dave"), Messages{"WATCHER=dave"});
        m_bobHash = m_storage->accountByName("bob")->passwordHash;
    }
    ~HostileClients() override
    {
        bob.reset();
        dave.reset();
        m_server.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<Line> player(const std::string& name, std::string_view room = kCheapRoom)
    {
        auto line = std::make_unique<Line>(m_server->port());
        EXPECT_TRUE(line->connected());
        EXPECT_EQ(line->firstReplyToLogin(name, name + "-pw"), "LOGIN_SUCCESSFUL");
        line->send("CURRENT_QUESTION?***JOIN_ROOM:" + std::string(room) + "***");
        EXPECT_FALSE(line->takeThroughPrefix("Time:").empty());
        return line;
    }
    std::unique_ptr<Line> line()
    {
        auto line = std::make_unique<Line>(m_server->port());
        EXPECT_TRUE(line->connected());
        return line;
    }
    Money balance(const char* name) { return m_storage->accountByName(name)->balance; }
    bool hasAccount(const char* name) { return m_storage->accountByName(name).has_value(); }
    std::vector<server::Withdrawal> withdrawals(const char* name)
    {
        return m_storage->withdrawals(id(name));
    }
    std::int64_t id(const char* name) { return m_storage->accountByName(name)->id; }
    void finish(std::string_view room) { ASSERT_TRUE(m_server->finishPhase(room)); }
    // The server's clock stands still until released: what is sent meanwhile reaches it at
    // one instant, however long a slow run takes to handle it.
    void holdClock() { m_heldAt = server::Clock::now(); }
    void releaseClock() { m_heldAt.reset(); }

    // bob and dave still play: neither was closed, neither was told anything about the
    // attackers beyond their coming and going in the room.
    void expectUndisturbed()
    {
        for (Line* player : {bob.get(), dave.get()}) {
            for (const auto& m : player->drain())
                EXPECT_TRUE(m.starts_with("WATCHER=") || m.starts_with("USER_DELETE=") ||
                            m.starts_with("COMPETITOR="))
                    << m << " (" << (player == bob.get() ? "bob" : "dave") << ")";
            EXPECT_FALSE(player->closed());
        }
        EXPECT_EQ(fatal, "");
    }

    // The pair's data: balances, logs, withdrawals, bob's password.
    void expectTheirData(Money bobBalance, Money daveBalance, std::size_t records)
    {
        EXPECT_EQ(balance("bob"), bobBalance);
        EXPECT_EQ(balance("dave"), daveBalance);
        for (const char* name : {"bob", "dave"}) {
            EXPECT_EQ(m_storage->logRecords(id(name)).size(), records) << name;
            EXPECT_TRUE(m_storage->withdrawals(id(name)).empty()) << name;
        }
        EXPECT_EQ(m_storage->accountByName("bob")->passwordHash, m_bobHash);
        const server::Totals totals = m_storage->totals();
        EXPECT_TRUE(totals.balanced());
    }

    std::vector<std::string> log;
    std::string fatal;
    std::unique_ptr<Line> bob;
    std::unique_ptr<Line> dave;

private:
    QTemporaryDir m_dir;
    server::ServerLog m_log;
    server::QuestionBank m_bank = answerIsB();
    std::unique_ptr<server::Storage> m_storage;
    std::unique_ptr<server::GameServer> m_server;
    std::string m_bobHash;
    std::optional<server::Clock::time_point> m_heldAt;
};

TEST_F(HostileClients, GarbageHugeMessagesAndFloodsCloseOnlyTheirOwnConnection)
{
    struct Case {
        const char* what;
        bool logIn;
        std::string bytes;
        bool closes;
    };
    std::string flood;
    for (int i = 0; i < 250; ++i)
        flood += "CURRENT_QUESTION?***";
    const std::vector<Case> cases = {
        {"binary garbage", false, std::string("\x00\xff\x01\x7f garbage***", 15) + "***", false},
        {"garbage after login", true, "HELLO***opt_in***DROP TABLE accounts;***\r\n***", false},
        {"64 KiB and a terminator", true, std::string(64 * 1024, 'x') + "***", false},
        {"over 64 KiB unterminated", false, std::string(64 * 1024 + 1, 'x'), true},
        {"over 64 KiB unterminated, logged in", true, std::string(100 * 1024, '*') + "*", true},
        {"a message over 64 KiB", true, std::string(70 * 1024, 'y') + "***", true},
        {"over 200 messages at once", true, flood, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto mallory = c.logIn ? player("mallory", kFreeRoom) : line();
        const std::size_t before = mallory->received();
        // The limit is 200 a second of the server's clock: on a clock that runs on while a
        // slow run works through the flood, the later queries would count as sent later.
        holdClock();
        mallory->send(c.bytes);
        if (c.closes) {
            EXPECT_TRUE(mallory->waitClosed());
            releaseClock();
            // No more than the allowed 200 were answered (each query is answered with the
            // balance; the room's own messages, which a slow run sees more of, do not count).
            const auto& all = mallory->all();
            const auto answers = std::count_if(
                all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                [](const std::string& m) { return m.starts_with("CURRENT_BALANCE"); });
            EXPECT_LE(answers, 200);
        } else if (c.logIn) {
            releaseClock();
            EXPECT_TRUE(mallory->drain().empty());
            EXPECT_FALSE(mallory->closed());
        } else {
            releaseClock();
            EXPECT_EQ(mallory->firstReplyToLogin("mallory", "mallory-pw"), "LOGIN_SUCCESSFUL");
        }
        expectUndisturbed();
    }
    expectTheirData(Money::fromDollars(100), Money::fromDollars(100), 0);
}

TEST_F(HostileClients, OddLoginsAndNewAccounts)
{
    struct Case {
        const char* what;
        std::string request;
        std::string reply;
    };
    const std::string huge(10000, 'h');
    const std::vector<Case> cases = {
        {"a user name with ':'", "LOGIN:bob:x:bob-pw***", "INVALID_LOGIN"},
        {"the password after a ':' name", "LOGIN:bob:bob-pw:***", "INVALID_LOGIN"},
        {"a huge user name", "LOGIN:" + huge + ":pw***", "INVALID_LOGIN"},
        {"a huge password", "LOGIN:mallory:" + huge + "***", "INVALID_LOGIN"},
        {"no password at all", "LOGIN:mallory***", "INVALID_LOGIN"},
        {"SQL in the name", "LOGIN:bob' OR '1'='1:x***", "INVALID_LOGIN"},
        {"bob's login with a wrong password from elsewhere", "LOGIN:bob:bob-pw2***",
         "INVALID_LOGIN"},
        {"bob in capitals with a wrong password", "LOGIN:BOB:Bob-pw***", "INVALID_LOGIN"},
        {"no key at all", "NEW_ACCOUNT:***", "USERNAME_TAKEN"},
        {"PWORD missing", "NEW_ACCOUNT:FNAME:a;LNAME:b;EMAIL:c@d;UNAME:newbie;***",
         "USERNAME_TAKEN"},
        {"UNAME missing", "NEW_ACCOUNT:FNAME:a;LNAME:b;EMAIL:c@d;PWORD:p;***", "USERNAME_TAKEN"},
        {"keys out of order", "NEW_ACCOUNT:LNAME:b;FNAME:a;EMAIL:c@d;UNAME:newbie;PWORD:p;***",
         "USERNAME_TAKEN"},
        {"no final ';'", "NEW_ACCOUNT:FNAME:a;LNAME:b;EMAIL:c@d;UNAME:newbie;PWORD:p***",
         "USERNAME_TAKEN"},
        {"bob's name again", "NEW_ACCOUNT:FNAME:a;LNAME:b;EMAIL:c@d;UNAME:Bob;PWORD:p;***",
         "USERNAME_TAKEN"},
        {"a tag for a name", "NEW_ACCOUNT:FNAME:a;LNAME:b;EMAIL:c@d;UNAME:Watcher;PWORD:p;***",
         "USERNAME_TAKEN"},
        {"a huge password",
         "NEW_ACCOUNT:FNAME:a;LNAME:b;EMAIL:c@d;UNAME:newbie;PWORD:" + huge + ";***",
         "USERNAME_TAKEN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto mallory = line();
        mallory->send(c.request);
        EXPECT_EQ(mallory->takeThroughPrefix(""), Messages{c.reply});
        EXPECT_TRUE(mallory->waitClosed());
        expectUndisturbed();
    }
    for (const char* name : {"newbie", "Watcher"})
        EXPECT_FALSE(hasAccount(name)) << name;
    expectTheirData(Money::fromDollars(100), Money::fromDollars(100), 0);
}

// Where mallory stands when the request comes; she plays the free room, away from bob and dave.
enum class State { NotLoggedIn, LoggedIn, Watching, CompetingBuyIn, WatchingQuestion, Competing };

struct Request {
    const char* what;
    std::string text;
};

// What the server answers: the first message (empty: nothing) and whether it hangs up.
struct Outcome {
    std::string reply;
    bool closes = false;
    bool replyIsPrefix = false; // the reply only begins so
};

// `balance`: hers as the server will say it before the request.
Outcome expected(State state, std::string_view what, int balance)
{
    const std::string told = "CURRENT_BALANCE=" + std::to_string(balance);
    const bool in = state != State::NotLoggedIn;
    if (what == "garbage" || what == "answer:z")
        return {};
    if (what == "login")
        return {in ? "" : "LOGIN_SUCCESSFUL"};
    if (what == "new account")
        return in ? Outcome{} : Outcome{"ACCOUNT_CREATED", true};
    if (!in)
        return {"NOT_LOGGED_IN", true};
    if (what == "question?")
        return {told};
    if (what == "join")
        return {"WATCHER=mallory"};
    if (what == "get log") // once she has asked for money, the log says where it went
        return balance == 100 ? Outcome{"LOG_FILE=NO_LOG_FILE"}
                              : Outcome{"LOG_FILE=TIME:", false, true};
    if (what == "opt in") {
        switch (state) {
        case State::Watching:
            return {told};
        case State::WatchingQuestion:
        case State::Competing:
            return {"TOO_LATE"};
        default:
            return {};
        }
    }
    if (what == "answer:b")
        return {state == State::Competing ? "Correct! You won a practice prize." : ""};
    if (what == "withdrawal") // its dollar is set aside at once, whatever she is doing
        return {"CURRENT_BALANCE=" + std::to_string(balance - 1)};
    return {}; // odd join: ignored, never answered
}

TEST_F(HostileClients, EveryRequestInEveryStateOfASession)
{
    int accounts = 0;
    int told = 100; // her balance as the server will say it next
    const std::vector<Request> requests = {
        {"login", "LOGIN:mallory:mallory-pw***"},
        {"new account", ""}, // a fresh name each time
        {"question?", "CURRENT_QUESTION?***"},
        {"join", "JOIN_ROOM:$5.50/$10.00***"},
        {"odd join", "JOIN_ROOM:$5.50/$10.00 x***"},
        {"opt in", "OPT_IN***"},
        {"answer:b", "answer:b***"},
        {"answer:z", "answer:z***"},
        {"get log", "GET_LOG***"},
        {"withdrawal", "WITHDRAW:1;METHOD=PayPal***"},
        {"garbage", "\x01\x02zz***"},
    };
    for (const State state : {State::NotLoggedIn, State::LoggedIn, State::Watching,
                              State::CompetingBuyIn, State::WatchingQuestion, State::Competing}) {
        for (const auto& request : requests) {
            SCOPED_TRACE(std::string("state ") + std::to_string(static_cast<int>(state)) + ", " +
                         request.what);
            std::unique_ptr<Line> mallory;
            if (state == State::NotLoggedIn) {
                mallory = line();
            } else if (state == State::LoggedIn) {
                mallory = line();
                ASSERT_EQ(mallory->firstReplyToLogin("mallory", "mallory-pw"), "LOGIN_SUCCESSFUL");
            } else {
                // Each time the free room's cycle starts over: she is its only player.
                mallory = player("mallory", kFreeRoom);
                if (state == State::CompetingBuyIn || state == State::Competing) {
                    mallory->send("OPT_IN***");
                    ASSERT_FALSE(mallory->takeUntil("COMPETITOR=mallory").empty());
                }
                if (state == State::WatchingQuestion || state == State::Competing) {
                    finish(kFreeRoom);
                    ASSERT_FALSE(mallory->takeThroughPrefix("Time:").empty());
                }
            }
            const std::string text = request.text.empty()
                                         ? "NEW_ACCOUNT:FNAME:a;LNAME:b;EMAIL:c@d;UNAME:fresh" +
                                               std::to_string(++accounts) + ";PWORD:p;***"
                                         : request.text;
            mallory->send(text);
            const Outcome outcome = expected(state, request.what, told);
            if (state != State::NotLoggedIn && std::string_view(request.what) == "withdrawal")
                --told;
            if (!outcome.reply.empty()) {
                const Messages got = mallory->takeThroughPrefix("");
                ASSERT_FALSE(got.empty());
                if (outcome.replyIsPrefix)
                    EXPECT_TRUE(got.front().starts_with(outcome.reply)) << got.front();
                else
                    EXPECT_EQ(got.front(), outcome.reply);
            } else if (state == State::NotLoggedIn) {
                // Nothing came before the answer to a login sent after it.
                EXPECT_EQ(mallory->firstReplyToLogin("mallory", "mallory-pw"), "LOGIN_SUCCESSFUL");
            } else {
                EXPECT_EQ(mallory->drain(), Messages{});
            }
            if (outcome.closes)
                EXPECT_TRUE(mallory->waitClosed());
            else
                EXPECT_FALSE(mallory->closed());
            expectUndisturbed();
        }
    }
    // Her withdrawal requests are stored, each holding its dollar, none paid.
    EXPECT_EQ(balance("mallory"), Money::fromDollars(95));
    const auto stored = withdrawals("mallory");
    EXPECT_EQ(stored.size(), 5u);
    for (const auto& w : stored) {
        EXPECT_EQ(w.status, "pending");
        EXPECT_EQ(w.held, Money::fromDollars(1));
    }
    expectTheirData(Money::fromDollars(100), Money::fromDollars(100), 0);
}

TEST_F(HostileClients, TheirGameGoesOnWhileAttackersShareTheRoom)
{
    auto mallory = player("mallory");
    auto eve = player("eve");
    EXPECT_FALSE(mallory->takeUntil("WATCHER=eve").empty());
    // Codes that name no room: ignored, so she stays where she is and nobody hears of it.
    for (const char* code : {"", "$11/$20", " $2.20/$4.00", "<Select Room>.00/.00", "$2.20/$4.0",
                             "$2.20/$4.00/$4.00", "$2.2O/$4.00", "'; DROP TABLE accounts; --"})
        mallory->send("JOIN_ROOM:" + std::string(code) + "***");
    EXPECT_EQ(mallory->drain(), Messages{});
    expectUndisturbed();

    bob->send("OPT_IN***");
    EXPECT_EQ(bob->takeUntil("COMPETITOR=bob"),
              (Messages{"CURRENT_BALANCE=97.8", "COMPETITOR=bob"}));
    dave->send("OPT_IN***");
    EXPECT_EQ(dave->takeUntil("COMPETITOR=dave"),
              (Messages{"COMPETITOR=bob", "CURRENT_BALANCE=97.8", "COMPETITOR=dave"}));
    // The third buy-in makes the number odd: she will be the one left out.
    mallory->send("OPT_IN***OPT_IN***answer:b***");
    EXPECT_FALSE(mallory->takeUntil("COMPETITOR=mallory").empty());

    // Withdrawals of every bad kind are stored as refused; none touches a balance, none is
    // answered. The good one sets its amount aside and she is told what is left.
    for (const char* request : {"-5;METHOD=PayPal", "0;METHOD=PayPal", "1e400;METHOD=PayPal",
                                "abc;METHOD=PayPal", "1.23456;METHOD=PayPal", "1000;METHOD=PayPal",
                                "5;METHOD=Cash", "5", ";METHOD=PayPal", "5;METHOD=PayPal;METHOD=x"})
        mallory->send("WITHDRAW:" + std::string(request) + "***");
    EXPECT_TRUE(mallory->drain().empty());
    mallory->send("WITHDRAW:5;METHOD=Bank Wire Transfer***");
    EXPECT_EQ(mallory->takeThroughPrefix(""), Messages{"CURRENT_BALANCE=92.8"});
    const auto requests = withdrawals("mallory");
    ASSERT_EQ(requests.size(), 11u);
    for (std::size_t i = 0; i + 1 < requests.size(); ++i)
        EXPECT_EQ(requests[i].status, "rejected") << requests[i].amountText;
    EXPECT_EQ(requests.back().status, "pending");
    EXPECT_EQ(balance("mallory"), Money::fromUnits(928000));

    finish(kCheapRoom);
    EXPECT_FALSE(mallory->takeUntil("ODD_MAN_OUT").empty());
    EXPECT_EQ(balance("mallory"), Money::fromDollars(95));
    for (Line* player : {bob.get(), dave.get(), mallory.get(), eve.get()})
        EXPECT_FALSE(player->takeThroughPrefix("CURRENT_QUESTION=").empty());

    // Too late, not competing, left out, twice, unknown: nothing of it counts.
    eve->send("OPT_IN***answer:b***");
    EXPECT_EQ(eve->takeUntil("TOO_LATE").back(), "TOO_LATE");
    mallory->send("answer:b***answer:Q***");
    bob->send("answer:b***answer:a***");
    EXPECT_FALSE(bob->takeUntil("Correct! You won $4.").empty());
    dave->send("answer:a***");
    EXPECT_FALSE(dave->takeThroughPrefix("WRONG_ANSWER:").empty());
    EXPECT_FALSE(bob->takeUntil("UPDATE_LOSER=dave -$2.20").empty());

    // A flood in the middle of the question closes the flooder only.
    std::string flood;
    for (int i = 0; i < 300; ++i)
        flood += "answer:b***";
    eve->send(flood);
    EXPECT_TRUE(eve->waitClosed());
    EXPECT_FALSE(bob->takeUntil("USER_DELETE=eve").empty());

    // The question ends and the next buy-in opens for them as for everyone.
    finish(kCheapRoom);
    for (Line* player : {bob.get(), dave.get()}) {
        const Messages end = player->takeThroughPrefix("Time:");
        ASSERT_GE(end.size(), 4u);
        EXPECT_EQ(Messages(end.end() - 4, end.end()),
                  (Messages{"Clear!!!", "WATCHER=bob", "WATCHER=dave", "Time:3600"}));
    }
    expectUndisturbed();
    expectTheirData(Money::fromUnits(1018000), Money::fromUnits(978000), 1);
    EXPECT_EQ(balance("mallory"), Money::fromDollars(95));
    EXPECT_EQ(balance("eve"), Money::fromDollars(100));
}

} // namespace
} // namespace hostile
