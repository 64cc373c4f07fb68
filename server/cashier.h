#pragma once

#include "connections.h"
#include "requests.h"
#include "serverlog.h"
#include "session.h"
#include "server/storage/storage.h"

#include "common/money.h"
#include "net/transactionlog.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace server {

// Every change to a player's money that play or the cashier's window asks for: buy-ins and
// their refunds, settled questions with their log records, withdrawal requests; and what the
// player is told of it (the balance, the transaction log). Each change goes into the turn's
// transaction.
class Cashier final {
public:
    Cashier(Storage& storage, Connections& connections, const ServerLog& log);

    // Buy-ins still open when the last run ended never got their question: gives them back.
    void refundUnplayedBuyIns();

    void sendBalance(Session& player);
    void sendLog(Session& player);
    // A valid request for no more than the balance sets its amount aside and the player is
    // told the balance left; any other is stored as rejected and answered with nothing.
    void requestWithdrawal(Session& player, const request::Withdraw& request);

    // Balances that the operator changed from outside (a deposit booked, a withdrawal paid
    // from the balance or rejected) reach the players they belong to: from the next notice
    // on, the balance goes to each whom `playing` finds logged in here, unless the balance
    // last told already held the change.
    void startBalanceNotices();
    void passOnBalanceNotices(const std::function<Session*(std::int64_t accountId)>& playing);

    // Charges the fee and opens the player's stake; false (nothing changed) when the balance
    // is short.
    bool chargeBuyIn(Session& player, std::string_view roomCode, common::Money fee);
    void refundBuyIn(Session& player);
    // Credits the prize (zero for a loss), writes the record and closes the stake.
    void settle(Session& player, common::Money prize, net::LogRecord record);

private:
    Storage& m_storage;
    Connections& m_connections;
    const ServerLog& m_log;
    std::int64_t m_lastNotice = 0;
};

} // namespace server
