/*
 * Keeps accounts, stakes, game results, deposits and withdrawals in one SQLite database and moves
 * money between them. The constructor opens the connection and creates the tables; after that each
 * method binds values to a cached prepared statement and runs it. Methods that change several
 * tables do not open a transaction themselves, so the caller puts them between begin and commit
 * and calls rollback when one throws. Database failures come out as StorageError, while an
 * expected refusal, such as too low a balance, is a false or empty result.
 */
#include "storage.h"

#include "common/cp1252.h"
#include "common/text.h"

#include <QDateTime>
#include <QSqlError>
#include <QVariant>

#include <atomic>

namespace server {

namespace {

using common::Money;

// Texts in the database are Unicode; the program keeps the client's code page.
QString fromBytes(std::string_view bytes)
{
    return common::fromCp1252(bytes);
}

std::string toBytes(const QVariant& value)
{
    return common::toCp1252(value.toString());
}

// UTC in ISO form, so the stored texts sort in time order and do not shift with the server's time
// zone.
QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Money is stored as a whole number of units, so the sums done in SQL are exact.
QVariant units(Money amount)
{
    return QVariant::fromValue<qlonglong>(amount.units());
}

Money money(const QVariant& value)
{
    return Money::fromUnits(value.toLongLong());
}

// Both the lookup and the insert build the key here. They must go on using the same folding, or
// the UNIQUE constraint on name_key and accountByName would disagree about which names are equal.
QString nameKey(std::string_view name)
{
    return fromBytes(common::foldCase(name));
}

// Run in order at each start, so every statement must do nothing when its work is already done. IF
// NOT EXISTS leaves an existing table as it is: a column added here does not reach an older
// database. The constraints back up the code: a balance can't go below zero, an account has at
// most one open stake because account_id is the primary key, and house holds the single row with
// id 1.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS accounts ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " name_key TEXT NOT NULL UNIQUE,"
    " first_name TEXT NOT NULL,"
    " last_name TEXT NOT NULL,"
    " email TEXT NOT NULL,"
    " password_hash TEXT NOT NULL,"
    " balance INTEGER NOT NULL DEFAULT 0 CHECK (balance >= 0),"
    " created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS deposits ("
    " id INTEGER PRIMARY KEY,"
    " account_id INTEGER NOT NULL REFERENCES accounts(id),"
    " amount INTEGER NOT NULL CHECK (amount > 0),"
    " source TEXT NOT NULL,"
    " created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS withdrawals ("
    " id INTEGER PRIMARY KEY,"
    " account_id INTEGER NOT NULL REFERENCES accounts(id),"
    " amount_text TEXT NOT NULL,"
    " amount INTEGER,"
    " method TEXT NOT NULL,"
    " status TEXT NOT NULL CHECK (status IN ('pending', 'rejected', 'paid')),"
    " reason TEXT NOT NULL,"
    " created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS stakes ("
    " account_id INTEGER PRIMARY KEY REFERENCES accounts(id),"
    " room TEXT NOT NULL,"
    " fee INTEGER NOT NULL CHECK (fee > 0),"
    " balance_before INTEGER NOT NULL,"
    " created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS game_log ("
    " id INTEGER PRIMARY KEY,"
    " account_id INTEGER NOT NULL REFERENCES accounts(id),"
    " time_text TEXT NOT NULL,"
    " date_text TEXT NOT NULL,"
    " fee INTEGER NOT NULL,"
    " balance_before INTEGER NOT NULL,"
    " balance_after INTEGER NOT NULL,"
    " question TEXT NOT NULL,"
    " your_answer TEXT NOT NULL,"
    " right_answer TEXT NOT NULL,"
    " won INTEGER NOT NULL,"
    " prize INTEGER NOT NULL,"
    " created_at TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS game_log_by_account ON game_log (account_id, id)",
    "CREATE TABLE IF NOT EXISTS house ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " take INTEGER NOT NULL)",
    "INSERT INTO house (id, take) SELECT 1, 0 WHERE NOT EXISTS (SELECT 1 FROM house)",
};

} // namespace

