// Rewinding an idle server, as the fuzzer does between inputs: whatever an input left (a kept
// place, a room that has dealt questions) must not reach the next, or a finding would replay
// only after the inputs that came before it.

#include "harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using common::Money;
using server_tests::Client;
using server_tests::Harness;
using server_tests::kFreeRoom;
using server_tests::waitUntil;

// Both log in, join the free room and buy in; the question they are dealt.
std::string playOneQuestion(Harness& harness, std::unique_ptr<Client>& alice,
                            std::unique_ptr<Client>& bob)
{
    alice = std::make_unique<Client>(harness.port());
    bob = std::make_unique<Client>(harness.port());
    for (Client* c : {alice.get(), bob.get()}) {
        const std::string name = c == alice.get() ? "alice" : "bob";
        EXPECT_EQ(c->login(name, name + "-pw"), "LOGIN_SUCCESSFUL");
        EXPECT_FALSE(c->join(kFreeRoom).empty());
        c->send("OPT_IN***");
        EXPECT_FALSE(c->takeStartingWith("COMPETITOR=" + name).empty());
    }
    EXPECT_TRUE(harness.server().finishPhase(kFreeRoom));
    return alice->takeStartingWith("CURRENT_QUESTION=");
}

TEST(RewindTest, DropsKeptPlacesAndDealsTheQuestionsFromTheStartAgain)
{
    Harness::Options options;
    options.dropGrace = std::chrono::hours(1);
    Harness harness(options);
    harness.addAccount("alice", "alice-pw", Money::fromDollars(10));
    harness.addAccount("bob", "bob-pw", Money::fromDollars(10));

    std::unique_ptr<Client> alice, bob;
    const std::string first = playOneQuestion(harness, alice, bob);
    ASSERT_FALSE(first.empty());
    // Gone in the middle of a question: their places are kept for the hour.
    alice.reset();
    bob.reset();
    ASSERT_TRUE(waitUntil([&] { return harness.server().connectionCount() == 0; }));
    EXPECT_TRUE(harness.server().finishPhase(kFreeRoom)) << "the room went on with their places";

    // A worker counts its check done a moment after the login's answer: until then the server
    // is not idle.
    ASSERT_TRUE(waitUntil([&] { return harness.server().passwordChecksInFlight() == 0; }));
    ASSERT_TRUE(harness.server().rewind());
    EXPECT_FALSE(harness.server().finishPhase(kFreeRoom)) << "the room did not go to sleep";
    // Back, they start afresh rather than take their kept places over, and they are dealt
    // what a new server deals first.
    EXPECT_EQ(playOneQuestion(harness, alice, bob), first);
    EXPECT_TRUE(harness.fatalError().empty()) << harness.fatalError();
}

} // namespace
