#include "harness.h"

#include "net/transactionlog.h"
#include "server/memorytransport.h"

#include <gtest/gtest.h>

namespace {

using common::Money;
using server_tests::Client;
using server_tests::Harness;
using server_tests::waitUntil;

class LimitsTest : public testing::Test {
protected:
    LimitsTest() { harness.addAccount("alice", "pw", Money::fromDollars(5)); }

    std::unique_ptr<Client> loggedIn()
    {
        auto c = std::make_unique<Client>(harness.port());
        EXPECT_EQ(c->login("alice", "pw"), "LOGIN_SUCCESSFUL");
        return c;
    }

    static std::string repeated(std::string_view text, int times)
    {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    }

    Harness harness;
};

TEST_F(LimitsTest, ALongMessageIsFineUpTo64KiBAndClosesBeyond)
{
    {
        auto c = loggedIn();
        c->send(std::string(64 * 1024 - 100, 'x'));
        c->send("***");
        EXPECT_TRUE(c->drain().empty()); // an unknown message, ignored
        EXPECT_FALSE(c->closed());
    }
    {
        auto c = loggedIn();
        c->send(std::string(64 * 1024 + 1, 'x'));
        EXPECT_TRUE(c->waitClosed());
    }
    {
        // Before login as well.
        Client c(harness.port());
        c.send(std::string(200 * 1024, 'y'));
        EXPECT_TRUE(c.waitClosed());
    }
}

TEST_F(LimitsTest, MoreThan200MessagesASecondClose)
{
    harness.freezeClock();
    auto c = loggedIn();
    c->send(repeated("CURRENT_QUESTION?***", 150));
    EXPECT_EQ(c->drain().size(), 150u);
    // A second later there is room for as many again.
    harness.advanceClock(std::chrono::seconds(1));
    c->send(repeated("CURRENT_QUESTION?***", 150));
    EXPECT_EQ(c->drain().size(), 150u);
    EXPECT_FALSE(c->closed());

    harness.advanceClock(std::chrono::seconds(2));
    c.reset();
    ASSERT_TRUE(server_tests::waitUntil([&] { return harness.server().connectionCount() == 0; }));
    auto flood = loggedIn();
    flood->send(repeated("CURRENT_QUESTION?***", 250));
    EXPECT_TRUE(flood->waitClosed());
    // No more than the allowed 200 were answered.
    EXPECT_LE(flood->all().size(), 201u);
}

TEST_F(LimitsTest, UnknownMessagesAreIgnored)
{
    auto c = loggedIn();
    c->send("HELLO***opt_in***OPT_IN now***answer:z******DROP TABLE accounts;***");
    EXPECT_TRUE(c->drain().empty());
    EXPECT_FALSE(c->closed());
    EXPECT_EQ(harness.balance("alice"), Money::fromDollars(5));
}

// A client that takes nothing in is closed once its unread output passes the limit, at the end
// of a turn that sent it more; the turns after it still end, for everyone else.
TEST(NotReading, AClientClosedForNotReadingLeavesTheServerServingTheOthers)
{
    Harness::Options options;
    options.maxUnsent = 64;
    Harness harness(options);
    for (const char* name : {"alice", "bob", "carol"})
        harness.addAccount(name, "pw", Money::fromDollars(5));
    Client bob(harness.port());
    ASSERT_EQ(bob.login("bob", "pw"), "LOGIN_SUCCESSFUL");
    ASSERT_FALSE(bob.join(server_tests::kFreeRoom).empty());

    // Alice's end takes nothing: what the server writes her stays unsent, a login's replies
    // and the room's lists more than the limit.
    auto alice = server::MemoryTransport::open("127.0.0.1", 50000, 0);
    harness.server().open(std::move(alice.server));
    alice.peer.send("LOGIN:alice:pw***JOIN_ROOM:$0.00/$0.00***");
    ASSERT_TRUE(waitUntil([&] { return harness.logged("event=join account=alice "); }));
    // What bob does is told to alice.
    bob.send("JOIN_ROOM:$2.20/$4.00***JOIN_ROOM:$0.00/$0.00***");
    ASSERT_TRUE(waitUntil([&] {
        return alice.peer.closed() == server::MemoryPeer::Closed::Aborted;
    }));
    EXPECT_TRUE(harness.logged("event=close reason=not_reading account=alice "));

    bob.sync();
    EXPECT_TRUE(waitUntil([&] { return bob.synced(); }));
    Client carol(harness.port());
    EXPECT_EQ(carol.login("carol", "pw"), "LOGIN_SUCCESSFUL");
}

// A player taking in its long log on a slow link: what its room tells it meanwhile waits behind
// the log without counting against it, and follows the log once the player has taken it.
TEST(NotReading, ALogStillGoingOutIsNotHeldAgainstThePlayerWhoAskedForIt)
{
    Harness::Options options;
    options.maxUnsent = 1024;
    Harness harness(options);
    const std::int64_t id = harness.addAccount("alice", "pw", Money::fromDollars(100));
    harness.addAccount("bob", "pw", Money::fromDollars(5));
    // A log several times the limit.
    harness.storage().begin();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(harness.storage().openStake(id, "$2.20/$4.00", Money::fromUnits(22000)));
        net::LogRecord record;
        record.time = "12:00:00";
        record.date = "01/02/2024";
        record.question = "Question " + std::to_string(i) + std::string(200, '.');
        record.yourAnswer = "A";
        record.rightAnswer = "B";
        harness.storage().settleStake(id, Money{}, record);
    }
    harness.storage().commit();