Storage::Storage(const QString& path)
{
    // Qt keeps connections by name, and adding a second one under the same name would replace the
    // first. The counter gives each Storage in the process its own name, and being atomic it does
    // so across threads as well.
    static std::atomic<int> counter{0};
    m_connection = QStringLiteral("quizmint-storage-%1").arg(counter++);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!m_db.isValid())
        throw StorageError("the Qt SQLite driver (QSQLITE) is not installed");
    // The file name and the options take effect when the connection opens, so both are set before
    // open.
    m_db.setDatabaseName(path);
    // A `credit` run may hold the write lock for a moment while the server books a turn.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!m_db.open())
        throw StorageError("cannot open the database " + path.toStdString() + ": " +
                           m_db.lastError().text().toStdString());
    // WAL lets readers run beside the writer; FULL syncs each commit, so what a client has
    // been told survives a crash of the machine as well as of the process.
    execOnce(QStringLiteral("PRAGMA journal_mode=WAL"));
    execOnce(QStringLiteral("PRAGMA synchronous=FULL"));
    execOnce(QStringLiteral("PRAGMA foreign_keys=ON"));
    // One transaction for the whole schema: a failure part of the way leaves none of the new
    // tables behind.
    begin();
    for (const char* sql : kSchema)
        execOnce(QString::fromLatin1(sql));
    commit();
}

Storage::~Storage()
{
    if (m_inTransaction) {
        try {
            execOnce(QStringLiteral("ROLLBACK"));
        } catch (const StorageError&) {
            // closing the connection rolls back as well
        }
    }
    // The order matters. The prepared queries use the connection, so they go first; then m_db is
    // closed and replaced by an empty handle, because Qt expects no query or handle to refer to a
    // connection when removeDatabase is called.
    m_statements.clear();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

// For statements without parameters that are not worth caching. The error carries the first 60
// characters of the SQL to show which one failed.
void Storage::execOnce(const QString& sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        throw StorageError("database: " + q.lastError().text().toStdString() + " in " +
                           sql.left(60).toStdString());
}

// Finds the statement by its SQL, or prepares and keeps it on first use. Each query sits behind a
// unique_ptr, so a returned reference stays good when m_statements grows. The same SQL gives the
// same query object again, so a caller must be done with its rows before anything it calls runs
// that statement.
QSqlQuery& Storage::prepared(const char* sql)
{
    for (auto& [text, query] : m_statements)
        if (text == sql)
            return *query;
    auto query = std::make_unique<QSqlQuery>(m_db);
    if (!query->prepare(QString::fromLatin1(sql)))
        throw StorageError("database: " + query->lastError().text().toStdString());
    m_statements.emplace_back(sql, std::move(query));
    return *m_statements.back().second;
}

void Storage::exec(QSqlQuery& query)
{
    if (!query.exec())
        throw StorageError("database: " + query.lastError().text().toStdString());
}

void Storage::begin()
{
    // IMMEDIATE takes the write lock now, so two writers never deadlock on an upgrade.
    execOnce(QStringLiteral("BEGIN IMMEDIATE"));
    // Set only once BEGIN has succeeded, so a failed begin leaves nothing for the destructor to
    // roll back.
    m_inTransaction = true;
}

void Storage::commit()
{
    execOnce(QStringLiteral("COMMIT"));
    // If COMMIT throws, the flag stays set, and the transaction can still be ended by rollback or
    // by the destructor.
    m_inTransaction = false;
}

void Storage::rollback()
{
    // Cleared before the statement runs, so the destructor does not try again after a ROLLBACK
    // that failed.
    m_inTransaction = false;
    execOnce(QStringLiteral("ROLLBACK"));
}

std::optional<Account> Storage::accountByName(std::string_view name)
{
    QSqlQuery& q = prepared(
        "SELECT id, name, password_hash, balance FROM accounts WHERE name_key = :key");
    q.bindValue(QStringLiteral(":key"), nameKey(name));
    exec(q);
    std::optional<Account> out;
    // The stored name is returned, in the spelling given at registration, which may differ from
    // the one asked for. The hash is not converted to the client's code page; createAccount writes
    // it without that conversion too.
    if (q.next())
        out = Account{q.value(0).toLongLong(), toBytes(q.value(1)),
                      q.value(2).toString().toStdString(), money(q.value(3))};
    // finish resets the statement, so it no longer holds a read open on the database between
    // calls. The row has to be copied out before this.
    q.finish();
    return out;
}

// An empty result means that there is no such account, which is different from a balance of zero.
std::optional<Money> Storage::balance(std::int64_t accountId)
{
    QSqlQuery& q = prepared("SELECT balance FROM accounts WHERE id = :id");
    q.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(accountId));
    exec(q);
    std::optional<Money> out;
    if (q.next())
        out = money(q.value(0));
    q.finish();
    return out;
}

