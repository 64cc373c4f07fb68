#include "harness.h"
#include "storagefixture.h"

#include "server/admin.h"
#include "server/storage/storage.h"
#include "support/databases.h"

#include "net/transactionlog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

namespace {

using common::Money;
using server::AdminError;
using server::Storage;
using server::Withdrawal;
using testing_support::StorageKind;

Money dollars(std::int64_t d)
{
    return Money::fromDollars(d);
}

class WithdrawalTest : public server_tests::StorageFixture {
protected:
    // A request as the server makes it from a player's message: the id, or 0 when refused.
    std::int64_t request(std::int64_t accountId, Money amount, const std::string& method = "PayPal")
    {
        Withdrawal w;
        w.accountId = accountId;
        w.amountText = common::printAmount(amount);
        w.amount = amount;
        w.method = method;
        Storage::Transaction t(*storage);
        const auto left = storage->holdWithdrawal(w);
        t.commit();
        return left ? w.id : 0;
    }

    Money balance(std::int64_t accountId) { return storage->balance(accountId).value(); }
};

TEST_P(WithdrawalTest, ARequestHoldsItsAmountUntilItIsPaidOrGivenBack)
{
    const auto id = addAccount("ann", dollars(100));
    const auto first = request(id, dollars(30));
    ASSERT_NE(first, 0);
    EXPECT_EQ(balance(id), dollars(70));
    const auto second = request(id, dollars(70), "Bank Wire Transfer");
    ASSERT_NE(second, 0);
    EXPECT_EQ(balance(id), Money{});
    // Nothing left to ask for: refused, and nothing changes.
    EXPECT_EQ(request(id, Money::fromUnits(1)), 0);
    EXPECT_EQ(storage->withdrawals(id).size(), 2u);
    EXPECT_EQ(storage->totals().held, dollars(100));
    expectBooksBalance();

    // Paid: the held money leaves the books; the balance stays.
    const Withdrawal paid = server::payOutWithdrawal(*storage, first);
    EXPECT_EQ(paid.amount, dollars(30));
    EXPECT_EQ(balance(id), Money{});
    EXPECT_EQ(storage->totals().withdrawalsPaid, dollars(30));
    EXPECT_EQ(storage->totals().held, dollars(70));
    expectBooksBalance();

    // Rejected: the held money comes back.
    const Withdrawal rejected = server::rejectWithdrawal(*storage, second);
    EXPECT_EQ(rejected.held, dollars(70));
    EXPECT_EQ(balance(id), dollars(70));
    EXPECT_EQ(storage->totals().held, Money{});
    expectBooksBalance();

    const auto stored = storage->withdrawals(id);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].status, "paid");
    EXPECT_EQ(stored[1].status, "rejected");
    EXPECT_EQ(stored[1].reason, "rejected by the operator");

    // The log tells the whole story, each record read as the records window reads it.
    const auto log = storage->logRecords(id);
    ASSERT_EQ(log.size(), 4u);
    const struct {
        Money before, fee, after;
        std::string text;
    } expected[] = {
        {dollars(100), dollars(30), dollars(70),
         net::withdrawalHeldText(first, dollars(30), "PayPal")},
        {dollars(70), dollars(70), Money{},
         net::withdrawalHeldText(second, dollars(70), "Bank Wire Transfer")},
        {Money{}, Money{}, Money{}, net::withdrawalPaidText(first, dollars(30), "PayPal")},
        {Money{}, dollars(-70), dollars(70), net::withdrawalReturnedText(second, dollars(70))},
    };
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].balanceBefore, expected[i].before);
        EXPECT_EQ(log[i].fee, expected[i].fee);
        EXPECT_EQ(log[i].balanceAfter, expected[i].after);
        EXPECT_EQ(log[i].question, expected[i].text);
        EXPECT_FALSE(log[i].won);
        EXPECT_EQ(log[i].time.size(), 8u);
        EXPECT_EQ(log[i].date.size(), 10u);
        // Nothing in it that the client would take for a tag.
        EXPECT_EQ(net::findLogHazard(log[i].question), "");
    }
    EXPECT_NE(net::formatLogRecord(log[3]).find("QAMOUNT:$-70;;;BALBEFORE:$0;;;BALAFTER:$70;;;"),
              std::string::npos);
}

