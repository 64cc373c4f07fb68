#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace server {

// One client connection's bytes, below the framing: a TCP socket when serving
// (EpollTransport), a pipe in memory when a test or the fuzzer plays the clients
// (MemoryTransport). Everything above it (framing, limits, the turn and its held output,
// closing, admission) is Connections' and is the same over either.
class Transport {
public:
    // What a transport tells its connection. Both are called from the event loop, never from
    // inside a call the connection made to the transport: `gone` in particular comes later
    // than the abort() or closeAfterOutput() that caused it.
    struct Events {
        std::function<void()> readable;
        // The peer has gone, or the connection's close has completed.
        std::function<void()> gone;
    };

    virtual ~Transport() = default;

    // The connection has been admitted: from now on it is told its events.
    virtual void start(Events events) = 0;
    // Nothing more is told, not even the `gone` of a close already under way.
    virtual void stop() = 0;

    virtual std::string peerAddress() const = 0;
    virtual std::uint16_t peerPort() const = 0;
    // Writes still go out: neither closed by the server nor known to be gone.
    virtual bool connected() const = 0;
    // The socket's descriptor, which a turn's writer may write to directly while nothing is
    // unsent; -1 when there is none.
    virtual int descriptor() const = 0;

    virtual std::size_t available() const = 0;
    // Up to `max` of the bytes available; the view lasts until the next read.
    virtual std::string_view read(std::size_t max) = 0;

    // Everything, at once or as soon as the peer takes it.
    virtual void write(std::string_view bytes) = 0;
    // Written but not yet on its way: the peer is not reading.
    virtual std::size_t unsent() const = 0;

    // What was written still goes out, then the connection closes (a FIN).
    virtual void closeAfterOutput() = 0;
    // Closed now; what is still unsent is lost (a reset).
    virtual void abort() = 0;

protected:
    Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;
};

} // namespace server
