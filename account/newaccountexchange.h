#pragma once

#include "common/dialogs.h"
#include "net/connection.h"

#include <string>
#include <string_view>

namespace account {

// How the server answered a new-account request, judged from the text of its reply.
enum class NewAccountReply {
    None,    // nothing but blanks: keep waiting
    Created, // "ACCOUNT_CREATED" anywhere in it
    Refused, // anything else: the user name is taken
};

NewAccountReply judgeNewAccountReply(std::string_view received);

// What becomes of a new-account request, as the window hears of it.
class NewAccountOutcome {
public:
    virtual ~NewAccountOutcome() = default;
    // Connected: the request is on its way.
    virtual void sending() = 0;
    virtual void serverUnavailable() = 0;
    virtual void created() = 0;
    virtual void refused() = 0;
};

// One new-account request on a connection of its own: connect, send the request once
// connected, and judge the reply once it is whole (its terminator has come, or the server has
// closed after it), not piece by piece. One request, one verdict. The exchange takes the
// connection's events until it is destroyed; each event is a handler boundary.
class NewAccountExchange final : public net::ConnectionEvents {
public:
    // The host is set once, here: registration never follows the main connection's host.
    NewAccountExchange(net::Connection& connection, const std::string& host,
                       common::Dialogs& dialogs, NewAccountOutcome& outcome);
    ~NewAccountExchange() override;
    NewAccountExchange(const NewAccountExchange&) = delete;
    NewAccountExchange& operator=(const NewAccountExchange&) = delete;

    // Switches the connection on; `request` goes out once it has connected.
    void start(std::string request);
    // Switches the connection off, whatever it was doing; no verdict follows.
    void stop();

    // The connection designed on the window as fndTCPClient1; its events, in turn:
    void onConnected() override;     // fndTCPClient1Connected
    void onConnectFailed() override; // fndTCPClient1ConnectFailed
    void onDataAvailable() override; // fndTCPClient1DataAvailable
    void onClose() override;         // fndTCPClient1Close

private:
    void serverUnavailable();
    void judgeWholeReply();

    net::Connection& m_connection;
    common::Dialogs& m_dialogs;
    NewAccountOutcome& m_outcome;
    std::string m_request;
    // What has come of the reply so far.
    std::string m_reply;
    bool m_waitingForReply = false;
};

} // namespace account
