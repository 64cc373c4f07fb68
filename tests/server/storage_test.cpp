/*
 * Tests Storage, the money and account database, against each kind of database in kStorageKinds,
 * with further tests for an old SQLite file and for a PostgreSQL server that goes away. A test
 * works on the fixture's `storage` in turns, begin to commit or rollback, and then checks
 * balances, stakes and totals, mostly closing with expectBooksBalance. Races run through
 * concurrently(), where the threads share nothing but the database and the test's counters. Many
 * amounts follow from one sum: $10 less a fee of $2.20 is $7.80, and a prize of $4 makes it
 * $11.80.
 */
#include "storagefixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using common::Money;
using server::Storage;
using server::StorageError;
using testing_support::StorageKind;

Money dollars(double d)
{
    return Money::fromUnits(static_cast<std::int64_t>(d * 10000 + (d < 0 ? -0.5 : 0.5)));
}

// The part of a record that the caller supplies. Fee and balances are left alone, since
// settleStake fills them in from the stake it closes.
net::LogRecord lossRecord()
{
    net::LogRecord r;
    r.time = "12:00:00";
    r.date = "01/02/2025";
    r.question = "Q?";
    r.rightAnswer = 'B';
    r.won = false;
    return r;
}

class StorageTest : public server_tests::StorageFixture {
protected:
    // Runs `work` on `threads` threads at once, each with a connection of its own, as
    // several server processes sharing one database would.
    void concurrently(int threads, const std::function<void(Storage&, int)>& work)
    {
        // Connections are opened before the latch, so the threads race in `work` itself and not in
        // connecting.
        std::latch start(threads);
        std::vector<std::thread> pool;
        std::atomic<int> failures{0};
        std::string firstFailure;
        std::mutex failureLock;
        for (int i = 0; i < threads; ++i) {
            // `i` is captured by value because the loop changes it while the threads run; the rest
            // is shared by reference and outlives them, as they are joined below.
            pool.emplace_back([&, i] {
                try {
                    Storage mine(address);
                    start.arrive_and_wait();
                    work(mine, i);
                } catch (const std::exception& e) {
                    // An exception leaving a thread would end the whole program, so it is caught
                    // here and reported after the joins. Only the first message is kept. It also
                    // means that `work` must catch any refusal it expects.
                    std::lock_guard lock(failureLock);
                    if (failures++ == 0)
                        firstFailure = e.what();
                }
            });
        }
        for (auto& t : pool)
            t.join();
        EXPECT_EQ(failures.load(), 0) << firstFailure;
    }

    // A request of the open turn that pays the prize and then fails: none of it may stay.
    void settleAndTakeBack(std::int64_t accountId)
    {
        Storage::Savepoint failing(*storage);
        net::LogRecord r = lossRecord();
        storage->settleStake(accountId, dollars(4), r);
        // Undoes only what came after the savepoint. The turn around it stays open, and the caller
        // still has to commit it.
        failing.rollback();
    }
};

TEST_P(StorageTest, ANewDatabaseIsAtTheLatestSchemaAndReopeningKeepsEverything)
{
    EXPECT_EQ(storage->schemaVersion(), Storage::latestSchemaVersion());
    const auto id = addAccount(*storage, "alice", dollars(12.5));
    // Closes the first connection, so that what is read below comes from the database and not from
    // anything the old object still held.
    storage.reset();

    Storage again(address);
    EXPECT_EQ(again.schemaVersion(), Storage::latestSchemaVersion());
    ASSERT_TRUE(again.accountByName("ALICE"));
    EXPECT_EQ(again.accountByName("alice")->id, id);
    EXPECT_EQ(again.balance(id), dollars(12.5));
    expectBooksBalance(again);
}

