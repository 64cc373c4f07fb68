#pragma once

#include "net/transactionlog.h"
#include "server/storage/storageaddress.h"

#include "common/money.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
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
    // Set aside from the balance while pending: the whole amount, or nothing for a request
    // stored before requests held their money that the balance did not cover then (its
    // reason says so; paying it takes the amount from the balance as it is at that time).
    common::Money held;
    std::string accountName; // filled by pendingWithdrawals
    std::string createdAt;   // ISO 8601, UTC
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
    common::Money balances; // what players can spend
    common::Money held;     // set aside for pending withdrawals
    common::Money houseTake;
    common::Money deposits;
    common::Money withdrawalsPaid;

    // Money is neither made nor lost.
    bool balanced() const { return balances + held + houseTake == deposits - withdrawalsPaid; }
};

// All persistent state behind one small class: accounts, deposits, withdrawals, open stakes,
// transaction logs and the house's take, in SQLite or PostgreSQL with one schema. Plain SQL
// with bound parameters only; the few differences between the two (how a transaction takes
// its locks, identity columns) sit in one dialect table in storage.cpp. Multi-step changes
// run inside begin()/commit(): a balance and the record that explains it are always written
// together, and several server processes may share one database. Every money change is a
// single conditional UPDATE of the account row (which locks that row until the commit) or
// runs after a SELECT ... FOR UPDATE, so balances stay exact whoever writes beside us.
class Storage final {
public:
    // Opens or creates the database: a file path (SQLite) or a postgresql:// address, and
    // brings its schema up to date. Throws StorageError; its text never holds a password.
    explicit Storage(const QString& database);
    explicit Storage(const StorageAddress& address);
    // Brings the schema only up to `version`: a database as an older program left it, on
    // which the migrations after it can be tried.
    Storage(const QString& database, int version);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    StorageAddress::Kind kind() const { return m_kind; }
    // Where the data lives, fit for a log: never the password.
    const std::string& address() const { return m_display; }
    // The newest schema this program knows; an open database is always at it.
    static int latestSchemaVersion();
    int schemaVersion();

    // One unit of work: begun when made, rolled back when it goes out of scope uncommitted (an
    // exception on the way), so no path leaves half of a change behind.
    class Transaction final {
    public:
        explicit Transaction(Storage& storage);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Storage& m_storage;
        bool m_open = true;
    };

    // A part of the open transaction that can be taken back alone: one request's changes among
    // those of a whole turn. Rolled back when it goes out of scope unreleased.
    class Savepoint final {
    public:
        explicit Savepoint(Storage& storage);
        ~Savepoint();
        Savepoint(const Savepoint&) = delete;
        Savepoint& operator=(const Savepoint&) = delete;
        void release();
        void rollback();

    private:
        Storage& m_storage;
        common::Money m_houseDelta;
        bool m_open = true;
    };

    // Prefer Transaction; these are for a transaction that spans calls.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // Everything from here on inside one outer transaction, which rollBackOuter() takes back
    // whole: the fuzzer puts the database back this way between inputs, for far less than
    // writing every row again. Meanwhile begin(), commit() and rollback() (and Transaction)
    // open, release and take back a savepoint within it, and Savepoint nests in that. Not
    // while a transaction is open.
    void beginOuter();
    void rollBackOuter();

    std::optional<Account> accountByName(std::string_view name);
    std::optional<common::Money> balance(std::int64_t accountId);
    // False when the name is taken, letter case ignored.
    bool createAccount(const NewAccount& account);
    void deposit(std::int64_t accountId, common::Money amount, std::string_view source);

    // Failed logins for an account from one address (times in milliseconds of the wall
    // clock), for lockouts that outlive the process.
    int loginFailures(std::int64_t accountId, std::string_view address, std::int64_t sinceMs);
    // Also forgets this key's failures from before `forgetBeforeMs`.
    void addLoginFailure(std::int64_t accountId, std::string_view address, std::int64_t atMs,
                         std::int64_t forgetBeforeMs);
    void clearLoginFailures(std::int64_t accountId, std::string_view address);

    // Charges the fee and opens a stake; false (nothing changed) when the balance is short.
    bool openStake(std::int64_t accountId, std::string_view room, common::Money fee);
    std::optional<Stake> stake(std::int64_t accountId);
    // Gives the fee back and closes the stake. Returns the new balance.
    common::Money refundStake(std::int64_t accountId);
    // The same for a stake that another process may have closed first: nothing (and nothing
    // changed) when none is open.
    std::optional<common::Money> refundStakeIfOpen(std::int64_t accountId);
    // Credits the prize (zero for a loss), writes the log record and closes the stake.
    // `record` gets the fee, the balances and the prize filled in. Returns the new balance.
    common::Money settleStake(std::int64_t accountId, common::Money prize, net::LogRecord& record);
    std::vector<Stake> openStakes();

