#include "cashier.h"

#include "net/messages.h"

namespace server {

using common::Money;
using net::Tag;

Cashier::Cashier(Storage& storage, Connections& connections, const ServerLog& log)
    : m_storage(storage), m_connections(connections), m_log(log)
{
}

void Cashier::refundUnplayedBuyIns()
{
    const auto stakes = m_storage.openStakes();
    if (stakes.empty())
        return;
    Storage::Transaction transaction(m_storage);
    for (const auto& stake : stakes) {
        m_storage.refundStake(stake.accountId);
        m_log.event("refund", {{"reason", "unplayed_buyin"},
                               {"account_id", stake.accountId},
                               {"room", stake.room},
                               {"amount", stake.fee}});
    }
    transaction.commit();
}

void Cashier::sendBalance(Session& s)
{
    const auto balance = m_storage.balance(*s.accountId);
    m_connections.send(
        s, net::serverMessage(Tag::CurrentBalance, common::printAmount(balance.value_or(Money{}))));
}

void Cashier::sendLog(Session& s)
{
    const auto records = m_storage.logRecords(*s.accountId);
    if (records.empty()) {
        m_connections.send(s, net::serverMessage(Tag::LogFile, net::kNoLogFile));
        return;
    }
    std::string text;
    for (const auto& record : records)
        text += net::formatLogRecord(record);
    m_connections.send(s, net::serverMessage(Tag::LogFile, text));
}

void Cashier::requestWithdrawal(Session& s, const request::Withdraw& r)
{
    Withdrawal w;
    w.accountId = *s.accountId;
    w.amountText = std::string(r.amountText.substr(0, 100));
    w.method = std::string(r.method.substr(0, 100));
    w.amount = r.amount;
    const Money balance = m_storage.balance(*s.accountId).value_or(Money{});
    if (!w.amount)
        w.reason = "not a positive amount with at most four decimals";
    else if (*w.amount > balance)
        w.reason = "above the balance of " + common::printDollars(balance);
    else if (!r.methodKnown)
        w.reason = "unknown method";
    w.status = w.reason.empty() ? "pending" : "rejected";
    m_connections.writing();
    m_storage.addWithdrawal(w);
    m_log.event("withdrawal", {{"account", s.name},
                               {"amount", ServerLog::printable(r.amountText)},
                               {"method", ServerLog::printable(r.method)},
                               {"status", w.status},
                               {"reason", w.reason}});
}

bool Cashier::chargeBuyIn(Session& s, std::string_view roomCode, Money fee)
{
    m_connections.writing();
    return m_storage.openStake(*s.accountId, roomCode, fee);
}

void Cashier::refundBuyIn(Session& s)
{
    m_connections.writing();
    m_storage.refundStake(*s.accountId);
}

void Cashier::settle(Session& s, Money prize, net::LogRecord record)
{
    m_connections.writing();
    m_storage.settleStake(*s.accountId, prize, record);
}

} // namespace server