TEST_P(StorageTest, ProcessesStartingTogetherOnANewDatabaseAllFindItBuilt)
{
    // A second database beside the fixture's, which is already built by now and would leave
    // nothing to race for.
    const QString fresh = testing_support::freshDatabase(GetParam(), dir, QStringLiteral("new.db"));
    constexpr int kProcesses = 4;
    std::latch start(kProcesses);
    std::vector<std::string> errors(kProcesses);
    // Each thread writes only its own slot, so no lock is needed; -1 stays where the open failed.
    std::vector<int> versions(kProcesses, -1);
    std::vector<std::thread> pool;
    for (int i = 0; i < kProcesses; ++i) {
        pool.emplace_back([&, i] {
            // Here the wait comes before the constructor, unlike in concurrently(), because
            // building the schema is the very thing raced for.
            start.arrive_and_wait();
            try {
                Storage s(fresh);
                versions[i] = s.schemaVersion();
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        });
    }
    for (auto& t : pool)
        t.join();
    for (int i = 0; i < kProcesses; ++i) {
        EXPECT_EQ(errors[i], "");
        EXPECT_EQ(versions[i], Storage::latestSchemaVersion());
    }
    Storage after(fresh);
    EXPECT_EQ(after.totals().houseTake, Money{});
}

TEST_P(StorageTest, ADatabaseOfANewerProgramIsRefusedWithAReasonAndNoPassword)
{
    storage.reset();
    // One version above the latest is enough to make the database look as if a newer program had
    // been at work on it.
    testing_support::execute(address,
                             QStringLiteral("INSERT INTO schema_version (version, applied_at)"
                                            " VALUES (%1, 'later')")
                                 .arg(Storage::latestSchemaVersion() + 1));
    try {
        Storage newer(address);
        ADD_FAILURE() << "opened a database of a newer schema";
    } catch (const StorageError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("newer than this program"), std::string::npos) << what;
        const auto a = std::get<server::StorageAddress>(server::StorageAddress::parse(address));
        // Only an address with a password can be checked: an empty string is found in any text, so
        // the search would fail the test for nothing.
        if (!a.password.isEmpty()) {
            EXPECT_EQ(what.find(a.password.toStdString()), std::string::npos) << what;
        }
    }
}

TEST_P(StorageTest, ABuyInIsChargedOnceSettledOnceAndBooked)
{
    const auto id = addAccount(*storage, "bob", dollars(10));
    const Money fee = dollars(2.2);

    storage->begin();
    ASSERT_TRUE(storage->openStake(id, "$2.20/$4.00", fee));
    // One stake per account: a second buy-in changes nothing.
    EXPECT_FALSE(storage->openStake(id, "$2.20/$4.00", fee));
    storage->commit();
    EXPECT_EQ(storage->balance(id), dollars(7.8));
    ASSERT_TRUE(storage->stake(id));
    // The stake remembers the balance from before the fee, and the log record gets it from there
    // at settlement.
    EXPECT_EQ(storage->stake(id)->balanceBefore, dollars(10));
    EXPECT_EQ(storage->totals().houseTake, fee);

    storage->begin();
    net::LogRecord record = lossRecord();
    record.won = true;
    record.prize = dollars(4);
    // Besides returning the new balance, this fills in `record`, which is checked after the
    // commit. $7.80 and the prize of $4 give $11.80.
    EXPECT_EQ(storage->settleStake(id, dollars(4), record), dollars(11.8));
    storage->commit();
    EXPECT_EQ(record.fee, fee);
    EXPECT_EQ(record.balanceBefore, dollars(10));
    EXPECT_EQ(record.balanceAfter, dollars(11.8));
    EXPECT_FALSE(storage->stake(id));
    // The house took the fee of $2.20 and paid the prize of $4, so its take may go below zero:
    // 2.20 - 4 = -1.80.
    EXPECT_EQ(storage->totals().houseTake, dollars(-1.8));

    // Short of the fee: nothing charged, nothing staked.
    storage->begin();
    EXPECT_FALSE(storage->openStake(id, "$55.00/$100.00", dollars(55)));
    storage->commit();
    EXPECT_EQ(storage->balance(id), dollars(11.8));
    EXPECT_FALSE(storage->stake(id));

    // A refund gives back exactly the fee, and a stake settled or refunded is gone.
    storage->begin();
    ASSERT_TRUE(storage->openStake(id, "$5.50/$10.00", dollars(5.5)));
    EXPECT_EQ(storage->refundStake(id), dollars(11.8));
    // The fee brings $11.80 down to $6.30 and the refund brings it back. A second refund finds no
    // stake and throws, where paying again would make money from nothing.
    EXPECT_THROW(storage->refundStake(id), StorageError);
    storage->rollback();
    EXPECT_EQ(storage->balance(id), dollars(11.8));

    const auto log = storage->logRecords(id);
    // One record, for the settled stake: neither the refused buy-in nor the turn rolled back left
    // one.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].balanceAfter, dollars(11.8));
    EXPECT_EQ(log[0].prize, dollars(4));
    EXPECT_TRUE(log[0].won);
    expectBooksBalance(*storage);
}

