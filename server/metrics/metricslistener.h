#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class QTcpSocket;

namespace server {

// The operator's metrics address: answers "GET /metrics" over HTTP/1.x with what `render`
// returns (Prometheus' text format), anything else with 404, and closes each connection after
// one answer.
//
// It runs on the game's event loop rather than on threads of its own: `render` reads the
// server's state (rooms, connections, the hash pool) where it lives, with no lock, and one
// scrape costs a few microseconds of the loop. Nothing on it waits: a request is read as it
// arrives, one over 8 KiB or not complete within 5 s is answered with an error and closed,
// an answer not taken in by then is cut off, and at most 16 scrapes are open at once (a
// further one is closed at once). A slow or hostile scraper therefore costs the game nothing
// but its descriptor.
class MetricsListener final : public QObject {
public:
    using Render = std::function<std::string()>;

    struct Limits {
        std::size_t maxRequest = 8 * 1024;
        std::chrono::milliseconds timeLimit{5000};
        std::size_t maxOpen = 16;
    };

    explicit MetricsListener(Render render);
    MetricsListener(Render render, Limits limits);
    ~MetricsListener() override;

    // False with a reason when the address cannot be bound.
    bool listen(const QHostAddress& address, quint16 port, std::string* error);
    QHostAddress address() const { return m_listener.serverAddress(); }
    quint16 port() const { return m_listener.serverPort(); }

private:
    struct Scrape {
        QTcpSocket* socket = nullptr;
        QByteArray request;
        QTimer deadline;
        bool answered = false;
    };

    void accept();
    void read(Scrape& scrape);
    void answer(Scrape& scrape, std::string_view status, std::string_view body,
                std::string_view contentType = "text/plain; charset=utf-8");
    void cutOff(Scrape& scrape);
    void forget(QTcpSocket* socket);

    Render m_render;
    Limits m_limits;
    QTcpServer m_listener;
    std::unordered_map<QTcpSocket*, std::unique_ptr<Scrape>> m_scrapes;
};

} // namespace server