// Returns false when the name is taken. If another connection inserts the same name between the
// lookup and the insert, the UNIQUE key makes the insert throw instead; a transaction from begin
// rules that out. The new account starts with a balance of 0.
bool Storage::createAccount(const NewAccount& account)
{
    if (accountByName(account.userName))
        return false;
    QSqlQuery& q = prepared(
        "INSERT INTO accounts (name, name_key, first_name, last_name, email, password_hash,"
        " balance, created_at) VALUES (:name, :key, :first, :last, :email, :hash, 0, :at)");
    q.bindValue(QStringLiteral(":name"), fromBytes(account.userName));
    q.bindValue(QStringLiteral(":key"), nameKey(account.userName));
    q.bindValue(QStringLiteral(":first"), fromBytes(account.firstName));
    q.bindValue(QStringLiteral(":last"), fromBytes(account.lastName));
    q.bindValue(QStringLiteral(":email"), fromBytes(account.email));
    q.bindValue(QStringLiteral(":hash"), QString::fromStdString(account.passwordHash));
    q.bindValue(QStringLiteral(":at"), now());
    exec(q);
    return true;
}

// The delta may be negative, but a result below zero breaks the table's CHECK and throws. The
// addition is done in SQL, so no balance read earlier can overwrite a newer one.
void Storage::addToBalance(std::int64_t accountId, Money delta)
{
    QSqlQuery& q = prepared("UPDATE accounts SET balance = balance + :delta WHERE id = :id");
    q.bindValue(QStringLiteral(":delta"), units(delta));
    q.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(accountId));
    exec(q);
    // An UPDATE that matches no row is not an error to SQLite; without this test, money for an
    // unknown account would vanish silently.
    if (q.numRowsAffected() != 1)
        throw StorageError("no account " + std::to_string(accountId));
}

// The take has no lower bound: it goes negative when prizes paid exceed the fees collected.
void Storage::addToHouse(Money delta)
{
    QSqlQuery& q = prepared("UPDATE house SET take = take + :delta WHERE id = 1");
    q.bindValue(QStringLiteral(":delta"), units(delta));
    exec(q);
}

void Storage::deposit(std::int64_t accountId, Money amount, std::string_view source)
{
    // Tested before the first write, so a refused amount changes nothing.
    if (amount.units() <= 0)
        throw StorageError("a deposit must be positive");
    addToBalance(accountId, amount);
    QSqlQuery& q = prepared("INSERT INTO deposits (account_id, amount, source, created_at)"
                            " VALUES (:id, :amount, :source, :at)");
    q.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(accountId));
    q.bindValue(QStringLiteral(":amount"), units(amount));
    q.bindValue(QStringLiteral(":source"), fromBytes(source));
    q.bindValue(QStringLiteral(":at"), now());
    exec(q);
}