    // Alice's end takes in 4 KiB, as a slow link's buffers would, and no more until she reads.
    auto alice = server::MemoryTransport::open("127.0.0.1", 50000, 4096);
    harness.server().open(std::move(alice.server));
    alice.peer.send("LOGIN:alice:pw***JOIN_ROOM:$0.00/$0.00***GET_LOG***");
    ASSERT_TRUE(waitUntil([&] { return harness.logged("event=join account=alice "); }));
    // Bob comes into her room: told to her, behind the log.
    Client bob(harness.port());
    ASSERT_EQ(bob.login("bob", "pw"), "LOGIN_SUCCESSFUL");
    ASSERT_FALSE(bob.join(server_tests::kFreeRoom).empty());
    bob.sync();
    ASSERT_TRUE(waitUntil([&] { return bob.synced(); }));
    EXPECT_FALSE(harness.logged("reason=not_reading"));
    EXPECT_EQ(alice.peer.closed(), server::MemoryPeer::Closed::No);

    const std::string got = alice.peer.take();
    const auto log = got.find("LOG_FILE=");
    const auto bobCame = got.find("WATCHER=bob***");
    ASSERT_NE(log, std::string::npos);
    ASSERT_NE(bobCame, std::string::npos);
    EXPECT_LT(log, bobCame);
    EXPECT_NE(got.find("Question 19."), std::string::npos);
}

TEST(LoginTimeout, AConnectionThatNeverLogsInIsClosed)
{
    Harness::Options options;
    options.loginTimeout = std::chrono::milliseconds(200);
    Harness harness(options);
    harness.addAccount("alice", "pw", Money{});
    // The limit runs on the server's clock: held, the player's login cannot come too late
    // however slow the machine, and the limit is passed for both at one step.
    harness.freezeClock();
    Client idle(harness.port());
    Client player(harness.port());
    ASSERT_EQ(player.login("alice", "pw"), "LOGIN_SUCCESSFUL");
    EXPECT_FALSE(idle.closed());
    harness.advanceClock(std::chrono::seconds(1));
    EXPECT_TRUE(idle.waitClosed());
    // A logged-in player has no such limit: the sweep that closed the idle connection has
    // passed the player by, as a reply on the player's connection, which the server sends
    // after that sweep, shows.
    player.sync();
    ASSERT_TRUE(server_tests::waitUntil([&] { return player.synced() || player.closed(); }));
    EXPECT_FALSE(player.closed());
}

} // namespace
