#pragma once

#include "common/dialogs.h"
#include "net/framing.h"

#include <string>
#include <string_view>

namespace game {

class LogReceiver;
class LoginPanel;
class PlayerLists;
class Round;

// Routes each of the server's messages on the main connection to the part of the window that
// owns it.
//
// receive() splits a whole receive into messages before it handles the first: a box opened by
// one message keeps the event loop turning, and a receive arriving meanwhile runs a nested
// receive(), which must find the carried-over text complete. Each call walks its own batch, so
// the nested messages are handled at once and the rest of the interrupted batch afterwards.
class Dispatcher final {
public:
    Dispatcher(common::Dialogs& dialogs, common::Application& application, LoginPanel& loginPanel,
               PlayerLists& players, Round& round);

    void setLogReceiver(LogReceiver* records) { m_records = records; }

    void receive(std::string_view text);
    // The same for a text the caller gives up, which the batch keeps instead of a copy.
    void receiveOwned(std::string&& text);
    // The unterminated rest of what has been received.
    const std::string& pendingData() const { return m_framer.pending(); }
    // A new connection starts with nothing carried over.
    void resetPending() { m_framer = net::Framer(); }

private:
    void handleBatch(const net::MessageBatch& batch);
    // False ends the batch.
    bool handleMessage(std::string_view message);
    // A hint for a message still to come in the batch.
    void prefetchFor(std::string_view message);

    common::Dialogs& m_dialogs;
    common::Application& m_application;
    LoginPanel& m_loginPanel;
    PlayerLists& m_players;
    Round& m_round;
    LogReceiver* m_records = nullptr;
    net::Framer m_framer;
};

} // namespace game
