#pragma once

#include "net/transactionlog.h"

#include "common/money.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

class StorageError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Account {
    std::int64_t id = 0;
    std::string name;
    std::string passwordHash;
    common::Money balance;
};

struct NewAccount {
    std::string firstName;
    std::string lastName;
    std::string email;
    std::string userName;
    std::string passwordHash;
};

struct Withdrawal {
    std::int64_t id = 0;
    std::int64_t accountId = 0;
    std::string amountText;
    std::optional<common::Money> amount;
    std::string method;
    std::string status; // "pending", "rejected" or "paid"
    std::string reason;
};

// A buy-in that has been charged and not yet settled by a log record or a refund.
struct Stake {
    std::int64_t accountId = 0;
    std::string room;
    common::Money fee;
    common::Money balanceBefore;
};

// Money as the books see it: what came in, what went out, and where it is now.
struct Totals {
    common::Money balances;
    common::Money houseTake;
    common::Money deposits;
    common::Money withdrawalsPaid;
};

// All persistent state behind one small class: accounts, deposits, withdrawals, open stakes,
// transaction logs and the house's take. Plain SQL with bound parameters only; the SQLite
// specifics (WAL, synchronous, busy timeout) are confined to open(), so another Qt driver
// can take its place. Multi-step changes run inside begin()/commit(): a balance and the
// record that explains it are always written together.
class Storage final {
public:
    // Opens or creates the database file. Throws StorageError.
    explicit Storage(const QString& path);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    std::optional<Account> accountByName(std::string_view name);
    std::optional<common::Money> balance(std::int64_t accountId);
    // False when the name is taken, letter case ignored.
    bool createAccount(const NewAccount& account);
    void deposit(std::int64_t accountId, common::Money amount, std::string_view source);

    // Charges the fee and opens a stake; false (nothing changed) when the balance is short.
    bool openStake(std::int64_t accountId, std::string_view room, common::Money fee);
    std::optional<Stake> stake(std::int64_t accountId);
    // Gives the fee back and closes the stake. Returns the new balance.
    common::Money refundStake(std::int64_t accountId);
    // Credits the prize (zero for a loss), writes the log record and closes the stake.
    // `record` gets the fee, the balances and the prize filled in. Returns the new balance.
    common::Money settleStake(std::int64_t accountId, common::Money prize, net::LogRecord& record);
    std::vector<Stake> openStakes();

    std::vector<net::LogRecord> logRecords(std::int64_t accountId);

    void addWithdrawal(const Withdrawal& withdrawal);
    std::vector<Withdrawal> withdrawals(std::int64_t accountId);
    // Books a pending withdrawal as paid out: the balance goes down by its amount. False when
    // it is not pending or the balance no longer covers it.
    bool payWithdrawal(std::int64_t withdrawalId);

    Totals totals();

private:
    QSqlQuery& prepared(const char* sql);
    void exec(QSqlQuery& query);
    void execOnce(const QString& sql);
    void addToBalance(std::int64_t accountId, common::Money delta);
    void addToHouse(common::Money delta);

    QString m_connection;
    QSqlDatabase m_db;
    std::vector<std::pair<const char*, std::unique_ptr<QSqlQuery>>> m_statements;
    bool m_inTransaction = false;
};

} // namespace server
