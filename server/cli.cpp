#include "cli.h"

#include "demobots.h"
#include "server/storage/storageaddress.h"

#include "common/cp1252.h"
#include "common/hostport.h"
#include "net/messages.h"

#include <algorithm>
#include <cmath>

namespace server {

namespace {

std::optional<std::chrono::milliseconds> seconds(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value > 0) || value > 86400)
        return std::nullopt;
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(value * 1000)));
}

bool parseAddress(const QString& text, QHostAddress& address, quint16& port)
{
    const auto split = common::splitHostPort(text.toStdString());
    if (!split)
        return false;
    const QHostAddress parsed(QString::fromStdString(split->host));
    if (parsed.isNull())
        return false;
    address = parsed;
    port = split->port;
    return true;
}

// "ADDR:PORT", or a port alone on this machine's loopback: metrics are for the operator.
bool parseMetrics(const QString& text, ServerConfig& config)
{
    bool isPort = false;
    const uint port = text.toUInt(&isPort);
    if (isPort) {
        if (port > 65535)
            return false;
        config.metricsAddress = QHostAddress(QHostAddress::LocalHost);
        config.metricsPort = static_cast<quint16>(port);
        return true;
    }
    return parseAddress(text, config.metricsAddress, config.metricsPort);
}

// The notice in the client's code page, without control characters.
std::optional<std::string> noticeBytes(const QString& text)
{
    auto bytes = common::toCp1252Exactly(text);
    if (bytes && std::any_of(bytes->begin(), bytes->end(),
                             [](char c) { return static_cast<unsigned char>(c) < 32; }))
        return std::nullopt;
    return bytes;
}

bool nodeName(const QString& name)
{
    if (name.isEmpty() || name.size() > 32)
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') ||
               c == QLatin1Char('-');
    });
}

} // namespace