TEST_P(StorageTest, ARolledBackTurnLeavesNoTrace)
{
    const auto id = addAccount(*storage, "carol", dollars(10));
    storage->begin();
    ASSERT_TRUE(storage->openStake(id, "$2.20/$4.00", dollars(2.2)));
    // A deposit follows the buy-in so that the rollback has two kinds of change to undo, on top of
    // the house's share.
    storage->deposit(id, dollars(1), "test");
    storage->rollback();
    EXPECT_EQ(storage->balance(id), dollars(10));
    EXPECT_FALSE(storage->stake(id));
    EXPECT_EQ(storage->totals().houseTake, Money{});
    expectBooksBalance(*storage);
}

TEST_P(StorageTest, ARequestTakenBackTakesBackTheHousesShareToo)
{
    const auto id = addAccount(*storage, "hank", dollars(10));
    storage->begin();
    ASSERT_TRUE(storage->openStake(id, "$2.20/$4.00", dollars(2.2)));
    settleAndTakeBack(id);
    storage->commit();
    EXPECT_EQ(storage->balance(id), dollars(7.8));
    ASSERT_TRUE(storage->stake(id));
    // The fee had brought the house to $2.20 and the settlement would have moved it to -$1.80.
    // With the savepoint rolled back it must stand at $2.20 again and the stake must still be
    // open, or the player could neither win nor be refunded.
    EXPECT_EQ(storage->totals().houseTake, dollars(2.2));
    expectBooksBalance(*storage);
}

// The fuzzer's way of putting the database back between inputs. Within the outer transaction
// turns commit and roll back and a request's savepoint nests in a turn, as without it; taking
// the outer one back leaves the database as it was before it.
TEST_P(StorageTest, AnOuterTransactionHoldsTurnsAndTakesThemAllBack)
{
    const auto id = addAccount(*storage, "ida", dollars(10));
    storage->beginOuter();
    {
        SCOPED_TRACE("a turn with a request taken back, committed");
        storage->begin();
        ASSERT_TRUE(storage->openStake(id, "$2.20/$4.00", dollars(2.2)));
        settleAndTakeBack(id);
        storage->commit();
        // Commits inside the outer transaction are visible to this connection at once, though they
        // can still be taken back.
        EXPECT_EQ(storage->balance(id), dollars(7.8));
        EXPECT_TRUE(storage->stake(id));
        EXPECT_EQ(storage->totals().houseTake, dollars(2.2));
    }
    {
        SCOPED_TRACE("a turn rolled back");
        storage->begin();
        storage->deposit(id, dollars(1), "test");
        storage->rollback();
        EXPECT_EQ(storage->balance(id), dollars(7.8));
    }
    std::int64_t other = 0;
    {
        SCOPED_TRACE("a transaction that makes an account");
        Storage::Transaction t(*storage);
        ASSERT_TRUE(storage->createAccount({"Jo", "Doe", "jo@example.com", "jo", "hash"}));
        other = storage->accountByName("jo")->id;
        storage->deposit(other, dollars(5), "test");
        t.commit();
    }
    // The outer transaction does not count as an open turn, so code that asks whether a turn is
    // open gets the same answer with and without it.
    EXPECT_FALSE(storage->inTransaction());
    expectBooksBalance(*storage);

    storage->rollBackOuter();
    EXPECT_EQ(storage->balance(id), dollars(10));
    EXPECT_FALSE(storage->stake(id));
    EXPECT_FALSE(storage->accountByName("jo"));
    EXPECT_EQ(storage->totals().houseTake, Money{});
    // Only the $10 from before beginOuter is left; the $5 paid in for "jo" went together with the
    // account.
    EXPECT_EQ(storage->totals().deposits, dollars(10));
    expectBooksBalance(*storage);
    if (GetParam() == StorageKind::SQLite) {
        // Row ids too (PostgreSQL's sequences never go back): an input replays alike.
        storage->beginOuter();
        // "jo" is made anew and must get the id it had the first time.
        EXPECT_EQ(addAccount(*storage, "jo", dollars(5)), other);
        storage->rollBackOuter();
    }

    // Out of order, refused with nothing changed; after it the storage commits for good.
    storage->begin();
    // An outer transaction cannot start within a turn, and the one below cannot be taken back
    // because none is open.
    EXPECT_THROW(storage->beginOuter(), StorageError);
    storage->rollback();
    EXPECT_THROW(storage->rollBackOuter(), StorageError);
    const auto kept = addAccount(*storage, "kim", dollars(1));
    // Reopening tells a real commit from one still held by an outer transaction, which would be
    // lost with its connection.
    storage.reset();
    Storage reopened(address);
    EXPECT_EQ(reopened.balance(kept), dollars(1));
    EXPECT_EQ(reopened.balance(id), dollars(10));
}