    std::vector<net::LogRecord> logRecords(std::int64_t accountId);

    // Stores a withdrawal as it is (a refused request; held money is not taken from the
    // balance here). Returns its id.
    std::int64_t addWithdrawal(const Withdrawal& withdrawal);
    // Stores a pending withdrawal of `withdrawal.amount` and sets that amount aside: taken
    // from the balance in the same statement that tests it, and a log record says so. Fills
    // in the id, status and held amount. Returns the balance left, or nothing (and nothing
    // changed) when the balance does not cover the amount.
    std::optional<common::Money> holdWithdrawal(Withdrawal& withdrawal);
    std::vector<Withdrawal> withdrawals(std::int64_t accountId);
    std::optional<Withdrawal> withdrawal(std::int64_t withdrawalId);
    // Every pending withdrawal, oldest first, with its account's name.
    std::vector<Withdrawal> pendingWithdrawals();
    // Books a pending withdrawal as paid out: its held money leaves the books (one not held
    // is taken from the balance, which must cover it), and a log record says so. Returns the
    // withdrawal as it was while pending, or nothing (and nothing changed) when it is not
    // pending or, not held, no longer covered by the balance. The status changes in a
    // conditional update: of two operators deciding one request at once, one wins.
    std::optional<Withdrawal> payWithdrawal(std::int64_t withdrawalId);
    // Refuses a pending withdrawal: its held money goes back to the balance and a log record
    // says so. Returns the withdrawal as it was while pending, or nothing when it is not
    // pending (nothing changed).
    std::optional<Withdrawal> rejectWithdrawal(std::int64_t withdrawalId, std::string_view reason);

    // Balances changed outside the server's own play (the operator's commands), in the order
    // they were committed, so that a running server can tell a logged-in player.
    void noteBalanceChange(std::int64_t accountId);
    struct BalanceNotice {
        std::int64_t sequence = 0;
        std::int64_t accountId = 0;
    };
    std::vector<BalanceNotice> balanceNoticesAfter(std::int64_t sequence);
    // The balance and the last notice committed when it was read, in one statement: the
    // notices after that one are news to whoever is told this balance.
    struct NoticedBalance {
        common::Money balance;
        std::int64_t lastNotice = 0;
    };
    std::optional<NoticedBalance> balanceWithLastNotice(std::int64_t accountId);
    std::int64_t lastBalanceNotice();

    Totals totals();

private:
    void open(const StorageAddress& address);
    void migrate();
    QSqlQuery& prepared(const char* sql);
    void exec(QSqlQuery& query);
    void execOnce(const QString& sql);
    // A prepared statement run with these values bound, its first row (if any) read by read;
    // the statement is finished before the row is returned, so it holds no open cursor.
    template <typename Read>
    auto oneRow(const char* sql, std::initializer_list<std::pair<const char*, QVariant>> values,
                Read&& read) -> std::optional<std::invoke_result_t<Read&, const QSqlQuery&>>;
    // Adds to the balance and returns the new one; throws when the account does not exist.
    common::Money addToBalance(std::int64_t accountId, common::Money delta);
    void addToHouse(common::Money delta);
    // Takes `amount` from the balance if it covers it; the balance left, or nothing.
    std::optional<common::Money> takeFromBalance(std::int64_t accountId, common::Money amount);
    void addLogRecord(std::int64_t accountId, const net::LogRecord& record);
    // A record of a change to the balance outside play, stamped now.
    void addMoneyRecord(std::int64_t accountId, common::Money before, common::Money after,
                        std::string text);
    // Older pending withdrawals set no money aside: each is held now if the balance covers it.
    void holdOlderWithdrawals();
    // A pending withdrawal claimed for a decision: its status set in a conditional update.
    std::optional<Withdrawal> decide(std::int64_t withdrawalId, const char* status,
                                     std::string_view reason);
    void flushHouse();
    // A statement that controls the transaction: prepared once where the database lets it be.
    void control(const char* sql);

    StorageAddress::Kind m_kind = StorageAddress::Kind::SQLite;
    std::string m_display;
    int m_targetVersion = latestSchemaVersion();
    QString m_connection;
    QSqlDatabase m_db;
    std::vector<std::pair<const char*, std::unique_ptr<QSqlQuery>>> m_statements;
    bool m_inTransaction = false;
    bool m_inOuter = false;
    // Every turn moves the house's take, and every process shares its one row: the change is
    // summed here and written last, just before the commit, so that the row is locked only
    // for a moment and always after the turn's account rows (one lock order, no deadlock).
    common::Money m_houseDelta;
};

} // namespace server