std::variant<CommandLine, std::string> parseCommandLine(const QStringList& arguments)
{
    CommandLine cl;
    cl.config.passwordLimits = PasswordLimits::fromEnvironment();
    QStringList positional;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            cl.mode = CommandLine::Mode::Help;
            return cl;
        }
        if (arg == QLatin1String("--demo")) {
            cl.demo = true;
        } else if (arg == QLatin1String("--bots")) {
            const auto v = value();
            bool ok = false;
            const uint count = v ? v->toUInt(&ok) : 0;
            if (!ok || count > kMaxDemoBots)
                return "--bots needs a number from 0 to " + std::to_string(kMaxDemoBots);
            cl.demoBots = count;
        } else if (arg == QLatin1String("--bot-key")) {
            const auto v = value();
            if (!v || v->isEmpty())
                return std::string("--bot-key needs a file name");
            cl.botKeyFile = *v;
        } else if (arg == QLatin1String("--listen")) {
            const auto v = value();
            if (!v || !parseAddress(*v, cl.config.address, cl.config.port))
                return std::string("--listen needs ADDR:PORT, for example 127.0.0.1:1250");
        } else if (arg == QLatin1String("--metrics")) {
            const auto v = value();
            if (!v || !parseMetrics(*v, cl.config))
                return std::string("--metrics needs ADDR:PORT or PORT, for example 127.0.0.1:9250");
            cl.config.metrics = true;
        } else if (arg == QLatin1String("--db")) {
            const auto v = value();
            if (!v || v->isEmpty())
                return std::string("--db needs a file name or a postgresql:// address");
            const auto address = StorageAddress::parse(*v);
            if (const auto* error = std::get_if<std::string>(&address))
                return "--db: " + *error;
            cl.database = *v;
        } else if (arg == QLatin1String("--questions")) {
            const auto v = value();
            if (!v || v->isEmpty())
                return std::string("--questions needs a file name");
            cl.questions = *v;
        } else if (arg == QLatin1String("--buyin-seconds") || arg == QLatin1String("--answer-seconds")) {
            const auto v = value();
            const auto ms = v ? seconds(*v) : std::nullopt;
            if (!ms)
                return arg.toStdString() + " needs a number of seconds above 0";
            (arg == QLatin1String("--buyin-seconds") ? cl.config.buyInPhase : cl.config.answerPhase) = *ms;
        } else if (arg == QLatin1String("--grace-seconds")) {
            const auto v = value();
            bool ok = false;
            const double value = v ? v->toDouble(&ok) : 0;
            if (!ok || !(value >= 0) || value > 3600)
                return std::string("--grace-seconds needs a number of seconds from 0 to 3600");
            cl.config.dropGrace = std::chrono::milliseconds(std::llround(value * 1000));
        } else if (arg == QLatin1String("--node")) {
            const auto v = value();
            if (!v || !nodeName(*v))
                return std::string("--node needs a name of 1 to 32 characters A-Z a-z 0-9 _ -");
            if (!cl.config.cluster)
                cl.config.cluster.emplace();
            cl.config.cluster->node = v->toStdString();
        } else if (arg == QLatin1String("--bus")) {
            const auto v = value();
            if (!v || !v->startsWith(QLatin1String("nats://")) || v->contains(QLatin1Char('@')))
                return std::string("--bus needs a nats://HOST:PORT address (the token goes in "
                                   "QUIZMINT_BUS_TOKEN)");
            if (!cl.config.cluster)
                cl.config.cluster.emplace();
            cl.config.cluster->bus = v->toStdString();
        } else if (arg == QLatin1String("--max-connections")) {
            const auto v = value();
            bool ok = false;
            const uint count = v ? v->toUInt(&ok) : 0;
            if (!ok || count < 1 || count > 1000000)
                return std::string("--max-connections needs a number from 1 to 1000000");
            cl.config.maxConnections = count;
        } else if (arg == QLatin1String("--proxy-protocol")) {
            cl.config.proxyProtocol = true;
        } else if (arg == QLatin1String("--notice")) {
            const auto v = value();
            if (!v)
                return std::string("--notice needs a text");
            const auto bytes = noticeBytes(*v);
            if (!bytes)
                return std::string("--notice: a character that the client cannot show");
            if (const auto hazard = net::findWireHazard(*bytes); !hazard.empty())
                return "--notice must not contain \"" + std::string(hazard) +
                       "\": the client would read it as another message";
            if (!bytes->empty() && bytes->back() == '*')
                return std::string("--notice must not end with \"*\"");
            cl.config.notice = *bytes;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return "unknown option " + arg.toStdString();
        } else {
            positional.push_back(arg);
        }
    }
    if (cl.config.cluster) {
        if (cl.config.cluster->node.empty() || cl.config.cluster->bus.empty())
            return std::string("a cluster node needs both --node NAME and --bus nats://HOST:PORT");
        const auto address = StorageAddress::parse(cl.database);
        if (!std::holds_alternative<StorageAddress>(address) ||
            std::get<StorageAddress>(address).kind != StorageAddress::Kind::PostgreSQL)
            return std::string("a cluster node needs --db postgresql://...: every node shares it");
        cl.config.cluster->database = cl.database;
    }
    if (positional.isEmpty())
        return cl;
    if (positional[0] == QLatin1String("credit")) {
        if (positional.size() != 3)
            return std::string("credit needs USER and AMOUNT");
        cl.mode = CommandLine::Mode::Credit;
        cl.user = positional[1].toStdString();
        cl.amount = positional[2].toStdString();
        return cl;
    }
    if (positional[0] == QLatin1String("books")) {
        if (positional.size() != 1)
            return std::string("books takes no arguments");
        cl.mode = CommandLine::Mode::Books;
        return cl;
    }
    if (positional[0] == QLatin1String("withdrawals")) {
        if (positional.size() != 1)
            return std::string("withdrawals takes no arguments");
        cl.mode = CommandLine::Mode::Withdrawals;
        return cl;
    }
    if (positional[0] == QLatin1String("payout") || positional[0] == QLatin1String("reject")) {
        bool ok = false;
        cl.withdrawal = positional.size() == 2 ? positional[1].toLongLong(&ok) : 0;
        if (!ok || cl.withdrawal <= 0)
            return positional[0].toStdString() + " needs the number of a pending withdrawal";
        cl.mode = positional[0] == QLatin1String("payout") ? CommandLine::Mode::PayOut
                                                           : CommandLine::Mode::Reject;
        return cl;
    }
    return "unknown command " + positional[0].toStdString();
}