TEST_P(StorageTest, NamesAreUniqueIgnoringCaseAndTextsKeepTheClientsCodePage)
{
    storage->begin();
    // "Zoë" and "€" in Windows-1252, as the client sends them.
    EXPECT_TRUE(storage->createAccount({"Zo\xEB", "\x80uro", "z@example.com", "Zoe", "h"}));
    // Differs from the first name only in case. A taken name is answered with false and not an
    // exception, so the turn can go on to its commit.
    EXPECT_FALSE(storage->createAccount({"x", "y", "z@example.com", "zOE", "h"}));
    storage->commit();
    const auto zoe = storage->accountByName("zoe");
    ASSERT_TRUE(zoe);
    EXPECT_EQ(zoe->name, "Zoe");

    // A NUL from a client can neither fail the statement nor be stored as a terminator.
    server::Withdrawal w;
    w.accountId = zoe->id;
    // The length is given because a string built from a bare literal would end at the NUL. The
    // literal is split because "\02" would be read as one octal escape and not as a NUL and a
    // digit.
    w.amountText = std::string("1\0"
                               "2",
                               3);
    w.method = "Pay\x80Pal";
    w.status = "rejected";
    w.reason = "bad amount";
    storage->addWithdrawal(w);
    const auto stored = storage->withdrawals(zoe->id);
    ASSERT_EQ(stored.size(), 1u);
    // The NUL is stored as "?", while the byte 0x80 comes back unchanged. No amount was set, and
    // none is read back.
    EXPECT_EQ(stored[0].amountText, "1?2");
    EXPECT_EQ(stored[0].method, "Pay\x80Pal");
    EXPECT_FALSE(stored[0].amount);
}

TEST_P(StorageTest, ABalanceCoveringSevenBuyInsPaysForExactlySevenWhoeverRaces)
{
    const Money fee = dollars(2.2);
    // Seven fees of 22000 units are 154000. Four threads with five tries each make 20 attempts, so
    // 13 must be refused.
    const auto id = addAccount(*storage, "shared", Money::fromUnits(fee.units() * 7));
    std::atomic<int> bought{0};
    concurrently(4, [&](Storage& s, int) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            s.begin();
            if (s.openStake(id, "$2.20/$4.00", fee)) {
                net::LogRecord r = lossRecord();
                // Settled at once with no prize, since an account can hold only one stake: left
                // open, it would have later tries refused for the stake and not for the balance.
                s.settleStake(id, Money{}, r);
                ++bought;
            }
            s.commit();
        }
    });
    EXPECT_EQ(bought.load(), 7);
    EXPECT_EQ(storage->balance(id), Money{});
    EXPECT_EQ(storage->totals().houseTake, Money::fromUnits(fee.units() * 7));
    // Each buy-in saw the balance the one before it left: no two read the same.
    std::set<std::int64_t> before;
    for (const auto& r : storage->logRecords(id)) {
        EXPECT_EQ(r.balanceAfter, r.balanceBefore - fee);
        before.insert(r.balanceBefore.units());
    }
    // The balances before each buy-in run 154000, 132000 and so on down to 22000. Two buy-ins that
    // read the same balance would leave fewer than seven values in the set.
    EXPECT_EQ(before.size(), 7u);
    expectBooksBalance(*storage);
}

