/*
 * Carries out the operator's bookings on Storage: demo accounts, credits, withdrawal decisions and
 * the check of the books. Each function that writes opens a Storage::Transaction first and commits
 * as its last step before returning, so a throw or an early return on the way books nothing.
 * Changes to an existing account's balance also write a balance notice in the same transaction,
 * which a running server's Cashier later picks up to tell the player.
 */
#include "admin.h"

#include "requests.h"
#include "serverlog.h"

namespace server {

bool createDemoAccount(Storage& storage, std::string_view name, const std::string& passwordHash)
{
    Storage::Transaction transaction(storage);
    const std::string user(name);
    // The insert tests the name and takes it in one step. On false the function returns before the
    // commit, so no deposit is made for an account that someone else created.
    if (!storage.createAccount({"Demo", user, user + "@example.com", user, passwordHash}))
        return false;
    // The account was inserted just above in this same transaction, so the look-up finds it and
    // the result is used without a test.
    const auto account = storage.accountByName(name);
    storage.deposit(account->id, kDemoDeposit, "demo");
    transaction.commit();
    return true;
}

std::vector<std::string> createDemoAccounts(Storage& storage, const PasswordHasher& hasher)
{
    std::vector<std::string> created;
    for (const char* name : {"alice", "bob", "carol"}) {
        // The look-up only spares an existing account's costly hash; the insert decides.
        if (storage.accountByName(name))
            continue;
        // The hash is computed as an argument, before createDemoAccount opens its transaction, so
        // the slow work holds no transaction open. A name taken since the look-up gives false and
        // stays out of the result.
        if (createDemoAccount(storage, name, hasher.hash(name)))
            created.emplace_back(name);
    }
    return created;
}

common::Money creditAccount(Storage& storage, std::string_view user, std::string_view amountText)
{
    // The text is parsed before any transaction starts: 25.50 goes on to be booked, while 0 or
    // 1.00001 ends here.
    const auto amount = exactPositiveAmount(amountText);
    if (!amount)
        throw AdminError("the amount must be positive with at most four decimals: " +
                         std::string(amountText));
    Storage::Transaction transaction(storage);
    const auto account = storage.accountByName(user);
    if (!account)
        throw AdminError("no account named " + std::string(user));
    storage.deposit(account->id, *amount, "credit");
    // Written beside the deposit, so that the notice and the money become visible together at the
    // commit.
    storage.noteBalanceChange(account->id);
    // Read before the commit, so the caller gets the balance as this deposit left it, not as a
    // later booking changed it.
    const auto balance = storage.balance(account->id);
    transaction.commit();
    return balance.value_or(common::Money{});
}

namespace {

// Why a request could not be decided, read after the decision changed nothing.
[[noreturn]] void refuseDecision(Storage& storage, std::int64_t withdrawalId)
{
    const std::string which = "withdrawal " + std::to_string(withdrawalId);
    const auto w = storage.withdrawal(withdrawalId);
    if (!w)
        throw AdminError("there is no " + which);
    if (w->status != "pending")
        throw AdminError(which + " is " + w->status + " already");
    // Past the two tests above the request exists and is still pending, which leaves the money as
    // the reason.
    const auto balance = storage.balance(w->accountId).value_or(common::Money{});
    throw AdminError(which + " has nothing set aside and the balance of " + w->accountName + ", " +
                     common::printDollars(balance) +
                     ", does not cover it; reject it or pay it when it does");
}

} // namespace

Withdrawal payOutWithdrawal(Storage& storage, std::int64_t withdrawalId)
{
    Storage::Transaction transaction(storage);
    // An empty result means that no row was changed. refuseDecision never returns, so w holds a
    // value from there on. With $30 held, paying leaves the balance alone; with nothing held, the
    // $30 comes out of the balance now and the player gets a notice.
    const auto w = storage.payWithdrawal(withdrawalId);
    if (!w)
        refuseDecision(storage, withdrawalId);
    // Held money had left the balance already; otherwise it left it now.
    if (w->held == common::Money{})
        storage.noteBalanceChange(w->accountId);
    transaction.commit();
    return *w;
}

Withdrawal rejectWithdrawal(Storage& storage, std::int64_t withdrawalId)
{
    Storage::Transaction transaction(storage);
    const auto w = storage.rejectWithdrawal(withdrawalId, "rejected by the operator");
    if (!w)
        refuseDecision(storage, withdrawalId);
    // The reverse of a payout: only held money goes back and raises the balance, so a request with
    // nothing held needs no notice.
    if (w->held.units() > 0)
        storage.noteBalanceChange(w->accountId);
    transaction.commit();
    return *w;
}

std::vector<std::string> listPendingWithdrawals(Storage& storage)
{
    // Six tab-separated columns. A line with a reason gets a seventh that the heading does not
    // name, and with nothing pending the heading is still returned.
    std::vector<std::string> lines{"id\trequested (UTC)\tuser\tamount\tmethod\tset aside"};
    for (const auto& w : storage.pendingWithdrawals()) {
        // Names and methods came from clients: shown as printable text.
        std::string line =
            std::to_string(w.id) + "\t" + w.createdAt + "\t" +
            ServerLog::printable(w.accountName, 32) + "\t" +
            (w.amount ? common::printDollars(*w.amount) : ServerLog::printable(w.amountText)) +
            "\t" + ServerLog::printable(w.method) + "\t" + common::printDollars(w.held);
        if (!w.reason.empty())
            line += '\t' + ServerLog::printable(w.reason, 120);
        lines.push_back(std::move(line));
    }
    return lines;
}

Books checkBooks(Storage& storage)
{
    Books books;
    // One read transaction: a server booking beside us must not fall between the sums.
    Storage::Transaction transaction(storage);
    books.totals = storage.totals();
    books.openStakes = storage.openStakes().size();
    transaction.commit();
    const Totals& t = books.totals;
    // For example, balances of $50, $15 held and a house take of $5 make $70 kept, which matches
    // deposits of $100 less $30 paid out. Both sums only feed the report; the verdict comes from
    // Totals::balanced(), and open buy-ins are counted but enter neither sum.
    const common::Money kept = t.balances + t.held + t.houseTake;
    const common::Money owed = t.deposits - t.withdrawalsPaid;
    books.balanced = t.balanced();
    books.report = "balances " + common::printDollars(t.balances) + " + held for withdrawals " +
                   common::printDollars(t.held) + " + house " + common::printDollars(t.houseTake) +
                   " = " + common::printDollars(kept) + "; deposits " +
                   common::printDollars(t.deposits) + " - paid out " +
                   common::printDollars(t.withdrawalsPaid) + " = " + common::printDollars(owed) +
                   "; open buy-ins " + std::to_string(books.openStakes) + ": " +
                   (books.balanced ? "balanced" : "NOT BALANCED");
    return books;
}

} // namespace server