std::string usage()
{
    return "Usage:\n"
           "  quizmint-server [--listen ADDR:PORT] [--db DATABASE] [--questions FILE]\n"
           "                  [--buyin-seconds N] [--answer-seconds N] [--grace-seconds N]\n"
           "                  [--notice TEXT] [--metrics ADDR:PORT] [--max-connections N]\n"
           "                  [--node NAME --bus nats://HOST:PORT [--proxy-protocol]]\n"
           "                  [--demo [--bots N] [--bot-key FILE]]\n"
           "  quizmint-server credit USER AMOUNT [--db DATABASE]\n"
           "  quizmint-server withdrawals [--db DATABASE]\n"
           "  quizmint-server payout WITHDRAWAL [--db DATABASE]\n"
           "  quizmint-server reject WITHDRAWAL [--db DATABASE]\n"
           "  quizmint-server books [--db DATABASE]\n"
           "  quizmint-server --help\n"
           "\n"
           "  --listen ADDR:PORT   address to serve (default 127.0.0.1:1250; port 0: any free one)\n"
           "  --db DATABASE        a SQLite file (default quizmint.db in the working folder) or a\n"
           "                       PostgreSQL address, postgresql://USER@HOST:PORT/DBNAME\n"
           "                       (a socket folder as ?host=/run/postgresql)\n"
           "  --questions FILE     question bank (default questions.json beside the program)\n"
           "  --buyin-seconds N    length of the buy-in phase (default 20)\n"
           "  --answer-seconds N   length of the answer phase (default 20)\n"
           "  --grace-seconds N    how long a competitor whose connection dropped keeps the\n"
           "                       buy-in and answer for a login to take over (default 15;\n"
           "                       0: none)\n"
           "  --notice TEXT        special message for everyone who enters a room\n"
           "  --max-connections N  open connections at most (default 10000); when full, the\n"
           "                       oldest one not logged in gives way to a new one\n"
           "  --node NAME          run as this node of a cluster: every node shares the\n"
           "                       PostgreSQL database of --db and the message bus of --bus\n"
           "                       (its token in QUIZMINT_BUS_TOKEN); without it the server\n"
           "                       runs alone\n"
           "  --bus nats://HOST:PORT  the cluster's message bus (NATS)\n"
           "  --proxy-protocol     each connection starts with the balancer's PROXY line (v1),\n"
           "                       which names the client's address; only behind one\n"
           "  --metrics ADDR:PORT  serve Prometheus metrics over HTTP (GET /metrics) there;\n"
           "                       a port alone listens on 127.0.0.1 (default: no metrics)\n"
           "  --demo               create alice, bob and carol (password = name, $100 each)\n"
           "                       and the bot accounts of the demo opponents\n"
           "  --bots N             how many bot accounts --demo keeps (default 8)\n"
           "  --bot-key FILE       where --demo writes this run's bot key and bot names,\n"
           "                       readable by you alone (default: the database file + .botkey,\n"
           "                       or quizmint.botkey in the working folder for PostgreSQL);\n"
           "                       without --demo no bot account can log in\n"
           "  credit USER AMOUNT   book a deposit, e.g. credit alice 25.50\n"
           "  withdrawals          list the pending withdrawals (a request sets its amount\n"
           "                       aside from the balance until it is decided)\n"
           "  payout WITHDRAWAL    book a pending withdrawal as paid out: its money leaves\n"
           "  reject WITHDRAWAL    refuse a pending withdrawal: its money goes back to the\n"
           "                       balance\n"
           "  books                print the money totals; exit status 1 unless the accounts,\n"
           "                       the money held for withdrawals and the house hold deposits\n"
           "                       minus paid withdrawals\n"
           "\n"
           "PostgreSQL takes its password from PGPASSWORD or ~/.pgpass (libpq's own\n"
           "ways); one written into the address works too, but other users of the machine\n"
           "can read a command line.\n"
           "Environment: QUIZMINT_CHEAP_PASSWORD_HASH=1 hashes new passwords with the smallest\n"
           "Argon2 limits (tests and load runs only).\n";
}

} // namespace server