TEST_P(StorageTest, OneStakeRacedForByTwoIsRefundedOnce)
{
    const auto id = addAccount(*storage, "dave", dollars(10));
    storage->begin();
    ASSERT_TRUE(storage->openStake(id, "$2.20/$4.00", dollars(2.2)));
    storage->commit();
    std::atomic<int> refunded{0};
    std::atomic<int> refused{0};
    concurrently(2, [&](Storage& s, int) {
        s.begin();
        // The one that comes second finds the stake gone and throws. That is expected here, so it
        // is caught before concurrently() would count it as a failure. The winner counts itself
        // only once its commit has gone through.
        try {
            s.refundStake(id);
            s.commit();
            ++refunded;
        } catch (const StorageError&) {
            s.rollback();
            ++refused;
        }
    });
    EXPECT_EQ(refunded.load(), 1);
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(storage->balance(id), dollars(10));
    expectBooksBalance(*storage);
}

// A node taking over a room gives back the stakes its dead owner left open; one the owner
// settled in its last commit is no failure, and two nodes at once give a stake back once.
TEST_P(StorageTest, AStakeClosedElsewhereIsPassedOverByARefundIfOpen)
{
    const auto id = addAccount(*storage, "dora", dollars(10));
    storage->begin();
    // With no stake open the answer is empty and nothing is thrown, so the turn can carry on, here
    // with a buy-in.
    EXPECT_EQ(storage->refundStakeIfOpen(id), std::nullopt);
    ASSERT_TRUE(storage->openStake(id, "$2.20/$4.00", dollars(2.2)));
    net::LogRecord record = lossRecord();
    storage->settleStake(id, dollars(4), record);
    EXPECT_EQ(storage->refundStakeIfOpen(id), std::nullopt);
    storage->commit();
    EXPECT_EQ(storage->balance(id), dollars(11.8));

    storage->begin();
    ASSERT_TRUE(storage->openStake(id, "$2.20/$4.00", dollars(2.2)));
    storage->commit();
    std::atomic<int> refunded{0};
    // The second buy-in left $9.60. One thread gets the stake and sees $11.80; the other gets an
    // empty answer and commits a turn that changed nothing.
    concurrently(2, [&](Storage& s, int) {
        s.begin();
        const auto balance = s.refundStakeIfOpen(id);
        s.commit();
        if (balance) {
            EXPECT_EQ(*balance, dollars(11.8));
            ++refunded;
        }
    });
    EXPECT_EQ(refunded.load(), 1);
    EXPECT_EQ(storage->balance(id), dollars(11.8));
    EXPECT_FALSE(storage->stake(id));
    expectBooksBalance(*storage);
}

TEST_P(StorageTest, AWithdrawalPaidByTwoOperatorsAtOnceIsPaidOnce)
{
    const auto id = addAccount(*storage, "erin", dollars(10));
    server::Withdrawal w;
    w.accountId = id;
    w.amountText = "6";
    w.amount = dollars(6);
    w.method = "PayPal";
    w.status = "pending";
    w.reason = "";
    storage->addWithdrawal(w);
    const auto wid = storage->withdrawals(id).at(0).id;
    std::atomic<int> paid{0};
    // Three threads try the same payment. It must leave $10 - $6 = $4, and the losers must get
    // false, since an exception would fail the test.
    concurrently(3, [&](Storage& s, int) {
        s.begin();
        if (s.payWithdrawal(wid)) {
            ++paid;
            s.commit();
        } else {
            s.rollback();
        }
    });
    EXPECT_EQ(paid.load(), 1);
    EXPECT_EQ(storage->balance(id), dollars(4));
    EXPECT_EQ(storage->withdrawals(id).at(0).status, "paid");
    expectBooksBalance(*storage);
}

