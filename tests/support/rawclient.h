#pragma once

#include "eventwait.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// One raw connection to a server on 127.0.0.1: sends exact request texts and collects the
// server's messages as the client frames them (cut at "***", each trimmed of blanks).
class RawClient final {
public:
    using Messages = std::vector<std::string>;
    // NotReading: the connection takes nothing in, like a frozen client (its kernel buffer
    // and a small read buffer fill, then the server's writes back up).
    enum class Mode { Reading, NotReading };

    explicit RawClient(std::uint16_t port, Mode mode = Mode::Reading);
    // From another local address (127.0.0.2 and so on), as another host would come.
    RawClient(std::uint16_t port, const QHostAddress& from);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_connected; }
    // A Reading connection stops taking anything in, as a slow link holds back, and goes on
    // later with what waited meanwhile.
    void pauseReading();
    void resumeReading();
    void send(std::string_view text);

    // Waits until a message equal to `text` has arrived after the ones already taken; returns
    // every message up to and including it, and moves past them. Empty when it never came.
    Messages takeUntil(std::string_view text, int timeoutMs = kDeadlineMs);
    // As takeUntil, up to the first message that starts with `prefix`.
    Messages takeThroughPrefix(std::string_view prefix, int timeoutMs = kDeadlineMs);
    // As takeThroughPrefix, and returns only that message (empty when none came).
    std::string takeStartingWith(std::string_view prefix, int timeoutMs = kDeadlineMs);
    // The messages not yet taken, and takes them.
    Messages takeAll();
    // Everything the server sent before a GET_LOG sent now, once its reply has come (the
    // transaction logs themselves are left out). When no reply comes, the last entry says so.
    Messages drain();
    // Sends GET_LOG; synced() turns true when its reply has come. The reply is not kept among
    // the messages, so a test can use it as a barrier.
    void sync();
    bool synced() const { return m_syncReplies == m_syncsSent; }

    bool waitClosed(int timeoutMs = kDeadlineMs);
    bool closed() const { return m_closed; }
    const Messages& all() const { return m_messages; }
    std::size_t received() const { return m_messages.size(); }

    // LOGIN, then waits for the login's reply (LOGIN_SUCCESSFUL, INVALID_LOGIN or
    // ALREADY_LOGGED_IN) and returns it; empty when none came.
    std::string login(std::string_view user, std::string_view password);
    // LOGIN, then returns the first message that came, whatever it is.
    std::string firstReplyToLogin(std::string_view user, std::string_view password);
    // What the client does after LOGIN_SUCCESSFUL, or on "Go!": the question query, then the
    // join; waits until the room's time has arrived and returns the messages up to it.
    Messages join(std::string_view roomCode);

private:
    RawClient(std::uint16_t port, Mode mode, const QHostAddress* from);
    void readAll();
    // Index of the first message not yet taken that matches, waiting for it.
    std::size_t waitForMessage(const std::function<bool(const std::string&)>& matches,
                               int timeoutMs);
    Messages take(std::size_t through);

    std::unique_ptr<QTcpSocket> m_socket;
    bool m_connected = false;
    std::string m_pending;
    Messages m_messages;
    std::size_t m_taken = 0;
    bool m_closed = false;
    bool m_paused = false;
    int m_syncsSent = 0;
    int m_syncReplies = 0;
};

} // namespace testing_support
