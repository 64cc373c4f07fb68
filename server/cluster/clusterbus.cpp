#include "server/cluster/clusterbus.h"

#include <nats/nats.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace server {

// What the client's threads may reach: the handlers and the loop to hand messages to, cut off
// under the lock when the bus goes. Each subscription and the connection keep it alive until
// the client says it will call them no more.
struct ClusterBus::Relay {
    std::mutex mutex;
    // Messages queued for the loop and not yet taken by it.
    std::atomic<int> waiting{0};
    QObject* loop = nullptr;
    std::vector<std::shared_ptr<Handler>> handlers;
    std::function<void(const std::string&)>* lost = nullptr;
    bool lostReported = false;

    void deliver(std::size_t index, QByteArray data, std::chrono::steady_clock::time_point received)
    {
        const std::lock_guard lock(mutex);
        if (!loop || index >= handlers.size())
            return;
        ++waiting;
        QMetaObject::invokeMethod(
            loop,
            [this, handler = handlers[index], data = std::move(data), received] {
                --waiting;
                (*handler)(data, received);
            },
            Qt::QueuedConnection);
    }

    void connectionLost(const std::string& why)
    {
        const std::lock_guard lock(mutex);
        if (!loop || lostReported)
            return;
        lostReported = true;
        auto* handler = lost;
        QMetaObject::invokeMethod(
            loop,
            [handler, why] {
                if (handler && *handler)
                    (*handler)(why);
            },
            Qt::QueuedConnection);
    }
};

namespace {

struct SubscriptionClosure {
    std::shared_ptr<ClusterBus::Relay> relay;
    std::size_t index;
};

void onMessage(natsConnection*, natsSubscription*, natsMsg* msg, void* closure)
{
    const auto received = std::chrono::steady_clock::now();
    auto* c = static_cast<SubscriptionClosure*>(closure);
    QByteArray data(natsMsg_GetData(msg), natsMsg_GetDataLength(msg));
    natsMsg_Destroy(msg);
    c->relay->deliver(c->index, std::move(data), received);
}

void onSubscriptionComplete(void* closure)
{
    delete static_cast<SubscriptionClosure*>(closure);
}

void onDisconnected(natsConnection*, void* closure)
{
    (*static_cast<std::shared_ptr<ClusterBus::Relay>*>(closure))
        ->connectionLost("the connection to the message bus was lost");
}

void onClosed(natsConnection*, void* closure)
{
    auto* relay = static_cast<std::shared_ptr<ClusterBus::Relay>*>(closure);
    (*relay)->connectionLost("the connection to the message bus was closed");
    delete relay;
}

void check(natsStatus status, const char* what)
{
    if (status != NATS_OK)
        throw std::runtime_error(std::string("message bus: ") + what + ": " +
                                 natsStatus_GetText(status));
}

} // namespace

struct ClusterBus::Connection {
    natsOptions* options = nullptr;
    natsConnection* connection = nullptr;
    std::vector<natsSubscription*> subscriptions;

    ~Connection()
    {
        for (natsSubscription* s : subscriptions) {
            natsSubscription_Unsubscribe(s);
            natsSubscription_Destroy(s);
        }
        if (connection) {
            natsConnection_Close(connection);
            natsConnection_Destroy(connection);
        }
        if (options)
            natsOptions_Destroy(options);
    }
};

ClusterBus::ClusterBus(const std::string& url, const std::string& token, const std::string& name)
    : m_connection(std::make_unique<Connection>()), m_relay(std::make_shared<Relay>())
{
    m_relay->loop = &m_loop;
    m_relay->lost = &m_lost;
    Connection& c = *m_connection;
    check(natsOptions_Create(&c.options), "options");
    check(natsOptions_SetURL(c.options, url.c_str()), "address");
    if (!token.empty())
        check(natsOptions_SetToken(c.options, token.c_str()), "token");
    check(natsOptions_SetName(c.options, name.c_str()), "name");
    // A node never needs its own messages back.
    check(natsOptions_SetNoEcho(c.options, true), "options");
    // Messages missed while the connection was down cannot be had again: a reconnect would
    // leave this node guessing what its rooms did meanwhile, so a lost bus ends the node.
    check(natsOptions_SetAllowReconnect(c.options, false), "options");
    // Every publish leaves at once rather than waiting for the client's flusher.
    check(natsOptions_SetSendAsap(c.options, true), "options");
    auto* relayForConnection = new std::shared_ptr<Relay>(m_relay);
    natsOptions_SetDisconnectedCB(c.options, onDisconnected, relayForConnection);
    natsOptions_SetClosedCB(c.options, onClosed, relayForConnection);
    const natsStatus status = natsConnection_Connect(&c.connection, c.options);
    if (status != NATS_OK) {
        c.connection = nullptr;
        delete relayForConnection;
        check(status, ("cannot connect to " + url).c_str());
    }
}

ClusterBus::~ClusterBus()
{
    {
        const std::lock_guard lock(m_relay->mutex);
        m_relay->loop = nullptr;
    }
    m_connection.reset();
}

void ClusterBus::subscribe(const std::string& subject, Handler handler)
{
    std::size_t index;
    {
        const std::lock_guard lock(m_relay->mutex);
        index = m_relay->handlers.size();
        m_relay->handlers.push_back(std::make_shared<Handler>(std::move(handler)));
    }
    auto* closure = new SubscriptionClosure{m_relay, index};
    natsSubscription* sub = nullptr;
    const natsStatus status =
        natsConnection_Subscribe(&sub, m_connection->connection, subject.c_str(), onMessage, closure);
    if (status != NATS_OK) {
        delete closure;
        check(status, ("cannot subscribe to " + subject).c_str());
    }
    natsSubscription_SetOnCompleteCB(sub, onSubscriptionComplete, closure);
    // A busy room sends many messages in a burst; dropping any would leave players behind.
    natsSubscription_SetPendingLimits(sub, -1, -1);
    m_connection->subscriptions.push_back(sub);
}

bool ClusterBus::publish(const std::string& subject, const QByteArray& data)
{
    return natsConnection_Publish(m_connection->connection, subject.c_str(), data.constData(),
                                  static_cast<int>(data.size())) == NATS_OK;
}

bool ClusterBus::drained() const
{
    return m_relay->waiting == 0;
}

bool ClusterBus::flush(int timeoutMs)
{
    return natsConnection_FlushTimeout(m_connection->connection, timeoutMs) == NATS_OK;
}

} // namespace server
