#include "harness.h"

#include "server/admin.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using common::Money;
using server_tests::Client;
using server_tests::Harness;

constexpr std::string_view kRooms[] = {"$2.20/$4.00", "$5.50/$10.00", "$0.00/$0.00"};

struct Player {
    std::string name;
    std::unique_ptr<Client> client;
    Money deposited;
    Money paidOut;
};

// Many players, many questions, buy-ins, answers, room changes, dropped connections,
// deposits, withdrawals and pay-outs in a seeded random order. Money is never made or lost:
// the accounts and the house together hold what came in minus what was paid out, and every
// account's balance is explained by its deposits, pay-outs and transaction log.
class ConservationTest : public testing::TestWithParam<testing_support::StorageKind> {
protected:
    void SetUp() override
    {
        QUIZMINT_SKIP_WITHOUT(GetParam());
        Harness::Options options;
        options.storage = GetParam();
        harness = std::make_unique<Harness>(options);
    }

    void connect(Player& p)
    {
        p.client = std::make_unique<Client>(harness->port());
        ASSERT_EQ(p.client->login(p.name, "pw"), "LOGIN_SUCCESSFUL");
        p.client->join(kRooms[random() % 3]);
    }

    // Every request sent so far has been handled and every message it caused has arrived.
    void settle()
    {
        for (int round = 0; round < 2; ++round) {
            for (auto& p : players)
                if (p.client)
                    p.client->sync();
            ASSERT_TRUE(server_tests::waitUntil([&] {
                for (auto& p : players)
                    if (p.client && !p.client->synced())
                        return false;
                return true;
            }));
        }
        for (auto& p : players) {
            if (p.client) {
                // Nobody here breaks a limit: a closed connection is a fault.
                EXPECT_FALSE(p.client->closed()) << p.name;
                p.client->takeAll();
            }
        }
    }

    void finishAllPhases()
    {
        for (const auto room : kRooms)
            harness->server().finishPhase(room);
    }

    void expectBooksBalance()
    {
        const auto t = harness->storage().totals();
        EXPECT_EQ(t.balances + t.held + t.houseTake, t.deposits - t.withdrawalsPaid);
        EXPECT_TRUE(t.balanced());
    }

    std::uint32_t random() { return rng(); }

    std::mt19937 rng{20240611};
    std::unique_ptr<Harness> harness;
    std::vector<Player> players;
};

TEST_P(ConservationTest, MoneyIsNeverMadeOrLost)
{
    server::Storage operatorDb(harness->database());
    for (int i = 0; i < 12; ++i) {
        Player p;
        p.name = "player" + std::to_string(i);
        p.deposited = Money::fromUnits(static_cast<std::int64_t>(random() % 600) * 1000);
        harness->addAccount(p.name, "pw", p.deposited);
        players.push_back(std::move(p));
    }
    for (auto& p : players)
        connect(p);
    settle();

    for (int cycle = 0; cycle < 40; ++cycle) {
        // A question cycle takes a second on the server's clock, whatever it takes here:
        // the players stay within the message rate.
        harness->advanceClock(std::chrono::seconds(1));
        // The operator books between questions, while no buy-in is open.
        Player& lucky = players[random() % players.size()];
        if (random() % 3 == 0) {
            const Money amount = Money::fromUnits((1 + random() % 500) * 100);
            server::creditAccount(operatorDb, lucky.name, common::printAmount(amount));
            lucky.deposited = lucky.deposited + amount;
        }
        // Pending requests hold their money: each one can be paid, or rejected to give it back.
        for (const auto& w : operatorDb.withdrawals(harness->accountId(lucky.name))) {
            if (w.status != "pending")
                continue;
            const auto r = random() % 3;
            if (r == 0) {
                server::payOutWithdrawal(operatorDb, w.id);
                lucky.paidOut = lucky.paidOut + *w.amount;
            } else if (r == 1) {
                server::rejectWithdrawal(operatorDb, w.id);
            }
        }

        // Buy-in phase.
        for (auto& p : players) {
            if (!p.client) {
                connect(p);
                continue;
            }
            const auto r = random() % 100;
            if (r < 60) {
                p.client->send("OPT_IN***");
            } else if (r < 66) {
                p.client->send("JOIN_ROOM:" + std::string(kRooms[random() % 3]) + "***");
            } else if (r < 70) {
                p.client.reset();
            } else if (r < 76) {
                const int cents = static_cast<int>(random() % 1500);
                p.client->send("WITHDRAW:" + std::to_string(cents / 100) + "." +
                               std::to_string(cents % 100) + ";METHOD=PayPal***");
            }
        }
        settle();
        finishAllPhases();
        settle();

        // Answer phase.
        for (auto& p : players) {
            if (!p.client)
                continue;
            const auto r = random() % 100;
            if (r < 55) {
                p.client->send(std::string("answer:") + static_cast<char>('a' + random() % 4) +
                               "***");
            } else if (r < 60) {
                p.client.reset();
            } else if (r < 63) {
                p.client->send("OPT_IN***"); // too late
            }
        }
        settle();
        finishAllPhases();
        settle();
        expectBooksBalance();
    }

    // Everyone leaves; nothing may stay staked.
    for (auto& p : players)
        p.client.reset();
    ASSERT_TRUE(server_tests::waitUntil([&] { return harness->server().connectionCount() == 0; }));
    // The last drops settle in the turn after the connections go.
    EXPECT_TRUE(server_tests::waitUntil([&] { return harness->storage().openStakes().empty(); }));
    expectBooksBalance();

    // Every change of a balance is in its log: a question's fee and prize, a withdrawal's
    // amount set aside (its fee) and given back (a negative fee). What was held, paid or not,
    // has left the balance; what is held still is exactly the pending requests'.
    int questionsPlayed = 0;
    Money paidOut;
    Money heldByRequests;
    int withdrawalsDecided = 0;
    for (const auto& p : players) {
        SCOPED_TRACE(p.name);
        const auto id = harness->accountId(p.name);
        Money explained = p.deposited;
        for (const auto& r : harness->storage().logRecords(id)) {
            const Money won = r.won ? r.prize : Money{};
            EXPECT_EQ(r.balanceAfter, r.balanceBefore - r.fee + won);
            explained = explained - r.fee + won;
            if (r.question.rfind("Withdrawal request ", 0) != 0)
                ++questionsPlayed;
        }
        EXPECT_EQ(harness->balance(p.name), explained);
        EXPECT_GE(harness->balance(p.name), Money{});
        for (const auto& w : harness->storage().withdrawals(id)) {
            if (w.status == "pending") {
                EXPECT_EQ(w.held, *w.amount);
                heldByRequests = heldByRequests + w.held;
            } else if (w.status == "paid" || w.reason == "rejected by the operator") {
                ++withdrawalsDecided;
            }
        }
        paidOut = paidOut + p.paidOut;
    }
    const auto totals = harness->storage().totals();
    EXPECT_EQ(totals.withdrawalsPaid, paidOut);
    EXPECT_EQ(totals.held, heldByRequests);
    EXPECT_GT(withdrawalsDecided, 3);
    // The run is not idle: questions were played and the house kept something.
    EXPECT_GT(questionsPlayed, 60);
    EXPECT_GT(harness->storage().totals().houseTake, Money{});
    EXPECT_EQ(harness->fatalError(), "");
}

INSTANTIATE_TEST_SUITE_P(Storages, ConservationTest,
                         testing::ValuesIn(testing_support::kStorageKinds),
                         testing_support::storageKindName);

} // namespace
