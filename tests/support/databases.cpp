#include "databases.h"

#include "server/storage/storageaddress.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace testing_support {

namespace {

server::StorageAddress parsed(const QString& address)
{
    auto result = server::StorageAddress::parse(address);
    if (const auto* error = std::get_if<std::string>(&result))
        throw std::runtime_error("test database address: " + *error);
    return std::get<server::StorageAddress>(result);
}

// One short connection per call: the tests run in parallel processes.
void onDatabase(const server::StorageAddress& address,
                const std::function<void(QSqlDatabase&)>& work)
{
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("quizmint-test-admin-%1").arg(counter++);
    {
        const bool sqlite = address.kind == server::StorageAddress::Kind::SQLite;
        QSqlDatabase db = QSqlDatabase::addDatabase(
            sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        address.configure(db);
        if (!db.open())
            throw std::runtime_error("cannot reach the test database: " +
                                     db.lastError().text().toStdString());
        try {
            work(db);
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void onServer(const std::function<void(QSqlDatabase&)>& work)
{
    onDatabase(parsed(postgresAdminAddress()), work);
}

void run(QSqlDatabase& db, const QString& sql, const QString& bound = {})
{
    QSqlQuery q(db);
    // PostgreSQL prepares no DDL: only a statement with a value goes through prepare().
    bool ok = false;
    if (bound.isNull()) {
        ok = q.exec(sql);
    } else {
        if (!q.prepare(sql))
            throw std::runtime_error("test database: " + q.lastError().text().toStdString());
        q.addBindValue(bound);
        ok = q.exec();
    }
    if (!ok)
        throw std::runtime_error("test database: " + q.lastError().text().toStdString());
}

QString withDatabase(const QString& adminAddress, const QString& name)
{
    server::StorageAddress a = parsed(adminAddress);
    a.database = name;
    QString out = QStringLiteral("postgresql://");
    const auto enc = [](const QString& s) {
        return QString::fromLatin1(QUrl::toPercentEncoding(s));
    };
    if (!a.user.isEmpty()) {
        out += enc(a.user);
        if (!a.password.isEmpty())
            out += QLatin1Char(':') + enc(a.password);
        out += QLatin1Char('@');
    }
    out += QLatin1Char('/') + name + QStringLiteral("?host=") + enc(a.host);
    if (a.port != -1)
        out += QStringLiteral("&port=%1").arg(a.port);
    return out;
}

// Names are made here, never taken from outside, and stay within [a-z0-9_].
QString checkedName(const QString& name)
{
    for (const QChar c : name)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')))
            throw std::runtime_error("unexpected test database name");
    return name;
}

// The databases this process made on the test server, dropped once its tests have run: each
// holds a copy of the template (several megabytes), and a whole run makes hundreds.
std::vector<QString>& madeDatabases()
{
    static std::vector<QString> names;
    return names;
}

class DropMadeDatabases final : public testing::Environment {
public:
    void TearDown() override
    {
        for (const QString& name : madeDatabases()) {
            try {
                // Whatever a test left connected (a server it started, a cut connection
                // not yet noticed) is ended with it.
                onServer([&](QSqlDatabase& db) {
                    run(db, QStringLiteral("DROP DATABASE IF EXISTS ") + name +
                                QStringLiteral(" WITH (FORCE)"));
                });
            } catch (const std::exception& e) {
                ADD_FAILURE() << "test database " << name.toStdString()
                              << " not dropped: " << e.what();
            }
        }
        madeDatabases().clear();
    }
};

// Registered as the tests are, before any of them runs.
[[maybe_unused]] const testing::Environment* const kDropMadeDatabases =
    testing::AddGlobalTestEnvironment(new DropMadeDatabases);

} // namespace

QString postgresAdminAddress()
{
    return qEnvironmentVariable("QUIZMINT_TEST_POSTGRES");
}

bool storageAvailable(StorageKind kind)
{
    return kind == StorageKind::SQLite || !postgresAdminAddress().isEmpty();
}

QString freshDatabase(StorageKind kind, const QTemporaryDir& folder, const QString& fileName)
{
    if (kind == StorageKind::SQLite)
        return folder.filePath(fileName);
    static std::atomic<int> counter{0};
    const QString name =
        checkedName(QStringLiteral("quizmint_%1_%2")
                        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
                        .arg(counter++));
    // Identifiers cannot be bound; the name is our own, checked above.
    onServer([&](QSqlDatabase& db) { run(db, QStringLiteral("CREATE DATABASE ") + name); });
    madeDatabases().push_back(name);
    return withDatabase(postgresAdminAddress(), name);
}

void execute(const QString& address, const QString& sql, const QString& bound)
{
    onDatabase(parsed(address), [&](QSqlDatabase& db) { run(db, sql, bound); });
}

QString databaseName(const QString& postgresAddress)
{
    return parsed(postgresAddress).database;
}

void cutConnections(const QString& postgresAddress, bool refuse)
{
    const QString name = checkedName(databaseName(postgresAddress));
    onServer([&](QSqlDatabase& db) {
        if (refuse)
            run(db, QStringLiteral("ALTER DATABASE ") + name +
                        QStringLiteral(" ALLOW_CONNECTIONS false"));
        run(db,
            // With a timeout the call returns once the connections are really gone.
            QStringLiteral("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity"
                           " WHERE datname = ? AND pid <> pg_backend_pid()"),
            name);
    });
}

void allowConnections(const QString& postgresAddress)
{
    const QString name = checkedName(databaseName(postgresAddress));
    onServer([&](QSqlDatabase& db) {
        run(db,
            QStringLiteral("ALTER DATABASE ") + name + QStringLiteral(" ALLOW_CONNECTIONS true"));
    });
}

} // namespace testing_support
