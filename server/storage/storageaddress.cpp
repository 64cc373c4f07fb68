/*
 * Turns the text that names a database into its parts, and those parts into a printable address or
 * the settings of a Qt connection. parse() tells a file path from a PostgreSQL address, cuts the
 * address at its delimiters and percent-decodes the pieces afterwards, so that an encoded
 * delimiter stays data. The first problem it finds ends the parse with a message in place of an
 * address. display() and configure() then work from the decoded fields; configure() hands them
 * over raw except for the options, which connectOptions() quotes.
 */
#include "server/storage/storageaddress.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace server {

namespace {

// Keywords that may follow "?" besides the parts of the address itself. Anything else is
// refused rather than handed to libpq unread: a typo should not silently mean a default.
constexpr const char* kPassedOptions[] = {
    "sslmode",
    "sslrootcert",
    "sslcert",
    "sslkey",
    "connect_timeout",
    "application_name",
    "target_session_attrs",
    "keepalives",
    "keepalives_idle",
    "keepalives_interval",
    "keepalives_count",
    "tcp_user_timeout",
};

// Nothing means a broken escape, which parse() turns into an error; an empty part is valid and
// decodes to an empty string. Escapes are bytes of UTF-8, so "%C3%A9" becomes one letter.
std::optional<QString> decoded(QStringView part)
{
    // A "%" that does not start a valid escape is refused rather than passed on as is.
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (part[i] != QLatin1Char('%'))
            continue;
        const auto hex = [](QChar c) {
            return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                   (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                   (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        };
        // Both digits must lie inside the part: in "a%4" the "%" is at index 1, and 1 + 2 reaches
        // the size 3, so it is refused before part[i + 2] is read.
        if (i + 2 >= part.size() || !hex(part[i + 1]) || !hex(part[i + 2]))
            return std::nullopt;
    }
    return QUrl::fromPercentEncoding(part.toUtf8());
}

bool isPassedOption(const QString& key)
{
    // The match is exact, letter case included: "SSLMODE" is refused.
    for (const char* known : kPassedOptions)
        if (key == QLatin1String(known))
            return true;
    return false;
}

// A value inside libpq's key='value' syntax.
QString quoted(QString value)
{
    // Backslashes go first. The other way round, those added before quotes would be doubled too,
    // and the quote would end the value early. As written, it's becomes 'it\'s'.
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

std::optional<int> portNumber(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // toInt() reports text that is not a number or overflows an int; the range test then refuses
    // the likes of 0, -5 and 70000.
    if (!ok || port <= 0 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

std::variant<StorageAddress, std::string> StorageAddress::parse(const QString& text)
{
    StorageAddress a;
    if (text.isEmpty())
        return std::string("the database address is empty");
    QString rest;
    if (text.startsWith(QLatin1String("postgresql://")))
        rest = text.mid(13);
    else if (text.startsWith(QLatin1String("postgres://")))
        rest = text.mid(11);
    else if (text.contains(QLatin1String("://")))
        return std::string("unknown kind of database address (only postgresql:// or a file name)");
    else {
        a.path = text;
        return a;
    }
    a.kind = Kind::PostgreSQL;

    QString query;
    // The order of the cuts matters: query, path, then user part, so that an "@" or ":" further
    // right is not taken for the end of the user or host. "u:p@db1:5433/game?sslmode=require"
    // gives up "sslmode=require", "game" and "u:p" in turn and leaves "db1:5433". A "/" or "?" in
    // a password therefore has to be percent-encoded.
    if (const auto q = rest.indexOf(QLatin1Char('?')); q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    QString path;
    if (const auto slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
        path = rest.mid(slash + 1);
        rest.truncate(slash);
    }
    // The password may hold "@" only percent-encoded; the last "@" ends the user part.
    if (const auto at = rest.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString userInfo = rest.left(at);
        rest = rest.mid(at + 1);
        // The first colon splits, so a password may contain more of them: "u:a:b" is user "u" with
        // password "a:b".
        const auto colon = userInfo.indexOf(QLatin1Char(':'));
        const auto user =
            decoded(colon >= 0 ? QStringView(userInfo).left(colon) : QStringView(userInfo));
        // Without a colon this holds an empty string rather than nothing, or the test below would
        // report a broken escape.
        const auto password =
            colon >= 0 ? decoded(QStringView(userInfo).mid(colon + 1)) : QString();
        if (!user || !password)
            return std::string("the database address has a broken %-escape in its user part");
        a.user = *user;
        a.password = *password;
    }
    if (rest.contains(QLatin1Char(',')))
        return std::string("the database address names several hosts; give one");
    QString hostPart = rest;
    QString portPart;
    // Brackets keep the colons of an IPv6 address apart from the one before the port: "[::1]:5433"
    // has its "]" at 4, which gives the host "::1" and the port text ":5433".
    if (hostPart.startsWith(QLatin1Char('['))) {
        const auto close = hostPart.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::string("the database address has an unclosed [ in its host");
        portPart = hostPart.mid(close + 1);
        hostPart = hostPart.mid(1, close - 1);
        if (!portPart.isEmpty() && !portPart.startsWith(QLatin1Char(':')))
            return std::string("the database address has text after its host's ]");
        portPart = portPart.mid(1);
    } else if (const auto colon = hostPart.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        portPart = hostPart.mid(colon + 1);
        hostPart.truncate(colon);
    }
    const auto host = decoded(hostPart);
    const auto database = decoded(path);
    if (!host || !database)
        return std::string("the database address has a broken %-escape");
    a.host = *host;
    a.database = *database;
    // An empty port text, as in "db1:" or "[::1]", leaves the port at -1, and configure() then
    // does not set one.
    if (!portPart.isEmpty()) {
        const auto port = portNumber(portPart);
        if (!port)
            return std::string("the database address has a port that is not 1 to 65535");
        a.port = *port;
    }

    if (!query.isEmpty()) {
        // Parameters overwrite what the address itself gave, and a later one an earlier:
        // "db1/game?host=db2" ends with the host db2. Passed options are appended instead, so a
        // repeated one is kept twice.
        for (const QString& pair : query.split(QLatin1Char('&'))) {
            const auto eq = pair.indexOf(QLatin1Char('='));
            // Refuses "=x", a bare name, and the empty piece that a trailing "&" leaves.
            // "sslmode=" passes with an empty value.
            if (eq <= 0)
                return "the database address has a parameter without a value: " +
                       pair.toStdString();
            const QString key = pair.left(eq);
            const auto value = decoded(QStringView(pair).mid(eq + 1));
            if (!value)
                return "the database address has a broken %-escape in " + key.toStdString();
            if (key == QLatin1String("host")) {
                a.host = *value;
            } else if (key == QLatin1String("port")) {
                const auto port = portNumber(*value);
                if (!port)
                    return std::string("the database address has a port that is not 1 to 65535");
                a.port = *port;
            } else if (key == QLatin1String("user")) {
                a.user = *value;
            } else if (key == QLatin1String("password")) {
                // Kept out of the options, because display() prints those.
                a.password = *value;
            } else if (key == QLatin1String("dbname")) {
                a.database = *value;
            } else if (isPassedOption(key)) {
                // Qt's driver reads ";" in its options as a separator.
                if (value->contains(QLatin1Char(';')))
                    return "the database address parameter " + key.toStdString() +
                           " must not contain \";\"";
                a.options.emplace_back(key, *value);
            } else {
                return "the database address has an unknown parameter " + key.toStdString();
            }
        }
    }
    return a;
}

std::string StorageAddress::display() const
{
    if (kind == Kind::SQLite)
        return path.toStdString();
    // Built from the parts, so that no form of the password can slip through.
    const auto enc = [](const QString& s) {
        return QUrl::toPercentEncoding(s, QByteArray(), QByteArray("@:/?&=")).toStdString();
    };
    std::string out = "postgresql://";
    if (!user.isEmpty())
        out += enc(user) + "@";
    const bool socketFolder = host.startsWith(QLatin1Char('/'));
    if (!socketFolder) {
        out += host.contains(QLatin1Char(':')) ? '[' + host.toStdString() + ']' : enc(host);
        if (port != -1)
            out += ':' + std::to_string(port);
    }
    out += '/' + enc(database);
    std::string params;
    if (socketFolder) {
        params += "host=" + QUrl::toPercentEncoding(host, QByteArray("/")).toStdString();
        if (port != -1)
            params += "&port=" + std::to_string(port);
    }
    for (const auto& [key, value] : options) {
        if (!params.empty())
            params += "&";
        params += key.toStdString() + "=" + enc(value);
    }
    if (!params.empty())
        out += "?" + params;
    return out;
}

// Two options come out as sslmode='require';connect_timeout='5'.
QString StorageAddress::connectOptions() const
{
    QStringList parts;
    for (const auto& [key, value] : options)
        parts.push_back(key + QLatin1Char('=') + quoted(value));
    return parts.join(QLatin1Char(';'));
}

} // namespace server

namespace server {

// Has to run before the connection is opened, since that is when Qt reads these settings.
void StorageAddress::configure(QSqlDatabase& db) const
{
    if (kind == Kind::SQLite) {
        db.setDatabaseName(path);
        return;
    }
    db.setHostName(host);
    if (port != -1)
        db.setPort(port);
    db.setUserName(user);
    db.setPassword(password);
    db.setDatabaseName(database);
    db.setConnectOptions(connectOptions());
}

} // namespace server
