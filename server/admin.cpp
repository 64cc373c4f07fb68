#include "admin.h"

#include "requests.h"

namespace server {

std::vector<std::string> createDemoAccounts(Storage& storage, const PasswordHasher& hasher)
{
    std::vector<std::string> created;
    for (const char* name : {"alice", "bob", "carol"}) {
        if (storage.accountByName(name))
            continue;
        const std::string hash = hasher.hash(name);
        Storage::Transaction transaction(storage);
        storage.createAccount({"Demo", name, std::string(name) + "@example.com", name, hash});
        const auto account = storage.accountByName(name);
        storage.deposit(account->id, common::Money::fromDollars(100), "demo");
        transaction.commit();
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
    Storage::Transaction transaction(storage);
    const auto account = storage.accountByName(user);
    if (!account)
        throw AdminError("no account named " + std::string(user));
    storage.deposit(account->id, *amount, "credit");
    const auto balance = storage.balance(account->id);
    transaction.commit();
    return balance.value_or(common::Money{});
}

void payOutWithdrawal(Storage& storage, std::int64_t withdrawalId)
{
    Storage::Transaction transaction(storage);
    if (!storage.payWithdrawal(withdrawalId))
        throw AdminError("withdrawal " + std::to_string(withdrawalId) +
                         " is not pending or no longer covered by the balance");
    transaction.commit();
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