// Moves the fee from the player to the house and records the stake. False means that the account
// is missing or can't afford the fee, and nothing has been written. A second stake for the same
// account throws at the INSERT, when the fee has already been taken, so the caller must roll back.
bool Storage::openStake(std::int64_t accountId, std::string_view room, Money fee)
{
    // The balance test is part of the UPDATE, so no other writer can spend the money between test
    // and charge.
    QSqlQuery& charge = prepared("UPDATE accounts SET balance = balance - :fee"
                                 " WHERE id = :id AND balance >= :fee");
    charge.bindValue(QStringLiteral(":fee"), units(fee));
    charge.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(accountId));
    exec(charge);
    if (charge.numRowsAffected() != 1)
        return false;
    addToHouse(fee);
    const Money after = balance(accountId).value_or(Money{});
    QSqlQuery& q = prepared("INSERT INTO stakes (account_id, room, fee, balance_before,"
                            " created_at) VALUES (:id, :room, :fee, :before, :at)");
    q.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(accountId));
    q.bindValue(QStringLiteral(":room"), fromBytes(room));
    q.bindValue(QStringLiteral(":fee"), units(fee));
    // The balance before the charge is worked out from the one after it: 500 units less a fee of
    // 100 leaves 400, and 400 + 100 gives 500 again.
    q.bindValue(QStringLiteral(":before"), units(after + fee));
    q.bindValue(QStringLiteral(":at"), now());
    exec(q);
    return true;
}

std::optional<Stake> Storage::stake(std::int64_t accountId)
{
    QSqlQuery& q =
        prepared("SELECT room, fee, balance_before FROM stakes WHERE account_id = :id");
    q.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(accountId));
    exec(q);
    std::optional<Stake> out;
    if (q.next())
        out = Stake{accountId, toBytes(q.value(0)), money(q.value(1)), money(q.value(2))};
    q.finish();
    return out;
}

namespace {

// Deleting no row is not reported here; both callers have already read the stake and thrown if
// there was none.
void deleteStake(QSqlQuery& q, std::int64_t accountId)
{
    q.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(accountId));
    if (!q.exec())
        throw StorageError("database: " + q.lastError().text().toStdString());
}

} // namespace

// Undoes openStake: the fee goes back from the house to the player and the stake row is removed.
// No game_log row is written. Returns the balance after the refund.
Money Storage::refundStake(std::int64_t accountId)
{
    const auto open = stake(accountId);
    if (!open)
        throw StorageError("no open stake for account " + std::to_string(accountId));
    addToBalance(accountId, open->fee);
    // Subtracting from a zero Money gives the negative amount that addToHouse needs to lower the
    // take.
    addToHouse(Money{} - open->fee);
    deleteStake(prepared("DELETE FROM stakes WHERE account_id = :id"), accountId);
    return balance(accountId).value_or(Money{});
}

