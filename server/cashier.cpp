#include "cashier.h"

#include "net/messages.h"

namespace server {

using common::Money;
using net::Tag;

namespace {

// What the books keep of a withdrawal request's amount and method as the player typed them:
// more than any real amount or method needs, and no more than that of a flood.
constexpr std::size_t kMaxKeptText = 100;

} // namespace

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
    const auto read = m_storage.balanceWithLastNotice(*s.accountId);
    if (read)
        s.balanceNoticeSeen = read->lastNotice;
    m_connections.send(s, net::serverMessage(Tag::CurrentBalance,
                                             common::printAmount(read ? read->balance : Money{})));
}

void Cashier::sendLog(Session& s)
{
    // A log can be megabytes, and one read can hold two hundred requests for it: each is
    // built only if the one before has gone out, so a peer that asks and does not read makes
    // the server hold one log for it, not two hundred.
    if (m_connections.closeIfNotReading(s))
        return;
    const auto records = m_storage.logRecords(*s.accountId);
    if (records.empty()) {
        m_connections.send(s, net::serverMessage(Tag::LogFile, net::kNoLogFile));
        return;
    }
    std::string text;
    for (const auto& record : records)
        text += net::formatLogRecord(record);
    m_connections.sendAsked(s, net::serverMessage(Tag::LogFile, text));
}

void Cashier::requestWithdrawal(Session& s, const request::Withdraw& r)
{
    Withdrawal w;
    w.accountId = *s.accountId;
    w.amountText = std::string(r.amountText.substr(0, kMaxKeptText));
    w.method = std::string(r.method.substr(0, kMaxKeptText));
    w.amount = r.amount;
    if (!w.amount)
        w.reason = "not a positive amount with at most four decimals";
    else if (!r.methodKnown)
        w.reason = "unknown method";
    m_connections.writing();
    if (w.reason.empty()) {
        // The amount leaves the spendable balance now, in the statement that tests it: money
        // asked for cannot be bought in with as well, nor asked for twice.
        if (const auto left = m_storage.holdWithdrawal(w)) {
            m_log.event("withdrawal", {{"account", s.name},
                                       {"amount", ServerLog::printable(r.amountText)},
                                       {"method", ServerLog::printable(r.method)},
                                       {"status", w.status},
                                       {"id", w.id},
                                       {"held", *w.amount},
                                       {"balance", *left}});
            sendBalance(s);
            return;
        }
        w.reason = "above the balance of " +
                   common::printDollars(m_storage.balance(w.accountId).value_or(Money{}));
    }
    w.status = "rejected";
    m_storage.addWithdrawal(w);
    m_log.event("withdrawal", {{"account", s.name},
                               {"amount", ServerLog::printable(r.amountText)},
                               {"method", ServerLog::printable(r.method)},
                               {"status", w.status},
                               {"reason", w.reason}});
}

void Cashier::startBalanceNotices()
{
    m_lastNotice = m_storage.lastBalanceNotice();
}

void Cashier::passOnBalanceNotices(const std::function<Session*(std::int64_t)>& playing)
{
    const auto notices = m_storage.balanceNoticesAfter(m_lastNotice);
    for (const auto& notice : notices) {
        m_lastNotice = notice.sequence;
        // Only news: not before the player has been told a balance at all (the client asks
        // for it right after its login), nor what the balance told since already held.
        Session* player = playing(notice.accountId);
        if (player && player->balanceNoticeSeen && notice.sequence > *player->balanceNoticeSeen)
            sendBalance(*player);
    }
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
