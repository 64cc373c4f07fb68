#include "newaccountexchange.h"

#include "common/handlerguard.h"
#include "common/text.h"
#include "net/framing.h"
#include "net/messages.h"

#include <algorithm>
#include <utility>

namespace account {

NewAccountReply judgeNewAccountReply(std::string_view received)
{
    const std::string_view reply = common::trimmed(received);
    if (reply.empty())
        return NewAccountReply::None;
    if (common::contains(reply, net::kAccountCreated))
        return NewAccountReply::Created;
    return NewAccountReply::Refused;
}

namespace {

// Whether a reply so far may be the start of a success still coming in pieces ("ACCOUNT_CRE",
// then "ATED***"): it ends in the start of the success word and has not been terminated.
bool mayGoOn(std::string_view received)
{
    const std::string_view reply = common::trimmed(received);
    if (reply.empty() || common::contains(reply, net::kAccountCreated) ||
        common::contains(reply, net::kTerminator))
        return false;
    for (std::size_t length = std::min(reply.size(), net::kAccountCreated.size() - 1); length > 0;
         --length)
        if (reply.substr(reply.size() - length) == net::kAccountCreated.substr(0, length))
            return true;
    return false;
}

} // namespace

NewAccountExchange::NewAccountExchange(net::Connection& connection, const std::string& host,
                                       common::Dialogs& dialogs, NewAccountOutcome& outcome)
    : m_connection(connection), m_dialogs(dialogs), m_outcome(outcome)
{
    m_connection.setHost(host);
    m_connection.setEvents(this);
}

NewAccountExchange::~NewAccountExchange()
{
    m_connection.setEvents(nullptr);
}

void NewAccountExchange::start(std::string request)
{
    m_request = std::move(request);
    m_reply.clear();
    m_waitingForReply = true;
    m_connection.setActive(true);
}

void NewAccountExchange::stop()
{
    m_waitingForReply = false;
    m_connection.setActive(false);
}

void NewAccountExchange::serverUnavailable()
{
    m_waitingForReply = false;
    m_reply.clear();
    m_outcome.serverUnavailable();
}

void NewAccountExchange::judgeWholeReply()
{
    const std::string reply = std::exchange(m_reply, std::string());
    const NewAccountReply verdict = judgeNewAccountReply(reply);
    if (verdict != NewAccountReply::None)
        m_waitingForReply = false;
    switch (verdict) {
    case NewAccountReply::None:
        return;
    case NewAccountReply::Created:
        m_outcome.created();
        return;
    case NewAccountReply::Refused:
        m_outcome.refused();
        return;
    }
}

void NewAccountExchange::onConnected()
{
    common::runHandler(m_dialogs, [this] {
        m_outcome.sending();
        try {
            // Sent once; the password it holds is kept no longer than needed.
            m_connection.sendText(std::exchange(m_request, {}));
        } catch (const net::NotConnectedError&) {
            // Dropped between connecting and sending: as if it had never connected.
            m_connection.setActive(false);
            serverUnavailable();
        }
    });
}

void NewAccountExchange::onConnectFailed()
{
    common::runHandler(m_dialogs, [this] { serverUnavailable(); });
}

void NewAccountExchange::onDataAvailable()
{
    common::runHandler(m_dialogs, [this] {
        const std::string received = m_connection.readAvailable();
        // What follows a verdict until the next request is not judged again.
        if (!m_waitingForReply)
            return;
        m_reply += received;
        if (mayGoOn(m_reply))
            return;
        judgeWholeReply();
    });
}

void NewAccountExchange::onClose()
{
    common::runHandler(m_dialogs, [this] {
        m_connection.setActive(false);
        if (!m_waitingForReply)
            return;
        // The server's last words count even without their terminator; closed with nothing
        // said, the request is lost, and the window must not wait for it for good.
        if (judgeNewAccountReply(m_reply) != NewAccountReply::None) {
            judgeWholeReply();
            return;
        }
        serverUnavailable();
    });
}

} // namespace account
