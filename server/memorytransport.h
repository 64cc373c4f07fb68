#pragma once

#include "transport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace server {

struct MemoryPipe;

// The client's end of a connection in memory, played by a test or the fuzzer. What it sends
// reaches the server when the event loop next runs, as over TCP; when it closes, the server
// reads what it sent before and then finds it gone.
class MemoryPeer {
public:
    enum class Closed { No, AfterOutput, Aborted };

    explicit MemoryPeer(std::shared_ptr<MemoryPipe> pipe);

    void send(std::string_view bytes);
    // As a client closing its socket. Nothing more is sent or taken.
    void close();
    // What the server has written and this end has not taken yet, in order.
    std::string take();
    // Whether and how the server closed the connection: after its output (a FIN), or at once
    // (a reset, also when the server drops the connection without closing it).
    Closed closed() const;

private:
    std::shared_ptr<MemoryPipe> m_pipe;
};

// The server's end, handed to Connections::open. The peer holds up to `window` bytes it has
// not taken; what the server writes beyond that is unsent, so a peer that stops taking looks
// like a client that stops reading. Unlike a socket it takes in all the peer sends at once:
// a test that floods it holds the flood in memory.
class MemoryTransport final : public Transport {
public:
    struct Ends {
        std::unique_ptr<MemoryTransport> server;
        MemoryPeer peer;
    };
    static constexpr std::size_t kDefaultWindow = 4 * 1024 * 1024;
    static Ends open(std::string address, std::uint16_t port,
                     std::size_t window = kDefaultWindow);

    explicit MemoryTransport(std::shared_ptr<MemoryPipe> pipe);
    ~MemoryTransport() override;

    void start(Events events) override;
    void stop() override;
    std::string peerAddress() const override;
    std::uint16_t peerPort() const override;
    bool connected() const override;
    int descriptor() const override { return -1; }
    std::size_t available() const override;
    std::string_view read(std::size_t max) override;
    void write(std::string_view bytes) override;
    std::size_t unsent() const override;
    void closeAfterOutput() override;
    void abort() override;

private:
    friend class MemoryPeer;
    enum class Event { Readable, Gone };
    // Told from the event loop, unless stopped or destroyed by then.
    void post(Event event);
    void closeBy(MemoryPeer::Closed how);

    std::shared_ptr<MemoryPipe> m_pipe;
    Events m_events;
    bool m_started = false;
    bool m_readablePosted = false;
    std::string m_chunk;
};

} // namespace server
