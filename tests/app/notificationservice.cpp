// A desktop notification service of the tests' own: holds org.freedesktop.Notifications on the
// session bus, answers every Notify with a fresh id and writes what it was sent to standard
// output, one line per call ("Notify", then the application, the id it replaces, the icon, the
// summary and the body, tab-separated). "ready" is its first line, once the name is its own.
// With --silent it takes every call and answers none, as a hung desktop service would.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

class Notifications final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit Notifications(bool silent) : m_silent(silent) {}

public slots:
    uint Notify(const QString& application, uint replaces, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        const QStringList fields{
            QStringLiteral("Notify"), application, QString::number(replaces), icon, summary, body};
        std::printf("%s\n", fields.join(QLatin1Char('\t')).toUtf8().constData());
        std::fflush(stdout);
        if (m_silent) {
            setDelayedReply(true);
            m_unanswered.push_back(message());
            return 0;
        }
        return ++m_lastId;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("Quizmint tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("notificationservice");
    }
    void CloseNotification(uint) {}

private:
    const bool m_silent;
    uint m_lastId = 0;
    QList<QDBusMessage> m_unanswered;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Notifications notifications(application.arguments().contains(QStringLiteral("--silent")));
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notificationservice: %s\n",
                     bus.lastError().message().toUtf8().constData());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "notificationservice.moc"
