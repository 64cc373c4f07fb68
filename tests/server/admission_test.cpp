/*
 * Tests how the game server limits password checks and connections: the hash pool alone, then
 * logins through a Harness with real sockets, then places for connections, keep-alive settings and
 * a lockout that a second server must honour. Tests that hold checks back shut a shared Gate, send
 * logins, wait until passwordChecksInFlight() shows them taken, and open the gate to release the
 * answers. The wait matters because sending alone does not prove that the server has taken a
 * request on. Different 127.0.0.x addresses play the part of different hosts.
 */
#include "harness.h"

#include "common/platform.h"
#include "server/hashpool.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using common::Money;
using server_tests::Client;
using server_tests::Gate;
using server_tests::Harness;
using server_tests::waitUntil;

QHostAddress local(int last)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(last));
}

// Looks for `text` within the lines logged up to this call. For a line that may still be on its
// way, wrap it in waitUntil().
bool logged(const Harness& harness, std::string_view text)
{
    const auto& lines = harness.logLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(HashPool, RefusesWhatDoesNotFitAndRunsEverythingItTook)
{
    // The gate and the counter are declared outside the pool's block because the jobs use them by
    // reference and must not outlive them.
    Gate gate;
    gate.shut();
    std::atomic<int> ran{0};
    {
        server::HashPool pool(1, 3);
        EXPECT_EQ(pool.workers(), 1u);
        const auto job = [&] {
            gate.pass();
            ++ran;
        };
        EXPECT_TRUE(pool.submit(job));
        EXPECT_TRUE(pool.submit(job));
        EXPECT_TRUE(pool.submit(job));
        // The single worker is stuck at the gate with the first job and two more wait, which makes
        // 3. The limit therefore counts the running job along with the waiting ones.
        EXPECT_FALSE(pool.submit(job));
        EXPECT_EQ(pool.load(), 3u);
        gate.open();
        ASSERT_TRUE(waitUntil([&] { return pool.load() == 0; }));
        // A load of 0 has to mean that the jobs have finished, not just left the queue, or `ran`
        // could still be below 3 here.
        EXPECT_EQ(ran.load(), 3);
        // Room again once the queue has drained.
        EXPECT_TRUE(pool.submit(job));
        ASSERT_TRUE(waitUntil([&] { return ran.load() == 4; }));
    }
    // Asking for 0 workers means the default size. hardware_concurrency() may itself return 0 when
    // it cannot tell, and the default is then still one worker.
    server::HashPool perCore(0, 1);
    EXPECT_GE(perCore.workers(), 1u);
    EXPECT_EQ(perCore.workers(),
              server::HashPool::defaultWorkers(std::thread::hardware_concurrency()));
}

// One worker per core until more of them no longer serve more logins a second; past that a
// worker only holds its 64 MiB.
TEST(HashPool, DefaultSizeIsOnePerCoreUpToWhereMoreStopHelping)
{
    // The core count is held between 1 and 10: 0 gives 1, 9 stays 9, and 11 gives 10.
    const struct {
        std::size_t cores, workers;
    } cases[] = {
        {0, 1}, {1, 1}, {2, 2}, {4, 4}, {9, 9}, {10, 10}, {11, 10}, {15, 10}, {64, 10}, {1024, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(server::HashPool::defaultWorkers(c.cores), c.workers) << c.cores << " cores";
}

TEST(HashPool, OnTheCallerEachJobRunsInsideItsSubmitUnderTheSameLimit)
{
    // This pool has no threads, so submit() runs the job before it returns. Its limit of 1 still
    // applies.
    server::HashPool pool(server::HashPool::OnCaller{}, 1);
    EXPECT_EQ(pool.workers(), 0u);
    std::thread::id ranOn;
    std::size_t loadWhileRunning = 0;
    // Starts as true so that the refusal of the nested job is what turns it false.
    bool nestedTaken = true;
    EXPECT_TRUE(pool.submit([&] {
        ranOn = std::this_thread::get_id();
        loadWhileRunning = pool.load();
        // The one place is taken by this job.
        nestedTaken = pool.submit([] {});
    }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(loadWhileRunning, 1u);
    EXPECT_FALSE(nestedTaken);
    EXPECT_EQ(pool.load(), 0u);
    int ran = 0;
    // The place is free again once the first job has returned, so a later submit is taken.
    EXPECT_TRUE(pool.submit([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
}

// Base for tests that freeze password checks. Each check passes the gate before hashing, so a shut
// gate holds both workers while the server's other work goes on.
class HeldHashes : public testing::Test {
protected:
    // Static, with the gate passed in, so that a derived fixture can call it while building its
    // harness. The base's `gate` already exists by then.
    static Harness::Options options(std::size_t queue, std::size_t perAddress,
                                    const std::shared_ptr<Gate>& gate)
    {
        Harness::Options o;
        o.hashWorkers = 2;
        o.hashQueue = queue;
        o.loginsInFlightPerAddress = perAddress;
        o.tick = std::chrono::milliseconds(20);
        // The hook holds its own shared pointer, so the gate lives at least as long as the hook.
        o.beforeHash = [gate] { gate->pass(); };
        return o;
    }
    // The workers must not wait on the gate when the pool is torn down.
    ~HeldHashes() override { gate->open(); }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

// Leaves room for 100 checks per address but 16 in total, so clients on one address run into the
// total first.
class LoginStorm : public HeldHashes {
protected:
    LoginStorm() : harness(options(16, 100, gate))
    {
        harness.addAccount("alice", "alice-pw", Money::fromDollars(100));
        harness.addAccount("mallory", "mallory-pw", Money::fromDollars(100));
    }
    Harness harness;
};

TEST_F(LoginStorm, RoomsGoOnWhileLoginsWaitAndAFullQueueRefusesAtOnce)
{
    Client alice(harness.port());
    // alice logs in before the gate is shut, since her own login needs a password check as well.
    ASSERT_EQ(alice.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
    alice.join(server_tests::kCheapRoom);
    gate->shut();

    // Unknown names and wrong passwords cost a check each: sixteen fit, the rest are refused
    // without one.
    std::vector<std::unique_ptr<Client>> waiting;
    // For i = 0, 4, 8 and 12 the guess is for mallory, four in all and one short of the five that
    // the lockout tests use. The other twelve names do not exist.
    for (int i = 0; i < 16; ++i) {
        waiting.push_back(std::make_unique<Client>(harness.port()));
        waiting.back()->send(i % 4 == 0 ? "LOGIN:mallory:guess***"
                                        : "LOGIN:nobody" + std::to_string(i) + ":pw***");
        // Waiting for the count to reach i + 1 before the next login makes sure that these sixteen
        // hold the places when the next clients arrive.
        ASSERT_TRUE(waitUntil(
            [&] { return harness.server().passwordChecksInFlight() == std::size_t(i + 1); }));
    }
    for (int i = 0; i < 4; ++i) {
        Client refused(harness.port());
        // The gate is still shut, so this answer cannot have come from a finished check.
        EXPECT_EQ(refused.login("nobody", "pw"), "INVALID_LOGIN");
        EXPECT_TRUE(refused.waitClosed());
    }
    EXPECT_TRUE(logged(harness, "event=login result=refused reason=checks_full"));

    // Meanwhile the room ticks, answers, and moves on to its question.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(alice.takeThroughPrefix("Time:").empty());
    alice.send("OPT_IN***");
    // The stake is $2.20, and 100 - 2.20 = 97.8.
    EXPECT_EQ(alice.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=97.8");
    ASSERT_TRUE(harness.server().finishPhase(server_tests::kCheapRoom));
    EXPECT_FALSE(alice.takeThroughPrefix("CURRENT_QUESTION").empty());
    EXPECT_EQ(harness.server().passwordChecksInFlight(), 16u);
    // The held clients have not had a single byte, so no answer got out ahead of its check.
    for (const auto& c : waiting)
        EXPECT_EQ(c->received(), 0u);

    gate->open();
    for (const auto& c : waiting) {
        // An empty prefix matches whatever message comes next, so this checks the very first
        // reply.
        EXPECT_EQ(c->takeStartingWith(""), "INVALID_LOGIN");
        EXPECT_TRUE(c->waitClosed());
    }
    EXPECT_EQ(harness.fatalError(), "");
}

TEST_F(LoginStorm, ASessionGoneBeforeItsCheckEndsIsIgnoredButItsWrongGuessCounts)
{
    gate->shut();
    {
        // `right` goes out of scope at the end of this block while its check is still held at the
        // gate, which leaves a correct login with no session to receive it.
        Client right(harness.port());
        right.send("LOGIN:alice:alice-pw***");
        ASSERT_TRUE(waitUntil([&] { return harness.server().passwordChecksInFlight() == 1; }));
    }
    for (int i = 0; i < 5; ++i) {
        Client guess(harness.port());
        guess.send("LOGIN:mallory:guess" + std::to_string(i) + "***");
        // alice's check is still held, so the first guess brings the count to 2 and the fifth to
        // 6.
        ASSERT_TRUE(waitUntil(
            [&] { return harness.server().passwordChecksInFlight() == std::size_t(i + 2); }));
    }
    // The sessions must be gone before the gate opens, or some answers would reach a live
    // connection and the case would not be tested.
    ASSERT_TRUE(waitUntil([&] { return harness.server().connectionCount() == 0; }));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return harness.server().passwordChecksInFlight() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return logged(harness, "event=login result=gone"); }));

    // alice is not left logged in on a connection that is gone.
    Client alice(harness.port());
    EXPECT_EQ(alice.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
    // Had the abandoned login been applied, this new one would have had an old session to take
    // over.
    EXPECT_FALSE(logged(harness, "event=takeover"));
    // Hanging up before the answer does not dodge the lockout.
    Client mallory(harness.port());
    // The password is right, yet the five unheard guesses have locked the name for this address.
    EXPECT_EQ(mallory.login("mallory", "mallory-pw"), "INVALID_LOGIN");
    EXPECT_EQ(harness.fatalError(), "");
}

TEST_F(LoginStorm, WhatFollowsAWaitingLoginIsHandledAfterItInOrder)
{
    gate->shut();
    Client alice(harness.port());
    // Four messages in one write. The last three make sense only for a logged-in player, so they
    // must be kept until the check is done.
    alice.send("LOGIN:alice:alice-pw***CURRENT_QUESTION?***JOIN_ROOM:$2.20/$4.00***OPT_IN***");
    ASSERT_TRUE(waitUntil([&] { return harness.server().passwordChecksInFlight() == 1; }));
    // No stake may be open while the password is still undecided.
    EXPECT_EQ(harness.storage().openStakes().size(), 0u);
    gate->open();
    const auto got = alice.takeUntil("COMPETITOR=alice");
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], "LOGIN_SUCCESSFUL");
    EXPECT_EQ(got[1], "CURRENT_BALANCE=100");
    EXPECT_EQ(got.back(), "COMPETITOR=alice");
    // 100 dollars less the $2.20 stake is $97.80, or 978000 units: OPT_IN was handled after
    // JOIN_ROOM and took effect once.
    EXPECT_EQ(harness.balance("alice"), Money::fromUnits(978000));
}

// The reverse of LoginStorm: 64 places in total but 2 per address, so the address limit is the one
// that refuses.
class PerAddress : public HeldHashes {
protected:
    PerAddress() : harness(options(64, 2, gate))
    {
        harness.addAccount("alice", "alice-pw", Money::fromDollars(100));
    }
    Harness harness;
};

TEST_F(PerAddress, OneAddressMayHaveOnlyAFewChecksInFlight)
{
    gate->shut();
    Client first(harness.port());
    Client second(harness.port());
    first.send("LOGIN:nobody:pw***");
    // A new account needs its password hashed too, so it counts toward the same limit as a login.
    second.send("NEW_ACCOUNT:FNAME:a;LNAME:b;EMAIL:c@d;UNAME:newbie;PWORD:p;***");
    ASSERT_TRUE(waitUntil([&] { return harness.server().passwordChecksInFlight() == 2; }));
    // The third from there is refused at once, with each request's own failure reply.
    Client third(harness.port());
    EXPECT_EQ(third.login("alice", "alice-pw"), "INVALID_LOGIN");
    Client fourth(harness.port());
    fourth.send("NEW_ACCOUNT:FNAME:a;LNAME:b;EMAIL:c@d;UNAME:other;PWORD:p;***");
    EXPECT_EQ(fourth.takeStartingWith(""), "USERNAME_TAKEN");
    // Another address is not held up by it.
    Client elsewhere(harness.port(), local(2));
    elsewhere.send("LOGIN:alice:alice-pw***");
    // The third check in total is taken although the first address still has its two in flight.
    ASSERT_TRUE(waitUntil([&] { return harness.server().passwordChecksInFlight() == 3; }));
    gate->open();
    EXPECT_EQ(elsewhere.takeStartingWith(""), "LOGIN_SUCCESSFUL");
    EXPECT_EQ(first.takeStartingWith(""), "INVALID_LOGIN");
    EXPECT_EQ(second.takeStartingWith(""), "ACCOUNT_CREATED");
    // The accepted request created its account, and the refused one left nothing behind.
    EXPECT_TRUE(harness.storage().accountByName("newbie").has_value());
    EXPECT_FALSE(harness.storage().accountByName("other").has_value());
}

TEST(Admission, OneAddressCannotHoldEveryPlaceForNewcomers)
{
    Harness::Options options;
    // A newcomer is a connection that has not logged in yet; logging in gives its place back, as
    // idle[0] shows below.
    options.maxNewcomersPerAddress = 3;
    Harness harness(options);
    harness.addAccount("alice", "alice-pw", Money::fromDollars(1));
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 3; ++i)
        idle.push_back(std::make_unique<Client>(harness.port()));
    // The three must be counted before the fourth connects, or it might take one of their places.
    ASSERT_TRUE(waitUntil([&] { return harness.server().connectionCount() == 3; }));
    Client fourth(harness.port());
    EXPECT_TRUE(fourth.waitClosed());
    // Another host comes in.
    Client other(harness.port(), local(2));
    EXPECT_EQ(other.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
    // One from the first host logs in: that host has a place for a newcomer again.
    harness.addAccount("bob", "bob-pw", Money{});
    EXPECT_EQ(idle[0]->login("bob", "bob-pw"), "LOGIN_SUCCESSFUL");
    Client fifth(harness.port());
    harness.addAccount("carol", "carol-pw", Money{});
    EXPECT_EQ(fifth.login("carol", "carol-pw"), "LOGIN_SUCCESSFUL");
    // The two connections that stayed idle are still open: this limit turns away the new arrival
    // and does not close an older one.
    for (int i = 1; i < 3; ++i)
        EXPECT_FALSE(idle[i]->closed());
}

TEST(Admission, AFullServerLetsItsOldestNewcomerGiveWayButNoPlayer)
{
    Harness::Options options;
    options.maxConnections = 3;
    Harness harness(options);
    for (const char* name : {"alice", "bob", "carol", "dave"})
        harness.addAccount(name, std::string(name) + "-pw", Money{});
    Client oldest(harness.port(), local(2));
    // Waiting here makes `oldest` the first to be accepted, which decides who gives way later.
    ASSERT_TRUE(waitUntil([&] { return harness.server().connectionCount() == 1; }));
    Client newer(harness.port(), local(3));
    Client alice(harness.port(), local(4));
    ASSERT_EQ(alice.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");

    // This is the fourth connection with a limit of 3. `oldest` is closed to make room, which
    // leaves newer, alice and bob.
    Client bob(harness.port(), local(5));
    EXPECT_EQ(bob.login("bob", "bob-pw"), "LOGIN_SUCCESSFUL");
    EXPECT_TRUE(oldest.waitClosed());
    EXPECT_FALSE(newer.closed());
    // With this login the last newcomer becomes a player, so nobody is left who could give way.
    EXPECT_EQ(newer.login("carol", "carol-pw"), "LOGIN_SUCCESSFUL");

    // Only players left: a new connection is turned away and they play on.
    Client late(harness.port(), local(6));
    EXPECT_TRUE(late.waitClosed());
    for (Client* player : {&newer, &alice, &bob}) {
        player->send("CURRENT_QUESTION?***");
        EXPECT_EQ(player->takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=0");
        EXPECT_FALSE(player->closed());
    }
}

TEST(KeepAlive, ShortProbesAndABoundOnUnacknowledgedDataOnARealConnection)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QTcpSocket peer;
    peer.connectToHost(QHostAddress(QHostAddress::LocalHost), listener.serverPort());
    // No event loop runs in this test, so the blocking wait is what lets the listener see the
    // connection.
    ASSERT_TRUE(listener.waitForNewConnection(testing_support::kDeadlineMs));
    // The socket is a child of `listener`. Declared after it, the pointer deletes the socket
    // first, which also removes it from its parent.
    std::unique_ptr<QTcpSocket> accepted(listener.nextPendingConnection());
    ASSERT_TRUE(accepted);
    // The descriptor still belongs to `accepted`, so it is not closed here.
    const int fd = static_cast<int>(accepted->socketDescriptor());
    ASSERT_TRUE(common::platform::setShortKeepAlive(fd, std::chrono::seconds(20),
                                                    std::chrono::seconds(10), 3));
    const auto option = [&](int level, int name) {
        int value = 0;
        // getsockopt() reads this as the size of the buffer and writes back the size used, so it
        // must be set before the call.
        socklen_t size = sizeof value;
        EXPECT_EQ(getsockopt(fd, level, name, &value, &size), 0);
        return value;
    };
    EXPECT_NE(option(SOL_SOCKET, SO_KEEPALIVE), 0);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 20);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
    // A vanished peer is given up within a minute.
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 50000);
    // An invalid descriptor has to be reported as false.
    EXPECT_FALSE(common::platform::setShortKeepAlive(-1, std::chrono::seconds(20),
                                                     std::chrono::seconds(10), 3));
}

// Takes the storage kind as its parameter, so the same steps run against different storages.
class Lockout : public testing::TestWithParam<testing_support::StorageKind> {};

TEST_P(Lockout, IsPerAddressAndOutlivesTheServer)
{
    QUIZMINT_SKIP_WITHOUT(GetParam());
    Harness::Options options;
    options.storage = GetParam();
    Harness harness(options);
    harness.addAccount("alice", "alice-pw", Money::fromDollars(1));
    for (int i = 0; i < 5; ++i) {
        Client stranger(harness.port(), local(9));
        ASSERT_EQ(stranger.login("alice", "guess"), "INVALID_LOGIN");
    }
    {
        Client stranger(harness.port(), local(9));
        // The password is right this time, so the refusal comes from the five earlier guesses.
        EXPECT_EQ(stranger.login("alice", "alice-pw"), "INVALID_LOGIN");
    }
    // The owner, elsewhere, is not locked out.
    {
        Client owner(harness.port());
        EXPECT_EQ(owner.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
    }
    // A server started afresh on the same database keeps the stranger's lockout.
    std::vector<std::string> lines;
    // The callback appends to `lines` by reference, so `lines` must be declared before the log and
    // the server that use it.
    const server::ServerLog log([&](std::string_view line) { lines.emplace_back(line); });
    const server::QuestionBank bank = server_tests::fixedBank();
    server::ServerConfig config;
    config.port = 0;
    config.passwordLimits = server::PasswordLimits::minimal();
    // A new server object shares just the storage with the harness's server, so a lockout seen
    // here must have been read from there.
    server::GameServer restarted(config, harness.storage(), bank, log);
    std::string error;
    ASSERT_TRUE(restarted.listen(&error)) << error;
    {
        Client stranger(restarted.port(), local(9));
        EXPECT_EQ(stranger.login("alice", "alice-pw"), "INVALID_LOGIN");
    }
    // INVALID_LOGIN looks the same for a wrong password. The reason and the address, both in one
    // line, show that the lockout caused it.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("event=login result=refused reason=locked") != std::string::npos &&
               line.find(" addr=127.0.0.9") != std::string::npos;
    }));
}

INSTANTIATE_TEST_SUITE_P(Storages, Lockout, testing::ValuesIn(testing_support::kStorageKinds),
                         testing_support::storageKindName);

} // namespace
