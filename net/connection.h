#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace net {

// The four events of a connection. They arrive from the event loop, one at a time, on the
// thread that owns the connection.
class ConnectionEvents {
public:
    virtual ~ConnectionEvents() = default;
    virtual void onConnected() = 0;
    virtual void onConnectFailed() = 0;
    virtual void onDataAvailable() = 0;
    virtual void onClose() = 0;
};

// A send on a connection that is not connected.
class NotConnectedError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Active with an empty host.
class HostNotSetError final : public std::runtime_error {
public:
    HostNotSetError() : std::runtime_error("Host not set") {}
};

// An asynchronous TCP client: switching it on starts an attempt and returns at once; every
// outcome arrives as an event.
class Connection {
public:
    virtual ~Connection() = default;

    virtual bool active() const = 0;
    // Setting the value it already has does nothing; so a fresh attempt is false, then true.
    // True with an empty host throws HostNotSetError. False closes without an OnClose event.
    virtual void setActive(bool active) = 0;

    virtual const std::string& host() const = 0;
    // Taken for the next attempt.
    virtual void setHost(std::string host) = 0;
    virtual std::uint16_t port() const = 0;
    virtual void setPort(std::uint16_t port) = 0;

    // Writes what it can at once and queues the rest, in order. Throws NotConnectedError with
    // "(Host <host>:<port>) Socket not connected" unless connected.
    virtual void sendText(std::string_view text) = 0;
    // Everything received and not yet read; empty when nothing waits.
    virtual std::string readAvailable() = 0;

    void setEvents(ConnectionEvents* events) { m_events = events; }

protected:
    ConnectionEvents* events() const { return m_events; }

    std::string notConnectedText() const
    {
        return "(Host " + host() + ":" + std::to_string(port()) + ") Socket not connected";
    }

private:
    ConnectionEvents* m_events = nullptr;
};

} // namespace net
