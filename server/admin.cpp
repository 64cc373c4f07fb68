#include "admin.h"

#include "protocol.h"

namespace server {

std::vector<std::string> createDemoAccounts(Storage& storage, const PasswordHasher& hasher)
{
    std::vector<std::string> created;
    for (const char* name : {"alice", "bob", "carol"}) {
        if (storage.accountByName(name))
            continue;
        const std::string hash = hasher.hash(name);
        storage.begin();
        try {
            storage.createAccount({"Demo", name, std::string(name) + "@example.com", name, hash});
            const auto account = storage.accountByName(name);
            storage.deposit(account->id, common::Money::fromDollars(100), "demo");
            storage.commit();
        } catch (...) {
            storage.rollback();
            throw;
        }
        created.emplace_back(name);
    }
    return created;
}

common::Money creditAccount(Storage& storage, std::string_view user, std::string_view amountText)
{
    const auto amount = exactPositiveAmount(amountText);
    if (!amount)
        throw AdminError("the amount must be positive with at most four decimals: " +
                         std::string(amountText));
    storage.begin();
    try {
        const auto account = storage.accountByName(user);
        if (!account)
            throw AdminError("no account named " + std::string(user));
        storage.deposit(account->id, *amount, "credit");
        const auto balance = storage.balance(account->id);
        storage.commit();
        return balance.value_or(common::Money{});
    } catch (...) {
        storage.rollback();
        throw;
    }
}

void payOutWithdrawal(Storage& storage, std::int64_t withdrawalId)
{
    storage.begin();
    try {
        if (!storage.payWithdrawal(withdrawalId))
            throw AdminError("withdrawal " + std::to_string(withdrawalId) +
                             " is not pending or no longer covered by the balance");
        storage.commit();
    } catch (...) {
        storage.rollback();
        throw;
    }
}

Books checkBooks(Storage& storage)
{
    Books books;
    // One read transaction: a server booking beside us must not fall between the sums.
    storage.begin();
    try {
        books.totals = storage.totals();
        books.openStakes = storage.openStakes().size();
        storage.commit();
    } catch (...) {
        storage.rollback();
        throw;
    }
    const Totals& t = books.totals;
    const common::Money held = t.balances + t.houseTake;
    const common::Money owed = t.deposits - t.withdrawalsPaid;
    books.balanced = held == owed;
    books.report = "balances " + common::printDollars(t.balances) + " + house " + common::printDollars(t.houseTake) + " = " +
                   common::printDollars(held) + "; deposits " + common::printDollars(t.deposits) + " - paid out " +
                   common::printDollars(t.withdrawalsPaid) + " = " + common::printDollars(owed) + "; open buy-ins " +
                   std::to_string(books.openStakes) + ": " +
                   (books.balanced ? "balanced" : "NOT BALANCED");
    return books;
}

} // namespace server