// Ends a stake with a result: pays the prize out of the house, writes the log row and removes the
// stake. The fee was taken by openStake, so it is not charged again. With 500 units before, a fee
// of 100 and a prize of 300, the balance goes from 400 to 700 and the house ends 200 down on the
// game.
Money Storage::settleStake(std::int64_t accountId, Money prize, net::LogRecord& record)
{
    const auto open = stake(accountId);
    if (!open)
        throw StorageError("no open stake for account " + std::to_string(accountId));
    // A lost game moves no money here; in the example above the balance would stay at 400.
    if (prize.units() > 0) {
        addToBalance(accountId, prize);
        addToHouse(Money{} - prize);
    }
    const Money after = balance(accountId).value_or(Money{});
    // These three fields are overwritten in the caller's record, so it matches the stored row. The
    // rest, including won and record.prize, is logged as the caller filled it in; only the prize
    // argument is paid, so the two amounts must agree.
    record.fee = open->fee;
    // This is the balance from when the stake was opened. A deposit made since then shows in
    // balanceAfter but not here, so the two need not differ by exactly the fee and the prize.
    record.balanceBefore = open->balanceBefore;
    record.balanceAfter = after;
    QSqlQuery& q = prepared(
        "INSERT INTO game_log (account_id, time_text, date_text, fee, balance_before,"
        " balance_after, question, your_answer, right_answer, won, prize, created_at)"
        " VALUES (:id, :time, :date, :fee, :before, :after, :question, :yours, :right, :won,"
        " :prize, :at)");
    q.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(accountId));
    q.bindValue(QStringLiteral(":time"), fromBytes(record.time));
    q.bindValue(QStringLiteral(":date"), fromBytes(record.date));
    q.bindValue(QStringLiteral(":fee"), units(record.fee));
    q.bindValue(QStringLiteral(":before"), units(record.balanceBefore));
    q.bindValue(QStringLiteral(":after"), units(record.balanceAfter));
    q.bindValue(QStringLiteral(":question"), fromBytes(record.question));
    q.bindValue(QStringLiteral(":yours"), fromBytes(record.yourAnswer));
    q.bindValue(QStringLiteral(":right"), fromBytes(record.rightAnswer));
    q.bindValue(QStringLiteral(":won"), record.won ? 1 : 0);
    q.bindValue(QStringLiteral(":prize"), units(record.prize));
    q.bindValue(QStringLiteral(":at"), now());
    exec(q);
    // Removing the row frees the account for its next stake. In the same transaction as the
    // payment, it also means that a stake can't be settled or refunded twice.
    deleteStake(prepared("DELETE FROM stakes WHERE account_id = :id"), accountId);
    return after;
}

// Lists the stakes that were neither settled nor refunded, in account order. They are rows in the
// database, so they outlive a restart of the server.
std::vector<Stake> Storage::openStakes()
{
    QSqlQuery& q =
        prepared("SELECT account_id, room, fee, balance_before FROM stakes ORDER BY account_id");
    exec(q);
    std::vector<Stake> out;
    while (q.next())
        out.push_back(Stake{q.value(0).toLongLong(), toBytes(q.value(1)), money(q.value(2)),
                            money(q.value(3))});
    q.finish();
    return out;
}

// Oldest first. The index on (account_id, id) serves both the filter and the order, so one
// player's log is read without going through everyone else's. The fields are read by position, so
// the SELECT list and the numbers below must change together.
std::vector<net::LogRecord> Storage::logRecords(std::int64_t accountId)
{
    QSqlQuery& q = prepared(
        "SELECT time_text, date_text, fee, balance_before, balance_after, question,"
        " your_answer, right_answer, won, prize FROM game_log WHERE account_id = :id"
        " ORDER BY id");
    q.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(accountId));
    exec(q);
    std::vector<net::LogRecord> out;
    while (q.next()) {
        net::LogRecord r;
        r.time = toBytes(q.value(0));
        r.date = toBytes(q.value(1));
        r.fee = money(q.value(2));
        r.balanceBefore = money(q.value(3));
        r.balanceAfter = money(q.value(4));
        r.question = toBytes(q.value(5));
        r.yourAnswer = toBytes(q.value(6));
        r.rightAnswer = toBytes(q.value(7));
        r.won = q.value(8).toInt() != 0;
        r.prize = money(q.value(9));
        out.push_back(std::move(r));
    }
    q.finish();
    return out;
}