TEST_P(StorageTest, OneNameCreatedByManyAtOnceIsOneAccount)
{
    std::atomic<int> created{0};
    concurrently(4, [&](Storage& s, int i) {
        s.begin();
        // Even and odd threads spell the name differently, so the database must compare names
        // without case even when they arrive together. The losers get false.
        if (s.createAccount({"F", "L", "f@example.com", i % 2 ? "Frank" : "frank", "h"}))
            ++created;
        s.commit();
    });
    EXPECT_EQ(created.load(), 1);
    EXPECT_TRUE(storage->accountByName("FRANK"));
}

TEST_P(StorageTest, ManyWritersKeepTheBooksExact)
{
    // Each writer plays its own accounts, as the owner of a room does, while an operator
    // credits and pays out across all of them.
    constexpr int kWriters = 3;
    // Writers 0 to 2 own four accounts in a row, writer 1 for instance those at 4 to 7. The extra
    // thread, numbered kWriters, is the operator and picks from all twelve.
    constexpr int kAccounts = 4;
    std::vector<std::int64_t> ids;
    for (int i = 0; i < kWriters * kAccounts; ++i)
        ids.push_back(addAccount(*storage, 'p' + std::to_string(i), dollars(20)));
    concurrently(kWriters + 1, [&](Storage& s, int writer) {
        // A fixed seed per writer gives the same choices on each run, though the threads still
        // interleave freely. The unsigned arithmetic wraps by rule, and the shift drops the low
        // bits, which repeat quickly in a generator of this kind.
        std::uint32_t seed = 7u + static_cast<std::uint32_t>(writer);
        const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
        for (int round = 0; round < 25; ++round) {
            s.begin();
            if (writer == kWriters) {
                const auto id = ids[next() % ids.size()];
                s.deposit(id, dollars(1), "credit");
            } else {
                for (int a = 0; a < kAccounts; ++a) {
                    const auto id = ids[writer * kAccounts + a];
                    // False once the balance no longer covers the fee: nine losses in a row take
                    // $19.80 of the $20.
                    if (!s.openStake(id, "$2.20/$4.00", dollars(2.2)))
                        continue;
                    if (next() % 5 == 0) {
                        // Whichever branch is taken, the stake is closed within the turn that
                        // opened it. That is why no stake may be open at the end.
                        s.refundStake(id);
                    } else {
                        net::LogRecord r = lossRecord();
                        const bool won = next() % 2 == 0;
                        r.won = won;
                        r.prize = dollars(4);
                        s.settleStake(id, won ? dollars(4) : Money{}, r);
                    }
                }
            }
            s.commit();
        }
    });
    expectBooksBalance(*storage);
    EXPECT_TRUE(storage->openStakes().empty());
    const auto t = storage->totals();
    // Opening balances are booked as deposits too: 12 accounts at $20 and 25 credits of $1 make
    // $265. Fees, prizes and refunds move money about but must not change this sum.
    EXPECT_EQ(t.deposits, Money::fromUnits(dollars(20).units() * kWriters * kAccounts +
                                           dollars(1).units() * 25));
}

INSTANTIATE_TEST_SUITE_P(Storages, StorageTest, testing::ValuesIn(testing_support::kStorageKinds),
                         testing_support::storageKindName);

