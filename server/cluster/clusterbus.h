#pragma once

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace server {

// The message bus between the nodes: a NATS connection (the C client, on its own threads)
// whose messages reach the Qt event loop as queued calls, in the order each subject
// delivered them. A lost bus is a failure: it is reported once and nothing more arrives.
class ClusterBus final {
public:
    // `received`: when the client's thread had the message, before it waited for the loop.
    using Handler =
        std::function<void(const QByteArray& data, std::chrono::steady_clock::time_point received)>;

    // Connects to `url` (nats://host:port) with `token` (empty: none); throws
    // std::runtime_error with the reason. `name` names the connection on the bus server.
    ClusterBus(const std::string& url, const std::string& token, const std::string& name);
    ~ClusterBus();
    ClusterBus(const ClusterBus&) = delete;
    ClusterBus& operator=(const ClusterBus&) = delete;

    // Each message on `subject` goes to `handler` on the loop that made this bus.
    void subscribe(const std::string& subject, Handler handler);
    // Queued for sending at once; false when the bus is gone.
    bool publish(const std::string& subject, const QByteArray& data);
    // Waits until everything published has reached the bus server.
    bool flush(int timeoutMs);
    // No message has arrived that the loop has not been handed yet: one being handled is the
    // last of those that came together.
    bool drained() const;
    // Called on the loop, once, when the bus connection is lost.
    void onLost(std::function<void(const std::string&)> handler) { m_lost = std::move(handler); }

    struct Relay;

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    QObject m_loop;
    std::shared_ptr<Relay> m_relay;
    std::function<void(const std::string&)> m_lost;
};

} // namespace server
