#pragma once

#include "transport.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTcpServer>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

namespace server {

class EpollTransport;

// A listener that hands on the descriptors it accepts rather than a QTcpSocket each, whose
// socket notifiers would have the event loop poll every connection on every pass.
class DescriptorListener final : public QTcpServer {
public:
    using QTcpServer::QTcpServer;
    ~DescriptorListener() override;
    // What was accepted since the last call; the caller owns the descriptors.
    std::vector<int> takeAccepted() { return std::exchange(m_accepted, {}); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::vector<int> m_accepted;
};

// The accepted sockets of one event loop in one epoll set, which the loop watches as a single
// descriptor. The loop's own poll then looks at a few descriptors, not at every player's: with
// a socket notifier each (QTcpSocket's), each pass of the loop polled all of them, some
// milliseconds at ten thousand, and a turn that came over the bus waited two such passes.
class EpollSockets final {
public:
    EpollSockets();
    ~EpollSockets();
    EpollSockets(const EpollSockets&) = delete;
    EpollSockets& operator=(const EpollSockets&) = delete;

    // A connected socket the caller accepted; the transport owns the descriptor from now on.
    // Its connection is told nothing until start().
    std::unique_ptr<EpollTransport> adopt(int descriptor, std::size_t readBuffer);

private:
    friend class EpollTransport;

    // False when the system refuses (out of watches, or no socket): nothing changed.
    bool watch(EpollTransport& t, std::uint32_t events);
    void forget(EpollTransport& t);
    // Later, on the loop: `gone` of the transport `id`, if it is still there.
    void goneLater(std::uint64_t id);
    void ready();

    int m_epoll;
    QObject m_loop;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unordered_map<std::uint64_t, EpollTransport*> m_members;
    std::uint64_t m_next = 1;
};

// One accepted TCP connection in an EpollSockets set: what arrives is read into a buffer of
// at most `readBuffer` bytes (beyond that TCP holds the peer back), what a write cannot hand
// the socket at once waits here and goes as the peer reads.
class EpollTransport final : public Transport {
public:
    ~EpollTransport() override;

    void start(Events events) override;
    void stop() override;
    std::string peerAddress() const override { return m_address; }
    std::uint16_t peerPort() const override { return m_port; }
    bool connected() const override;
    int descriptor() const override;
    std::size_t available() const override { return m_in.size() - m_inAt; }
    std::string_view read(std::size_t max) override;
    void write(std::string_view bytes) override;
    std::size_t unsent() const override { return m_out.size() - m_outAt; }
    void closeAfterOutput() override;
    void abort() override;

private:
    friend class EpollSockets;
    EpollTransport(EpollSockets& set, std::uint64_t id, int descriptor, std::size_t readBuffer);

    void ready(std::uint32_t events);
    // Reads what there is, as far as the buffer allows; false when the peer has gone.
    bool fill();
    // Sends what waits; false when the socket failed.
    bool flush();
    // What the set is to watch for now.
    void rewatch();
    // The descriptor is closed (any unsent output lost) and the connection told, later.
    void finish();

    enum class State { Open, Closing, Closed };

    EpollSockets& m_set;
    std::uint64_t m_id;
    int m_fd;
    std::size_t m_readBuffer;
    std::string m_address;
    std::uint16_t m_port = 0;
    State m_state = State::Open;
    bool m_started = false;
    bool m_registered = false; // in the set's epoll set
    std::uint32_t m_watching = 0;
    Events m_events;
    std::string m_in;
    std::size_t m_inAt = 0;
    std::string m_chunk;
    std::string m_out;
    std::size_t m_outAt = 0;
};

} // namespace server
