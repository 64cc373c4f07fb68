#pragma once

#include "server/storage/storage.h"
#include "support/databases.h"

#include "common/money.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace server_tests {

// The books on a fresh database of each kind, without a server: accounts are made and
// funded directly, and a test checks at the end that no money was made or lost.
class StorageFixture : public testing::TestWithParam<testing_support::StorageKind> {
protected:
    void SetUp() override
    {
        QUIZMINT_SKIP_WITHOUT(GetParam());
        address = testing_support::freshDatabase(GetParam(), dir);
        storage = std::make_unique<server::Storage>(address);
    }

    // A new account with `deposit` booked to it, in one transaction of its own.
    static std::int64_t addAccount(server::Storage& s, const std::string& name,
                                   common::Money deposit)
    {
        server::Storage::Transaction t(s);
        EXPECT_TRUE(s.createAccount({"First", "Last", name + "@example.com", name, "hash"}));
        const std::int64_t id = s.accountByName(name)->id;
        if (deposit.units() > 0)
            s.deposit(id, deposit, "test");
        t.commit();
        return id;
    }
    std::int64_t addAccount(const std::string& name, common::Money deposit)
    {
        return addAccount(*storage, name, deposit);
    }

    static void expectBooksBalance(server::Storage& s)
    {
        const auto t = s.totals();
        EXPECT_TRUE(t.balanced()) << "balances " << t.balances << " held " << t.held << " house "
                                  << t.houseTake << " deposits " << t.deposits << " paid "
                                  << t.withdrawalsPaid;
    }
    void expectBooksBalance() { expectBooksBalance(*storage); }

    QTemporaryDir dir;
    QString address;
    std::unique_ptr<server::Storage> storage;
};

} // namespace server_tests
