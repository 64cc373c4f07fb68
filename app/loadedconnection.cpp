// The client program's connection: QtNetwork loaded, in the module quizmint-tcp.so, when the
// first connection opens (see serverconnection.h).

#include "app/modulepath.h"
#include "app/serverconnection.h"

#include <QMetaObject>
#include <QObject>
#include <QtGlobal>

#include <utility>

namespace app {

namespace {

constexpr char kModuleName[] = "quizmint-tcp.so";
constexpr char kEntryPoint[] = "quizmint_new_tcp_connection";
using NewConnection = net::Connection* (*)(const char* host, std::uint16_t port);

// Stands in for the module's connection until the first attempt, then hands everything to it;
// its events come back through here, so that whoever listens here is told.
class LoadedConnection final : public net::Connection, private net::ConnectionEvents {
public:
    LoadedConnection(std::string host, std::uint16_t port, std::filesystem::path module)
        : m_host(std::move(host)), m_port(port), m_module(std::move(module))
    {
    }

    bool active() const override { return m_real ? m_real->active() : m_active; }
    void setActive(bool active) override
    {
        if (!m_real && active && !m_active) {
            if (m_host.empty())
                throw net::HostNotSetError();
            load();
        }
        if (m_real) {
            m_real->setActive(active);
            return;
        }
        // No module: an attempt that fails, as one to a server that is not there.
        if (active == m_active)
            return;
        m_active = active;
        ++m_attempt;
        if (active) {
            QMetaObject::invokeMethod(
                &m_context,
                [this, attempt = m_attempt] {
                    if (attempt == m_attempt)
                        onConnectFailed();
                },
                Qt::QueuedConnection);
        }
    }
    const std::string& host() const override { return m_real ? m_real->host() : m_host; }
    void setHost(std::string host) override
    {
        if (m_real)
            m_real->setHost(std::move(host));
        else
            m_host = std::move(host);
    }
    std::uint16_t port() const override { return m_real ? m_real->port() : m_port; }
    void setPort(std::uint16_t port) override
    {
        if (m_real)
            m_real->setPort(port);
        else
            m_port = port;
    }
    void sendText(std::string_view text) override
    {
        if (!m_real)
            throw net::NotConnectedError(notConnectedText());
        m_real->sendText(text);
    }
    std::string readAvailable() override { return m_real ? m_real->readAvailable() : std::string(); }

private:
    void load()
    {
        const auto make = reinterpret_cast<NewConnection>(
            app::loadModuleEntry(m_module, kEntryPoint, "no connections"));
        if (!make)
            return;
        m_real.reset(make(m_host.c_str(), m_port));
        m_real->setEvents(this);
    }

    void onConnected() override
    {
        if (events())
            events()->onConnected();
    }
    void onConnectFailed() override
    {
        if (events())
            events()->onConnectFailed();
    }
    void onDataAvailable() override
    {
        if (events())
            events()->onDataAvailable();
    }
    void onClose() override
    {
        if (events())
            events()->onClose();
    }

    std::string m_host;
    std::uint16_t m_port;
    std::filesystem::path m_module;
    std::unique_ptr<net::Connection> m_real;
    // Without the module: the attempt's state and its failure, posted.
    bool m_active = false;
    quint64 m_attempt = 0;
    QObject m_context;
};

} // namespace

std::unique_ptr<net::Connection> serverConnection(std::string host, std::uint16_t port,
                                                  const std::filesystem::path& executableFolder)
{
    return std::make_unique<LoadedConnection>(std::move(host), port,
                                              modulePath(executableFolder, kModuleName));
}

} // namespace app
