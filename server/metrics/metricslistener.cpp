#include "server/metrics/metricslistener.h"

#include <QTcpSocket>

namespace server {

namespace {

constexpr std::string_view kMetricsPath = "/metrics";
// The version of the text format that Prometheus asks for and prometheus-cpp writes.
constexpr std::string_view kMetricsType = "text/plain; version=0.0.4; charset=utf-8";

// Where the request's head ends, or -1 while it has not come whole.
qsizetype headEnd(const QByteArray& request)
{
    const qsizetype crlf = request.indexOf("\r\n\r\n");
    const qsizetype lf = request.indexOf("\n\n");
    if (crlf < 0)
        return lf;
    return lf < 0 ? crlf : std::min(crlf, lf);
}

} // namespace

MetricsListener::MetricsListener(Render render) : MetricsListener(std::move(render), Limits{}) {}

MetricsListener::MetricsListener(Render render, Limits limits)
    : m_render(std::move(render)), m_limits(limits)
{
    connect(&m_listener, &QTcpServer::newConnection, this, [this] { accept(); });
}

MetricsListener::~MetricsListener()
{
    m_listener.close();
    for (auto& [socket, scrape] : m_scrapes) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

bool MetricsListener::listen(const QHostAddress& address, quint16 port, std::string* error)
{
    if (m_listener.listen(address, port))
        return true;
    if (error)
        *error = m_listener.errorString().toStdString();
    return false;
}

void MetricsListener::accept()
{
    while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
        if (m_scrapes.size() >= m_limits.maxOpen) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto scrape = std::make_unique<Scrape>();
        scrape->socket = socket;
        // Qt reads no more than this ahead of us: a flood stays in the kernel.
        socket->setReadBufferSize(static_cast<qint64>(m_limits.maxRequest) + 1);
        scrape->deadline.setSingleShot(true);
        Scrape* s = scrape.get();
        connect(&scrape->deadline, &QTimer::timeout, this, [this, s] {
            if (!s->answered)
                answer(*s, "408 Request Timeout", "request not complete in time\n");
            else
                cutOff(*s); // the answer was not taken in
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, s] { read(*s); });
        // Queued: the socket is deleted only once its own signal has returned.
        connect(
            socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); },
            Qt::QueuedConnection);
        scrape->deadline.start(m_limits.timeLimit);
        m_scrapes.emplace(socket, std::move(scrape));
        read(*s);
    }
}

void MetricsListener::read(Scrape& s)
{
    if (s.answered) {
        s.socket->readAll(); // whatever follows the request is not read as another
        return;
    }
    s.request += s.socket->read(static_cast<qint64>(m_limits.maxRequest) + 1 - s.request.size());
    const qsizetype end = headEnd(s.request);
    if (end < 0) {
        if (static_cast<std::size_t>(s.request.size()) > m_limits.maxRequest)
            answer(s, "431 Request Header Fields Too Large", "request too large\n");
        return;
    }
    // "GET /metrics HTTP/1.1": the method, the target (a query is allowed and ignored), the
    // version.
    const QList<QByteArray> words = s.request.left(s.request.indexOf('\n')).trimmed().split(' ');
    if (words.size() != 3 || !words[2].startsWith("HTTP/1.")) {
        answer(s, "400 Bad Request", "not an HTTP/1 request\n");
        return;
    }
    QByteArray target = words[1];
    if (const qsizetype query = target.indexOf('?'); query >= 0)
        target.truncate(query);
    if (words[0] != "GET" || target != QByteArray(kMetricsPath.data(), kMetricsPath.size())) {
        answer(s, "404 Not Found", "only GET /metrics is served here\n");
        return;
    }
    answer(s, "200 OK", m_render(), kMetricsType);
}

void MetricsListener::answer(Scrape& s, std::string_view status, std::string_view body,
                             std::string_view contentType)
{
    s.answered = true;
    std::string out = "HTTP/1.1 ";
    out += status;
    out += "\r\nContent-Type: ";
    out += contentType;
    out += "\r\nContent-Length: " + std::to_string(body.size());
    out += "\r\nConnection: close\r\n\r\n";
    out += body;
    s.socket->write(out.data(), static_cast<qint64>(out.size()));
    // Closes once the answer has gone out; the deadline still cuts off a peer that does not
    // take it in.
    s.socket->disconnectFromHost();
    if (!s.deadline.isActive())
        s.deadline.start(m_limits.timeLimit);
}

void MetricsListener::cutOff(Scrape& s)
{
    QTcpSocket* socket = s.socket;
    socket->abort();
    // From the loop: whether or not the abort told of the disconnection.
    QMetaObject::invokeMethod(
        this, [this, socket] { forget(socket); }, Qt::QueuedConnection);
}

void MetricsListener::forget(QTcpSocket* socket)
{
    const auto it = m_scrapes.find(socket);
    if (it == m_scrapes.end())
        return;
    socket->disconnect(this);
    socket->deleteLater();
    m_scrapes.erase(it);
}

} // namespace server