TEST_P(WithdrawalTest, ADecidedRequestCannotBeDecidedAgain)
{
    const auto id = addAccount("bea", dollars(50));
    const auto paid = request(id, dollars(10));
    const auto rejected = request(id, dollars(15));
    server::payOutWithdrawal(*storage, paid);
    server::rejectWithdrawal(*storage, rejected);
    const Money after = balance(id);
    const auto totals = storage->totals();
    struct Case {
        std::int64_t id;
        bool pay;
        std::string says;
    };
    const Case cases[] = {
        {paid, true, "withdrawal " + std::to_string(paid) + " is paid already"},
        {paid, false, "withdrawal " + std::to_string(paid) + " is paid already"},
        {rejected, true, "withdrawal " + std::to_string(rejected) + " is rejected already"},
        {rejected, false, "withdrawal " + std::to_string(rejected) + " is rejected already"},
        {rejected + 100, true, "there is no withdrawal " + std::to_string(rejected + 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        try {
            c.pay ? server::payOutWithdrawal(*storage, c.id)
                  : server::rejectWithdrawal(*storage, c.id);
            ADD_FAILURE() << "decided twice";
        } catch (const AdminError& e) {
            EXPECT_EQ(e.what(), c.says);
        }
        EXPECT_EQ(balance(id), after);
        const auto now = storage->totals();
        EXPECT_EQ(now.withdrawalsPaid, totals.withdrawalsPaid);
        EXPECT_EQ(now.held, totals.held);
    }
    EXPECT_EQ(storage->logRecords(id).size(), 4u);
    expectBooksBalance();
}

// Operators in several processes deciding the same requests at once: each request gets
// exactly one decision, and the money follows it.
TEST_P(WithdrawalTest, OperatorsDecidingAtOnceDecideEachRequestOnce)
{
    const auto id = addAccount("cat", dollars(100));
    std::vector<std::int64_t> requests;
    for (int i = 0; i < 5; ++i)
        requests.push_back(request(id, dollars(10)));
    constexpr int kOperators = 4;
    std::latch start(kOperators);
    std::atomic<int> paid{0};
    std::atomic<int> rejected{0};
    std::atomic<int> refused{0};
    std::mutex failureLock;
    std::string failure;
    std::vector<std::thread> operators;
    for (int i = 0; i < kOperators; ++i) {
        operators.emplace_back([&, i] {
            try {
                Storage mine(address);
                start.arrive_and_wait();
                for (const auto w : requests) {
                    try {
                        if (i % 2 == 0) {
                            server::payOutWithdrawal(mine, w);
                            ++paid;
                        } else {
                            server::rejectWithdrawal(mine, w);
                            ++rejected;
                        }
                    } catch (const AdminError&) {
                        ++refused;
                    }
                }
            } catch (const std::exception& e) {
                std::lock_guard lock(failureLock);
                failure = e.what();
            }
        });
    }
    for (auto& t : operators)
        t.join();
    ASSERT_EQ(failure, "");
    EXPECT_EQ(paid + rejected, 5);
    EXPECT_EQ(refused.load(), 5 * (kOperators - 1));
    EXPECT_EQ(balance(id), dollars(50) + Money::fromUnits(dollars(10).units() * rejected));
    EXPECT_EQ(storage->totals().withdrawalsPaid, Money::fromUnits(dollars(10).units() * paid));
    EXPECT_EQ(storage->totals().held, Money{});
    for (const auto& w : storage->withdrawals(id))
        EXPECT_NE(w.status, "pending");
    // One record per request for its hold and one for its decision.
    EXPECT_EQ(storage->logRecords(id).size(), 10u);
    expectBooksBalance();
}

// A player who spends and withdraws the same money at once, from two processes: the balance
// pays for one of them only.
TEST_P(WithdrawalTest, TheSameMoneyCannotBeBoughtInWithAndWithdrawn)
{
    const auto id = addAccount("dan", dollars(10));
    std::latch start(2);
    std::atomic<int> done{0};
    std::thread buyer([&] {
        Storage mine(address);
        start.arrive_and_wait();
        Storage::Transaction t(mine);
        if (mine.openStake(id, "$11.00/$20.00", dollars(10)))
            ++done;
        t.commit();
    });
    std::thread withdrawer([&] {
        Storage mine(address);
        start.arrive_and_wait();
        Withdrawal w;
        w.accountId = id;
        w.amount = dollars(10);
        w.amountText = "10";
        w.method = "PayPal";
        Storage::Transaction t(mine);
        if (mine.holdWithdrawal(w))
            ++done;
        t.commit();
    });
    buyer.join();
    withdrawer.join();
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(balance(id), Money{});
    expectBooksBalance();
}

// A database of the program before withdrawals held their money, with pending requests of
// every kind: each is held if the balance still covers it (oldest first), else it stays
// pending with nothing set aside and a reason the operator reads in the list. No money is
// made or lost, and the operator can still decide every one.
TEST_P(WithdrawalTest, PendingRequestsOfAnOlderDatabaseAreHeldWhereCovered)
{
    storage.reset();
    const QString old = testing_support::freshDatabase(GetParam(), dir, QStringLiteral("old.db"));
    std::int64_t ann = 0, bob = 0, cid = 0;
    {
        Storage before(old, 4);
        ASSERT_EQ(before.schemaVersion(), 4);
        Storage::Transaction t(before);
        for (const auto& [name, deposit] :
             {std::pair{"ann", 100}, std::pair{"bob", 10}, std::pair{"cid", 5}}) {
            before.createAccount({"F", "L", "x@example.com", name, "h"});
            before.deposit(before.accountByName(name)->id, dollars(deposit), "test");
        }
        ann = before.accountByName("ann")->id;
        bob = before.accountByName("bob")->id;
        cid = before.accountByName("cid")->id;
        t.commit();
    }
    struct Older {
        std::int64_t account;
        const char* amount; // units, or NULL
        const char* status;
    };
    const Older older[] = {
        {ann, "300000", "pending"}, // 30 of 100: held, 70 left
        {bob, "150000", "pending"}, // 15 of 10: not covered
        {ann, "500000", "pending"}, // 50 of 70: held, 20 left
        {ann, "400000", "pending"}, // 40 of 20: not covered
        {bob, "50000", "pending"},  // 5 of 10: held, 5 left
        {ann, "100000", "pending"}, // 10 of 20: held, 10 left
        {cid, "NULL", "pending"},   // no amount at all (made by hand)
        {ann, "990000", "rejected"},
    };
    for (const auto& o : older)
        testing_support::execute(
            old, QStringLiteral("INSERT INTO withdrawals (account_id, amount_text, amount, method,"
                                " status, reason, created_at) VALUES (%1, 'x', %2, 'PayPal', '%3',"
                                " '', 'then')")
                     .arg(o.account)
                     .arg(QString::fromLatin1(o.amount), QString::fromLatin1(o.status)));

    Storage s(old);
    EXPECT_EQ(s.schemaVersion(), Storage::latestSchemaVersion());
    EXPECT_EQ(s.balance(ann), dollars(10));
    EXPECT_EQ(s.balance(bob), dollars(5));
    EXPECT_EQ(s.balance(cid), dollars(5));
    const auto t = s.totals();
    EXPECT_EQ(t.held, dollars(95));
    EXPECT_TRUE(t.balanced());

    const auto pending = s.pendingWithdrawals();
    ASSERT_EQ(pending.size(), 7u);
    const Money held[] = {dollars(30), Money{},     dollars(50), Money{},
                          dollars(5),  dollars(10), Money{}};
    for (std::size_t i = 0; i < pending.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pending[i].held, held[i]);
        EXPECT_EQ(pending[i].reason.empty(), held[i] != Money{}) << pending[i].reason;
    }
    // Each hold is in the player's log as a new request's would be.
    const auto annLog = s.logRecords(ann);
    ASSERT_EQ(annLog.size(), 3u);
    EXPECT_EQ(annLog[0].balanceBefore, dollars(100));
    EXPECT_EQ(annLog[2].balanceAfter, dollars(10));
    EXPECT_EQ(annLog[2].question, net::withdrawalHeldText(pending[5].id, dollars(10), "PayPal"));

    // The list shows the operator which ones hold nothing.
    const auto lines = server::listPendingWithdrawals(s);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_NE(lines[2].find("bob"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("nothing is set aside"), std::string::npos) << lines[2];

    // One not held is paid from the balance if it covers it then, never beyond it.
    try {
        server::payOutWithdrawal(s, pending[3].id);
        ADD_FAILURE() << "paid 40 from a balance of 10";
    } catch (const AdminError& e) {
        EXPECT_NE(std::string(e.what()).find("does not cover it"), std::string::npos) << e.what();
    }
    server::rejectWithdrawal(s, pending[3].id); // nothing held: nothing goes back
    EXPECT_EQ(s.balance(ann), dollars(10));
    server::creditAccount(s, "bob", "10");
    server::payOutWithdrawal(s, pending[1].id);
    EXPECT_EQ(s.balance(bob), Money{});
    EXPECT_THROW(server::payOutWithdrawal(s, pending[6].id), AdminError);
    server::rejectWithdrawal(s, pending[6].id);
    EXPECT_TRUE(s.totals().balanced());
}

// Two demo servers starting on one database both find "alice" missing; the one whose insert
// loses must book nothing, or the winner's alice gets a second deposit out of nowhere.
TEST_P(WithdrawalTest, ADemoAccountCreatedMeanwhileGetsNoSecondDeposit)
{
    EXPECT_TRUE(server::createDemoAccount(*storage, "alice", "first-hash"));
    EXPECT_FALSE(server::createDemoAccount(*storage, "alice", "second-hash"));
    const auto alice = storage->accountByName("alice");
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->passwordHash, "first-hash");
    EXPECT_EQ(alice->balance, server::kDemoDeposit);
    // A player's account of that name, letter case aside, is left as it is too.
    const auto bob = addAccount("Bob", dollars(5));
    EXPECT_FALSE(server::createDemoAccount(*storage, "bob", "hash"));
    EXPECT_EQ(balance(bob), dollars(5));
    EXPECT_EQ(storage->totals().deposits, server::kDemoDeposit + dollars(5));
    expectBooksBalance();
}

INSTANTIATE_TEST_SUITE_P(Storages, WithdrawalTest,
                         testing::ValuesIn(testing_support::kStorageKinds),
                         testing_support::storageKindName);

// The server tells a logged-in player the balance that an operator's command changed from
// another process (here: another connection to the database).
class BalanceNoticeTest : public testing::TestWithParam<StorageKind> {
protected:
    void SetUp() override
    {
        QUIZMINT_SKIP_WITHOUT(GetParam());
        Harness::Options options;
        options.storage = GetParam();
        harness = std::make_unique<server_tests::Harness>(options);
    }
    using Harness = server_tests::Harness;
    std::unique_ptr<Harness> harness;
};

TEST_P(BalanceNoticeTest, APlayerLearnsTheBalanceTheOperatorChanged)
{
    harness->addAccount("alice", "pw", dollars(100));
    harness->addAccount("bob", "pw", dollars(100));
    server_tests::Client alice(harness->port());
    server_tests::Client bob(harness->port());
    ASSERT_EQ(alice.login("alice", "pw"), "LOGIN_SUCCESSFUL");
    ASSERT_EQ(bob.login("bob", "pw"), "LOGIN_SUCCESSFUL");
    alice.send("WITHDRAW:40;METHOD=PayPal***WITHDRAW:25;METHOD=PayPal***");
    EXPECT_EQ(alice.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=60");
    EXPECT_EQ(alice.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=35");
    const auto requests = harness->storage().withdrawals(harness->accountId("alice"));
    ASSERT_EQ(requests.size(), 2u);

    Storage operatorDb(harness->database());
    // Paid from what was held: her balance does not change, nothing to tell.
    server::payOutWithdrawal(operatorDb, requests[0].id);
    server::rejectWithdrawal(operatorDb, requests[1].id);
    EXPECT_EQ(alice.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=60");
    server::creditAccount(operatorDb, "alice", "2.5");
    EXPECT_EQ(alice.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=62.5");
    // Only hers: bob heard nothing of it.
    bob.send("CURRENT_QUESTION?***");
    EXPECT_EQ(bob.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=100");
    for (const auto& m : bob.all())
        EXPECT_EQ(m.find("CURRENT_BALANCE=6"), std::string::npos) << m;
    // A notice for someone not logged in here is passed over; the next still arrives.
    harness->addAccount("carol", "pw", dollars(1));
    server::creditAccount(operatorDb, "carol", "1");
    server::creditAccount(operatorDb, "bob", "1");
    EXPECT_EQ(bob.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=101");
    EXPECT_EQ(harness->fatalError(), "");
}

// Credited just before she logs in: the balance her client asks for holds it, and the notice,
// which the server comes to only after that (it looks less often here), is no news to her.
TEST_P(BalanceNoticeTest, ANoticeTheBalanceToldAlreadyHeldIsNotRepeated)
{
    Harness::Options options;
    options.storage = GetParam();
    options.balanceNoticeInterval = std::chrono::milliseconds(400);
    harness = std::make_unique<server_tests::Harness>(options);
    harness->addAccount("bob", "pw", dollars(100));
    harness->addAccount("carol", "pw", dollars(2));
    server_tests::Client bob(harness->port());
    ASSERT_EQ(bob.login("bob", "pw"), "LOGIN_SUCCESSFUL");
    bob.send("CURRENT_QUESTION?***");
    EXPECT_EQ(bob.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=100");

    Storage operatorDb(harness->database());
    server::creditAccount(operatorDb, "carol", "1");
    server_tests::Client carol(harness->port());
    ASSERT_EQ(carol.login("carol", "pw"), "LOGIN_SUCCESSFUL");
    carol.send("CURRENT_QUESTION?***");
    EXPECT_EQ(carol.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=3");
    // Notices are passed on in order: once bob has his, carol's has been looked at.
    server::creditAccount(operatorDb, "bob", "1");
    EXPECT_EQ(bob.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=101");
    carol.sync();
    ASSERT_TRUE(server_tests::waitUntil([&] { return carol.synced(); }));
    EXPECT_EQ(std::count_if(carol.all().begin(), carol.all().end(),
                            [](const std::string& m) { return m.starts_with("CURRENT_BALANCE"); }),
              1)
        << testing::PrintToString(carol.all());
    EXPECT_EQ(harness->fatalError(), "");
}

INSTANTIATE_TEST_SUITE_P(Storages, BalanceNoticeTest,
                         testing::ValuesIn(testing_support::kStorageKinds),
                         testing_support::storageKindName);

} // namespace
