/*
 * Tells whether the player is at the window, and calls for attention through Qt and the session
 * bus. Notifications are sent without blocking, and the reply is handled later in the event loop.
 * The id it brings is kept and passed with the next call.
 */
#include "qtattention.h"

#include "text.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <QWidget>

namespace view {

namespace {

// The application's title, and the menu entry the desktop shows it under.
const QString kTitle = QStringLiteral("Quizmint");
const QString kDesktopEntry = QStringLiteral("com.quizmint.Quizmint");

} // namespace

QtAttention::QtAttention(QWidget& window) : QObject(&window), m_window(window) {}

bool QtAttention::windowActive() const
{
    if (!m_window.isVisible() || m_window.isMinimized())
        return false;
    // The window's own boxes and windows stand in front of it while the player uses them.
    for (const QWidget* w = QApplication::activeWindow(); w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        // Climbs from the active window through its owners: a box over a dialog over the main
        // window gets here in two steps. With no active window in this program the loop never
        // runs.
        if (w == &m_window)
            return true;
    }
    return false;
}

void QtAttention::requestAttention()
{
    QApplication::alert(&m_window, 0);
}

void QtAttention::notify(std::string_view summary)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopEntry}};
    // The order and C++ types form the D-Bus signature, so the id must stay unsigned. An id of 0
    // replaces nothing, and -1 leaves the expiry time to the desktop.
    call << kTitle << m_lastNotification << kDesktopEntry << fromBytes(summary) << QString()
         << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                // An error reply leaves the earlier id in place.
                if (reply.isValid())
                    m_lastNotification = reply.value();
                finished->deleteLater();
            });
}

} // namespace view
