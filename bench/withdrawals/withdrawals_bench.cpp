// What money set aside for withdrawals costs the server and the operator, on both storages:
// - a request held (the player's WITHDRAW) and then rejected by the operator, each in its own
//   transaction as they run;
// - the look for balances the operator changed, which every server makes once a second, when
//   there is no news;
// - a balance read together with the last notice, as every CURRENT_BALANCE now reads it,
//   beside the plain balance read it replaced.

#include "server/admin.h"
#include "server/storage/storage.h"
#include "support/databases.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using common::Money;
using server::Storage;
using testing_support::StorageKind;

struct Books {
    QTemporaryDir dir;
    std::unique_ptr<Storage> storage;
    std::int64_t account = 0;

    explicit Books(StorageKind kind)
    {
        storage = std::make_unique<Storage>(testing_support::freshDatabase(kind, dir));
        Storage::Transaction t(*storage);
        storage->createAccount({"F", "L", "x@example.com", "payer", "h"});
        account = storage->accountByName("payer")->id;
        storage->deposit(account, Money::fromDollars(1000000), "bench");
        t.commit();
        // A history of notices, as a server that has run a while finds it.
        for (int i = 0; i < 200; ++i)
            server::creditAccount(*storage, "payer", "1");
    }
};

bool skipped(benchmark::State& st, StorageKind kind)
{
    if (testing_support::storageAvailable(kind))
        return false;
    st.SkipWithError("QUIZMINT_TEST_POSTGRES is not set");
    return true;
}

void BM_HoldAndReject(benchmark::State& st, StorageKind kind)
{
    if (skipped(st, kind))
        return;
    Books books(kind);
    for (auto _ : st) {
        server::Withdrawal w;
        w.accountId = books.account;
        w.amountText = "25";
        w.amount = Money::fromDollars(25);
        w.method = "PayPal";
        {
            Storage::Transaction t(*books.storage);
            benchmark::DoNotOptimize(books.storage->holdWithdrawal(w));
            t.commit();
        }
        server::rejectWithdrawal(*books.storage, w.id);
    }
}

void BM_NoticePollWithNoNews(benchmark::State& st, StorageKind kind)
{
    if (skipped(st, kind))
        return;
    Books books(kind);
    const std::int64_t last = books.storage->lastBalanceNotice();
    for (auto _ : st)
        benchmark::DoNotOptimize(books.storage->balanceNoticesAfter(last));
}

void BM_BalanceRead(benchmark::State& st, StorageKind kind, bool withNotice)
{
    if (skipped(st, kind))
        return;
    Books books(kind);
    for (auto _ : st) {
        if (withNotice)
            benchmark::DoNotOptimize(books.storage->balanceWithLastNotice(books.account));
        else
            benchmark::DoNotOptimize(books.storage->balance(books.account));
    }
}

BENCHMARK_CAPTURE(BM_HoldAndReject, SQLite, StorageKind::SQLite);
BENCHMARK_CAPTURE(BM_HoldAndReject, PostgreSQL, StorageKind::PostgreSQL);
BENCHMARK_CAPTURE(BM_NoticePollWithNoNews, SQLite, StorageKind::SQLite);
BENCHMARK_CAPTURE(BM_NoticePollWithNoNews, PostgreSQL, StorageKind::PostgreSQL);
BENCHMARK_CAPTURE(BM_BalanceRead, SQLite_plain, StorageKind::SQLite, false);
BENCHMARK_CAPTURE(BM_BalanceRead, SQLite_withNotice, StorageKind::SQLite, true);
BENCHMARK_CAPTURE(BM_BalanceRead, PostgreSQL_plain, StorageKind::PostgreSQL, false);
BENCHMARK_CAPTURE(BM_BalanceRead, PostgreSQL_withNotice, StorageKind::PostgreSQL, true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
