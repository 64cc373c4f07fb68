#include "harness.h"

#include "net/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

namespace {

using common::Money;
using server_tests::Client;
using server_tests::Harness;
using server_tests::kCheapRoom;
using server_tests::waitUntil;

bool has(const Client::Messages& messages, const std::string& message)
{
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// Logs `name` in (password `name`-pw), joins the cheap room and buys into its question.
std::unique_ptr<Client> enterAndBuyIn(Harness& harness, const std::string& name)
{
    auto c = std::make_unique<Client>(harness.port());
    EXPECT_EQ(c->login(name, name + "-pw"), "LOGIN_SUCCESSFUL");
    c->join(kCheapRoom);
    c->send("OPT_IN***");
    EXPECT_FALSE(c->takeUntil("COMPETITOR=" + name).empty());
    return c;
}

// alice and bob compete in the cheap room; a dropped competitor's place is kept for a grace
// period that passes only when the test moves the clock.
class GraceTest : public testing::Test {
protected:
    GraceTest() : harness(options())
    {
        harness.freezeClock();
        harness.addAccount("alice", "alice-pw", Money::fromDollars(100));
        harness.addAccount("bob", "bob-pw", Money::fromDollars(100));
        bob = enter("bob");
        alice = enter("alice");
    }
    static Harness::Options options()
    {
        Harness::Options o;
        o.dropGrace = std::chrono::milliseconds(400);
        return o;
    }
    std::unique_ptr<Client> enter(const std::string& name) { return enterAndBuyIn(harness, name); }
    void question()
    {
        ASSERT_TRUE(harness.server().finishPhase(kCheapRoom));
        ASSERT_FALSE(alice->takeThroughPrefix("CURRENT_QUESTION").empty());
        ASSERT_FALSE(bob->takeThroughPrefix("CURRENT_QUESTION").empty());
    }
    // alice's connection drops; the server holds her place.
    void dropAlice()
    {
        bob->drain(); // what came before the drop
        alice.reset();
        ASSERT_TRUE(waitUntil([&] { return harness.server().connectionCount() == 1; }));
    }
    void expectBooksHold()
    {
        const auto totals = harness.storage().totals();
        EXPECT_EQ(totals.balances + totals.held + totals.houseTake, totals.deposits - totals.withdrawalsPaid);
        EXPECT_EQ(harness.fatalError(), "");
    }

    Harness harness;
    std::unique_ptr<Client> bob;
    std::unique_ptr<Client> alice;
};

TEST_F(GraceTest, APlayerBackInTimeKeepsTheBuyInAndWinsTheOpenQuestion)
{
    question();
    dropAlice();
    // The room hears nothing of the drop.
    EXPECT_TRUE(bob->drain().empty());

    Client back(harness.port());
    ASSERT_EQ(back.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
    const auto state = back.join(kCheapRoom);
    EXPECT_TRUE(has(state, "COMPETITOR=alice"));
    EXPECT_TRUE(std::any_of(state.begin(), state.end(),
                            [](const std::string& m) { return m.starts_with("CURRENT_QUESTION"); }));
    EXPECT_TRUE(has(state, "CURRENT_BALANCE=97.8"));
    EXPECT_TRUE(bob->drain().empty()) << "a resumed place is not a join";

    back.send("answer:b***");
    EXPECT_EQ(back.takeStartingWith("Correct!"), "Correct! You won $4.");
    EXPECT_FALSE(bob->takeUntil("UPDATE_WINNER=alice +$4.00").empty());
    // Time passing now changes nothing: the place is hers again.
    harness.advanceClock(std::chrono::seconds(5));
    back.sync();
    ASSERT_TRUE(waitUntil([&] { return back.synced(); }));
    EXPECT_FALSE(back.closed());
    EXPECT_EQ(harness.balance("alice"), Money::fromUnits(1018000));
    EXPECT_EQ(harness.storage().logRecords(harness.accountId("alice")).size(), 1u);
    expectBooksHold();
}

TEST_F(GraceTest, AnAnswerGivenBeforeTheDropStands)
{
    question();
    alice->send("answer:b***");
    EXPECT_EQ(alice->takeStartingWith("Correct!"), "Correct! You won $4.");
    dropAlice();
    Client back(harness.port());
    ASSERT_EQ(back.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
    back.join(kCheapRoom);
    // A second answer is not judged again.
    back.send("answer:a***");
    ASSERT_TRUE(harness.server().finishPhase(kCheapRoom));
    EXPECT_FALSE(back.takeUntil("Clear!!!").empty());
    EXPECT_EQ(harness.balance("alice"), Money::fromUnits(1018000));
    EXPECT_EQ(harness.storage().logRecords(harness.accountId("alice")).size(), 1u);
    expectBooksHold();
}

struct ReturnCase {
    const char* name;
    bool questionOpen;
    bool oldConnectionOpen; // frozen rather than dropped: the login closes it
};

void PrintTo(const ReturnCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReturningJoin : public GraceTest, public testing::WithParamInterface<ReturnCase> {};

// The returning client asks to join the room it is in: nothing moves, it keeps its buy-in and
// goes on to win the question, whether the place was kept for a dropped connection or taken
// from one still open, in the buy-in phase or under the question.
TEST_P(ReturningJoin, OfItsOwnRoomKeepsThePlace)
{
    const ReturnCase& c = GetParam();
    if (c.questionOpen)
        question();
    const Money before = harness.balance("alice");
    EXPECT_EQ(before, Money::fromUnits(978000));
    if (c.oldConnectionOpen)
        bob->drain();
    else
        dropAlice();

    Client back(harness.port());
    ASSERT_EQ(back.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
    if (c.oldConnectionOpen) {
        EXPECT_EQ(alice->takeStartingWith("ALREADY_LOGGED_IN"), "ALREADY_LOGGED_IN");
        EXPECT_TRUE(alice->waitClosed());
    }
    back.send("CURRENT_QUESTION?***");
    const auto state = back.join(kCheapRoom);
    EXPECT_TRUE(has(state, "COMPETITOR=alice"));
    EXPECT_FALSE(has(state, "WATCHER=alice"));
    EXPECT_EQ(harness.balance("alice"), before) << "no refund and no second fee";
    const auto stakes = harness.storage().openStakes();
    EXPECT_TRUE(std::any_of(stakes.begin(), stakes.end(), [&](const server::Stake& stake) {
        return stake.accountId == harness.accountId("alice");
    }));
    back.sync();
    ASSERT_TRUE(waitUntil([&] { return back.synced(); }));
    for (const auto& m : bob->drain())
        EXPECT_FALSE(m.starts_with("USER_DELETE") || m.starts_with("WATCHER") ||
                     m.starts_with("COMPETITOR"))
            << "the room heard of a leave or a join: " << m;

    if (!c.questionOpen) {
        ASSERT_TRUE(harness.server().finishPhase(kCheapRoom));
        ASSERT_FALSE(back.takeThroughPrefix("CURRENT_QUESTION").empty());
    }
    back.send("answer:b***");
    EXPECT_EQ(back.takeStartingWith("Correct!"), "Correct! You won $4.");
    EXPECT_EQ(harness.balance("alice"), before + Money::fromDollars(4));
    EXPECT_EQ(harness.storage().logRecords(harness.accountId("alice")).size(), 1u);
    expectBooksHold();
}

INSTANTIATE_TEST_SUITE_P(
    Takeovers, ReturningJoin,
    testing::Values(ReturnCase{"DroppedInTheBuyIn", false, false},
                    ReturnCase{"DroppedUnderTheQuestion", true, false},
                    ReturnCase{"FrozenInTheBuyIn", false, true},
                    ReturnCase{"FrozenUnderTheQuestion", true, true}),
    [](const testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });

struct LateCase {
    const char* what;
    bool questionOpen;
    Money balance; // alice's once the grace period is over
    std::size_t records;
};

TEST_F(GraceTest, APlayerNotBackInTimeLeavesAsWithoutIt)
{
    const LateCase cases[] = {
        {"during the buy-in: refunded", false, Money::fromDollars(100), 0},
        {"during the question: lost", true, Money::fromUnits(978000), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!alice)
            alice = enter("alice");
        if (c.questionOpen)
            question();
        dropAlice();
        EXPECT_TRUE(bob->drain().empty());
        harness.advanceClock(std::chrono::seconds(1));
        EXPECT_FALSE(bob->takeUntil("USER_DELETE=alice").empty());
        ASSERT_TRUE(waitUntil([&] { return harness.balance("alice") == c.balance; }));
        EXPECT_EQ(harness.storage().logRecords(harness.accountId("alice")).size(), c.records);
        // Coming back later is a login like any other: a watcher with nothing at stake.
        Client later(harness.port());
        ASSERT_EQ(later.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
        const auto state = later.join(kCheapRoom);
        EXPECT_TRUE(has(state, "WATCHER=alice"));
        EXPECT_FALSE(has(state, "COMPETITOR=alice"));
        expectBooksHold();
        later.send("JOIN_ROOM:$0.00/$0.00***");
        later.drain();
        if (c.questionOpen)
            break;
        // The next case needs bob competing again, in a fresh buy-in phase.
        ASSERT_TRUE(harness.server().finishPhase(kCheapRoom)); // bob alone: refunded
        ASSERT_TRUE(harness.server().finishPhase(kCheapRoom));
        bob->send("OPT_IN***");
        ASSERT_FALSE(bob->takeUntil("COMPETITOR=bob").empty());
    }
    // bob's buy-in for the open question is all that is staked.
    const auto stakes = harness.storage().openStakes();
    ASSERT_EQ(stakes.size(), 1u);
    EXPECT_EQ(stakes[0].accountId, harness.accountId("bob"));
}

TEST_F(GraceTest, AWatcherWhoDropsLeavesAtOnce)
{
    harness.addAccount("carol", "carol-pw", Money{});
    auto carol = std::make_unique<Client>(harness.port());
    ASSERT_EQ(carol->login("carol", "carol-pw"), "LOGIN_SUCCESSFUL");
    carol->join(kCheapRoom);
    carol.reset();
    EXPECT_FALSE(bob->takeUntil("USER_DELETE=carol").empty());
    ASSERT_TRUE(waitUntil([&] { return harness.server().connectionCount() == 2; }));
}

// With its timers off the server moves only when it is told to: a phase far shorter than the
// test ends only with finishPhase(), says no "Time:" by itself, and a kept place whose time is
// up is given up only by sweep().
TEST(TimersOffTest, NothingEndsUntilTheServerIsTold)
{
    Harness::Options o;
    o.timers = false;
    o.buyIn = o.answer = o.tick = std::chrono::milliseconds(20);
    o.dropGrace = std::chrono::milliseconds(400);
    Harness harness(o);
    harness.freezeClock();
    harness.addAccount("alice", "alice-pw", Money::fromDollars(100));
    harness.addAccount("bob", "bob-pw", Money::fromDollars(100));
    auto bob = enterAndBuyIn(harness, "bob");
    auto alice = enterAndBuyIn(harness, "alice");

    // Many buy-in phases and ticks long.
    EXPECT_TRUE(bob->takeThroughPrefix("CURRENT_QUESTION", 300).empty()) << "the phase ended";
    EXPECT_TRUE(bob->takeThroughPrefix("Time:", 1).empty()) << "a tick went out";
    ASSERT_TRUE(harness.server().finishPhase(kCheapRoom));
    ASSERT_FALSE(bob->takeThroughPrefix("CURRENT_QUESTION").empty());

    // alice drops during the question: her place is kept, and stays kept past its time
    // until the sweep.
    bob->drain();
    alice.reset();
    ASSERT_TRUE(waitUntil([&] { return harness.server().connectionCount() == 1; }));
    harness.advanceClock(std::chrono::seconds(5));
    EXPECT_TRUE(bob->takeThroughPrefix("USER_DELETE=alice", 300).empty())
        << "the kept place was given up without a sweep";
    harness.server().sweep();
    EXPECT_FALSE(bob->takeUntil("USER_DELETE=alice").empty());
    ASSERT_TRUE(waitUntil([&] { return harness.balance("alice") == Money::fromUnits(978000); }));
    EXPECT_EQ(harness.fatalError(), "");
}

// A message as the client frames it: without its terminator.
std::string framed(std::string message)
{
    message.resize(message.size() - net::kTerminator.size());
    return message;
}

bool isVerdict(const std::string& m)
{
    return m.starts_with("Correct") || m.starts_with("WRONG_ANSWER:") ||
           m.starts_with("NO_PRIZES_LEFT:");
}

struct VerdictCase {
    const char* name;
    bool bobWinsFirst; // the room's one prize is gone before alice answers
    char given;        // alice's letter; the bank's right one is B
    bool oldConnectionOpen;
    std::string verdict;
    Money balance; // alice's once judged
};

void PrintTo(const VerdictCase& c, std::ostream* os)
{
    *os << c.name;
}

class VerdictOnReturn : public GraceTest, public testing::WithParamInterface<VerdictCase> {};

// The answer was judged and its verdict went to a connection whose client is gone (dropped, or
// still open on this side). The login back is told the room first, then that verdict once; a
// second answer changes nothing, and the room hears nothing more. Each later login back to the
// same place is told once as well.
TEST_P(VerdictOnReturn, ComesOnceAfterTheRoom)
{
    const VerdictCase& c = GetParam();
    question();
    if (c.bobWinsFirst) {
        bob->send("answer:b***");
        ASSERT_EQ(bob->takeStartingWith("Correct"), "Correct! You won $4.");
    }
    alice->send(std::string("answer:") + c.given + "***");
    ASSERT_FALSE(alice->takeUntil(c.verdict).empty()) << "the verdict reached the old connection";
    if (c.oldConnectionOpen)
        bob->drain();
    else
        dropAlice();

    auto back = std::make_unique<Client>(harness.port());
    ASSERT_EQ(back->login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
    if (c.oldConnectionOpen) {
        EXPECT_EQ(alice->takeStartingWith("ALREADY_LOGGED_IN"), "ALREADY_LOGGED_IN");
    }
    const auto state = back->join(kCheapRoom);
    ASSERT_FALSE(state.empty());
    EXPECT_TRUE(has(state, "COMPETITOR=alice"));
    EXPECT_TRUE(std::none_of(state.begin(), state.end(), isVerdict)) << "the room comes first";
    EXPECT_EQ(back->drain(), Client::Messages{c.verdict}) << "right after the room's time, once";

    back->send("answer:b***");
    EXPECT_TRUE(back->drain().empty()) << "a second answer is not judged";
    EXPECT_TRUE(harness.logged("what=answer_again"));
    EXPECT_EQ(harness.balance("alice"), c.balance);
    for (const auto& m : bob->drain())
        EXPECT_EQ(m.find("alice"), std::string::npos) << "the room heard of alice again: " << m;

    // Dropped again and back again under the same question: told again, once.
    const std::size_t holds = harness.loggedCount("event=hold ");
    back.reset();
    ASSERT_TRUE(waitUntil([&] { return harness.loggedCount("event=hold ") == holds + 1; }));
    Client again(harness.port());
    ASSERT_EQ(again.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
    again.join(kCheapRoom);
    EXPECT_EQ(again.drain(), Client::Messages{c.verdict});

    ASSERT_TRUE(harness.server().finishPhase(kCheapRoom));
    EXPECT_FALSE(again.takeUntil("Clear!!!").empty());
    EXPECT_EQ(harness.balance("alice"), c.balance);
    EXPECT_EQ(harness.storage().logRecords(harness.accountId("alice")).size(), 1u);
    expectBooksHold();
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, VerdictOnReturn,
    testing::Values(
        VerdictCase{"WonDropped", false, 'b', false, "Correct! You won $4.", Money::fromUnits(1018000)},
        VerdictCase{"WrongDropped", false, 'c', false,
                    framed(net::serverMessage(net::Tag::WrongAnswer, net::wrongAnswerText('B'))),
                    Money::fromUnits(978000)},
        VerdictCase{"NoPrizeLeftDropped", true, 'b', false,
                    framed(net::serverMessage(net::Tag::NoPrizesLeft, net::kNoPrizeLeftText)),
                    Money::fromUnits(978000)},
        VerdictCase{"WonFrozen", false, 'b', true, "Correct! You won $4.", Money::fromUnits(1018000)},
        VerdictCase{"WrongFrozen", false, 'a', true,
                    framed(net::serverMessage(net::Tag::WrongAnswer, net::wrongAnswerText('B'))),
                    Money::fromUnits(978000)}),
    [](const testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

// Back within the grace period but after the question has ended: a watcher with its result
// booked, told nothing of a question no longer shown.
TEST_F(GraceTest, AVerdictIsNotToldAfterItsQuestion)
{
    question();
    alice->send("answer:b***");
    ASSERT_FALSE(alice->takeUntil("Correct! You won $4.").empty());
    dropAlice();
    ASSERT_TRUE(harness.server().finishPhase(kCheapRoom));
    EXPECT_FALSE(bob->takeUntil("Clear!!!").empty());

    Client back(harness.port());
    ASSERT_EQ(back.login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
    const auto state = back.join(kCheapRoom);
    EXPECT_TRUE(has(state, "WATCHER=alice"));
    EXPECT_TRUE(has(state, "Clear!!!"));
    EXPECT_TRUE(has(state, "CURRENT_BALANCE=101.8"));
    const auto after = back.drain();
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), isVerdict)) << testing::PrintToString(after);
    EXPECT_TRUE(std::none_of(state.begin(), state.end(), isVerdict));
    EXPECT_EQ(harness.balance("alice"), Money::fromUnits(1018000));
    expectBooksHold();
}

} // namespace