// Only records the request; the balance is not touched until payWithdrawal. The status must be one
// of the three that the table allows, otherwise the INSERT throws.
void Storage::addWithdrawal(const Withdrawal& w)
{
    QSqlQuery& q = prepared(
        "INSERT INTO withdrawals (account_id, amount_text, amount, method, status, reason,"
        " created_at) VALUES (:id, :text, :amount, :method, :status, :reason, :at)");
    q.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(w.accountId));
    q.bindValue(QStringLiteral(":text"), fromBytes(w.amountText));
    // A request without an amount is stored as a NULL of integer type, next to the text that came
    // with it.
    q.bindValue(QStringLiteral(":amount"),
                w.amount ? units(*w.amount) : QVariant(QMetaType::fromType<qlonglong>()));
    q.bindValue(QStringLiteral(":method"), fromBytes(w.method));
    q.bindValue(QStringLiteral(":status"), fromBytes(w.status));
    q.bindValue(QStringLiteral(":reason"), fromBytes(w.reason));
    q.bindValue(QStringLiteral(":at"), now());
    exec(q);
}

std::vector<Withdrawal> Storage::withdrawals(std::int64_t accountId)
{
    QSqlQuery& q = prepared("SELECT id, amount_text, amount, method, status, reason"
                            " FROM withdrawals WHERE account_id = :id ORDER BY id");
    q.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(accountId));
    exec(q);
    std::vector<Withdrawal> out;
    while (q.next()) {
        Withdrawal w;
        w.id = q.value(0).toLongLong();
        w.accountId = accountId;
        w.amountText = toBytes(q.value(1));
        // toLongLong turns NULL into 0, so the test keeps "no amount" apart from an amount of
        // zero.
        if (!q.value(2).isNull())
            w.amount = money(q.value(2));
        w.method = toBytes(q.value(3));
        w.status = toBytes(q.value(4));
        w.reason = toBytes(q.value(5));
        out.push_back(std::move(w));
    }
    q.finish();
    return out;
}

// Debits the account and marks the request as paid. Only a pending request is found, so a second
// call for the same id returns false and takes nothing. False also covers an unknown id and a
// balance that is too low. Both updates belong in one transaction, or a failure between them would
// leave the money taken and the request still pending.
bool Storage::payWithdrawal(std::int64_t withdrawalId)
{
    QSqlQuery& find = prepared(
        "SELECT account_id, amount FROM withdrawals WHERE id = :id AND status = 'pending'");
    find.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(withdrawalId));
    exec(find);
    if (!find.next()) {
        find.finish();
        return false;
    }
    // Copied out before finish, which discards the current row.
    const std::int64_t accountId = find.value(0).toLongLong();
    const Money amount = money(find.value(1));
    find.finish();
    QSqlQuery& debit = prepared("UPDATE accounts SET balance = balance - :amount"
                                " WHERE id = :id AND balance >= :amount");
    debit.bindValue(QStringLiteral(":amount"), units(amount));
    debit.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(accountId));
    exec(debit);
    // The balance may have dropped since the request was made. In that case nothing is written and
    // the request stays pending, so it can be tried again later.
    if (debit.numRowsAffected() != 1)
        return false;
    QSqlQuery& mark = prepared("UPDATE withdrawals SET status = 'paid' WHERE id = :id");
    mark.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(withdrawalId));
    exec(mark);
    return true;
}

// All four sums come from one statement and so from the same state of the database, even while
// another connection writes. The methods here keep balances + houseTake equal to deposits -
// withdrawalsPaid: with deposits of 1000, 200 paid out and a take of 100, the balances must add up
// to 700.
Totals Storage::totals()
{
    // SUM over no rows gives NULL; COALESCE makes it 0 for an empty table.
    QSqlQuery& q = prepared(
        "SELECT (SELECT COALESCE(SUM(balance), 0) FROM accounts),"
        " (SELECT take FROM house WHERE id = 1),"
        " (SELECT COALESCE(SUM(amount), 0) FROM deposits),"
        " (SELECT COALESCE(SUM(amount), 0) FROM withdrawals WHERE status = 'paid')");
    exec(q);
    Totals t;
    if (q.next()) {
        t.balances = money(q.value(0));
        t.houseTake = money(q.value(1));
        t.deposits = money(q.value(2));
        t.withdrawalsPaid = money(q.value(3));
    }
    q.finish();
    return t;
}

} // namespace server