// A file written before the schema carried versions: the same tables, no schema_version.
TEST(StorageMigration, AnUnversionedSQLiteFileIsAdoptedWithItsData)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.db"));
    // The figures already balance: 70000 with the account and 5000 with the house make the 75000
    // deposited. The sum checked after opening therefore shows whether the upgrade lost or added
    // money.
    const char* old[] = {
        "CREATE TABLE accounts (id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
        " name_key TEXT NOT NULL UNIQUE, first_name TEXT NOT NULL, last_name TEXT NOT NULL,"
        " email TEXT NOT NULL, password_hash TEXT NOT NULL,"
        " balance INTEGER NOT NULL DEFAULT 0 CHECK (balance >= 0), created_at TEXT NOT NULL)",
        "CREATE TABLE deposits (id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL"
        " REFERENCES accounts(id), amount INTEGER NOT NULL CHECK (amount > 0),"
        " source TEXT NOT NULL, created_at TEXT NOT NULL)",
        "CREATE TABLE house (id INTEGER PRIMARY KEY CHECK (id = 1), take INTEGER NOT NULL)",
        "INSERT INTO house (id, take) VALUES (1, 5000)",
        "INSERT INTO accounts VALUES (1, 'old', 'old', 'O', 'L', 'o@x', 'h', 70000, 'then')",
        "INSERT INTO deposits VALUES (1, 1, 75000, 'credit', 'then')",
    };
    for (const char* sql : old)
        testing_support::execute(path, QString::fromLatin1(sql));

    // Opening is what brings the file up to date; no separate step is called.
    Storage storage(path);
    EXPECT_EQ(storage.schemaVersion(), Storage::latestSchemaVersion());
    ASSERT_TRUE(storage.accountByName("old"));
    EXPECT_EQ(storage.balance(1), Money::fromUnits(70000));
    const auto t = storage.totals();
    EXPECT_EQ(t.houseTake, Money::fromUnits(5000));
    EXPECT_EQ(t.balances + t.held + t.houseTake, t.deposits);
    // The tables the old file lacked are there and work.
    EXPECT_TRUE(storage.withdrawals(1).empty());
    EXPECT_TRUE(storage.openStakes().empty());
}

// PostgreSQL alone can go away under a running server.
class PostgreSQLOutageTest : public testing::Test {
protected:
    void SetUp() override
    {
        QUIZMINT_SKIP_WITHOUT(StorageKind::PostgreSQL);
        address = testing_support::freshDatabase(StorageKind::PostgreSQL, dir);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when `address` is still empty. Otherwise it
        // lets connections in again, even if the test stopped early.
        if (!address.isEmpty())
            testing_support::allowConnections(address);
    }
    QTemporaryDir dir;
    QString address;
};

TEST_F(PostgreSQLOutageTest, ATurnCutOffBeforeItsCommitLeavesNothingAndTheNextOpenSeesIt)
{
    std::int64_t id = 0;
    {
        Storage s(address);
        s.begin();
        s.createAccount({"F", "L", "g@example.com", "gina", "h"});
        id = s.accountByName("gina")->id;
        s.deposit(id, dollars(10), "test");
        s.commit();

        s.begin();
        ASSERT_TRUE(s.openStake(id, "$2.20/$4.00", dollars(2.2)));
        // Ends the open connection in the middle of a turn and keeps new ones out until
        // allowConnections, so both the commit and the next open can be seen to fail.
        testing_support::cutConnections(address, true);
        EXPECT_THROW(s.commit(), StorageError);
        // Gone is gone: every later call fails at once instead of guessing.
        EXPECT_THROW(s.balance(id), StorageError);
    }
    try {
        Storage refused(address);
        ADD_FAILURE() << "opened a database that refuses connections";
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot open the database postgresql://"),
                  std::string::npos)
            << e.what();
    }
    testing_support::allowConnections(address);
    Storage back(address);
    // The first turn was committed before the cut and stays. The buy-in was not, so the full $10
    // is back and no stake is open.
    EXPECT_EQ(back.balance(id), dollars(10));
    EXPECT_FALSE(back.stake(id));
    const auto t = back.totals();
    EXPECT_EQ(t.balances + t.held + t.houseTake, t.deposits);
}

TEST_F(PostgreSQLOutageTest, AWrongPasswordIsRefusedWithoutShowingIt)
{
    auto a = std::get<server::StorageAddress>(server::StorageAddress::parse(address));
    // The password is changed in the parsed address, so user, host and database stay right and
    // only the login can fail.
    a.password = QStringLiteral("not-the-Password-42");
    try {
        Storage s(a);
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const StorageError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find("not-the-Password-42"), std::string::npos) << what;
        // PostgreSQL's own reason must still come through: leaving out the password must not cost
        // the operator the explanation.
        EXPECT_NE(what.find("password authentication failed"), std::string::npos) << what;
    }
}

} // namespace
