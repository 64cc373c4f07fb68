#pragma once

#include "passwords.h"
#include "server/storage/storage.h"

#include "common/money.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace server {

class AdminError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operator's bookings, each in one transaction of its own.

inline constexpr common::Money kDemoDeposit = common::Money::fromDollars(100);

// alice, bob and carol, each with the password equal to the name and a $100 deposit, unless
// the name exists already. Returns the names created.
std::vector<std::string> createDemoAccounts(Storage& storage, const PasswordHasher& hasher);
// One demo account and its deposit; false, and nothing booked, when the name is taken by
// now (another server on the same database may have created it since we looked).
bool createDemoAccount(Storage& storage, std::string_view name, const std::string& passwordHash);

// A deposit that the payment provider reported: a positive amount exact to four decimals.
// Returns the new balance. Throws AdminError (unknown user, bad amount).
common::Money creditAccount(Storage& storage, std::string_view user, std::string_view amountText);

// The money of all accounts and the house's take against deposits and paid withdrawals, as
// one report line; `balanced` is false when money was made or lost.
struct Books {
    Totals totals;
    std::size_t openStakes = 0;
    bool balanced = false;
    std::string report;
};
Books checkBooks(Storage& storage);

// The operator's decisions on a pending withdrawal, each in one transaction whose conditional
// updates let only one decision stand, whoever decides beside us. A player logged in on a
// server of this database is told the balance that a decision changed. Both return the
// withdrawal as it was while pending and throw AdminError when it cannot be decided (no
// such request, decided already, or not held and no longer covered by the balance).
//
// Paid out: the money leaves the books.
Withdrawal payOutWithdrawal(Storage& storage, std::int64_t withdrawalId);
// Rejected: the held money goes back to the balance.
Withdrawal rejectWithdrawal(Storage& storage, std::int64_t withdrawalId);

// The pending withdrawals, oldest first, one line each for the operator (a heading first).
std::vector<std::string> listPendingWithdrawals(Storage& storage);

} // namespace server
