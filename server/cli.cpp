/*
 * Turns the program's arguments into a CommandLine, or into an error text for the operator.
 * options() builds a table whose handlers check each value and write it straight into the
 * CommandLine they refer to, so that object must outlive the table. parseCommandLine runs the
 * table first, then tests the cluster settings, which depend on several options together, and last
 * reads the remaining words as a command. usage() describes the same table, so the help and the
 * parser share one list of options.
 */
#include "cli.h"

#include "demobots.h"
#include "hashpool.h"
#include "server/storage/storageaddress.h"

#include "common/commandline.h"
#include "common/cp1252.h"
#include "common/hostport.h"
#include "net/messages.h"

#include <algorithm>
#include <cmath>

namespace server {

namespace {

// Beyond this the hashes' memory alone would be tens of gigabytes.
constexpr std::size_t kMaxHashWorkers = 256;

// Converts a decimal number of seconds to whole milliseconds: 1.5 gives 1500, and 0.0001 rounds to
// 0 but is raised to 1, so a phase never has zero length. The test is written as a negation so
// that NaN, which fails every comparison, is refused too. 86400 itself is still accepted.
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
    // The result is empty when the text cannot be converted, and is then returned as it is at the
    // end. The cast in the test matters where char is signed: the byte 0xE9 would count as
    // negative, so below 32, and an accented letter would be taken for a control character.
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
    // The ranges are spelled out because QChar::isLetterOrNumber would also let in letters and
    // digits outside ASCII.
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') ||
               c == QLatin1Char('-');
    });
}

using Value = common::CommandLineOptions::Value;
using Error = common::CommandLineOptions::Error;

// Creates the cluster settings on first use, so --node and --bus can come in either order and fill
// the same object. That the object exists at all is how parseCommandLine knows that a cluster was
// asked for.
ClusterConfig& cluster(CommandLine& cl)
{
    if (!cl.config.cluster)
        cl.config.cluster.emplace();
    return *cl.config.cluster;
}

// Makes the handler for one phase length. It keeps the pointer `name` and a reference to `target`,
// so the name must be a string literal or live as long, and the target must outlive the option
// table. A missing value and a bad one give the same error, and neither touches the target.
common::CommandLineOptions::Check phase(const char* name, std::chrono::milliseconds& target)
{
    return [name, &target](const Value& v) -> Error {
        const auto ms = v ? seconds(*v) : std::nullopt;
        if (!ms)
            return std::string(name) + " needs a number of seconds above 0";
        target = *ms;
        return std::nullopt;
    };
}

// Builds the option table. A value handler returns nullopt to accept, or the error text to show; a
// switch handler takes no value and cannot fail. The handlers capture `cl` by reference and change
// it while parse() runs, so defaults hold for options that are not given.
common::CommandLineOptions options(CommandLine& cl)
{
    common::CommandLineOptions options("unknown option");
    options.addValue(
        QStringLiteral("listen"), QStringLiteral("ADDR:PORT"),
        QStringLiteral("address to serve (default 127.0.0.1:1250; port 0: any free one)"),
        [&cl](const Value& v) -> Error {
            if (!v || !parseAddress(*v, cl.config.address, cl.config.port))
                return "--listen needs ADDR:PORT, for example 127.0.0.1:1250";
            return std::nullopt;
        });
    options.addValue(
        QStringLiteral("db"), QStringLiteral("DATABASE"),
        QStringLiteral("a SQLite file (default quizmint.db in the working folder) or a "
                       "PostgreSQL address, postgresql://USER@HOST:PORT/DBNAME (a socket "
                       "folder as ?host=/run/postgresql)"),
        [&cl](const Value& v) -> Error {
            if (!v || v->isEmpty())
                return "--db needs a file name or a postgresql:// address";
            // Parsed here only to report a bad address early. The text itself is what is kept, and
            // parseCommandLine parses it again for a cluster.
            const auto address = StorageAddress::parse(*v);
            if (const auto* error = std::get_if<std::string>(&address))
                return "--db: " + *error;
            cl.database = *v;
            return std::nullopt;
        });
    options.addValue(
        QStringLiteral("questions"), QStringLiteral("FILE"),
        QStringLiteral("question bank (default questions.json beside the program)"),
        common::CommandLineOptions::nonEmpty(cl.questions, "--questions needs a file name"));
    options.addValue(QStringLiteral("buyin-seconds"), QStringLiteral("N"),
                     QStringLiteral("length of the buy-in phase (default 20)"),
                     phase("--buyin-seconds", cl.config.buyInPhase));
    options.addValue(QStringLiteral("answer-seconds"), QStringLiteral("N"),
                     QStringLiteral("length of the answer phase (default 20)"),
                     phase("--answer-seconds", cl.config.answerPhase));
    options.addValue(
        QStringLiteral("grace-seconds"), QStringLiteral("N"),
        QStringLiteral("how long a competitor whose connection dropped keeps the buy-in "
                       "and answer for a login to take over (default 15; 0: none)"),
        [&cl](const Value& v) -> Error {
            // Does not use seconds(), because zero is a valid answer here and must not be raised
            // to a millisecond. 2.5 gives 2500, and a missing value leaves `ok` false and so
            // fails.
            bool ok = false;
            const double value = v ? v->toDouble(&ok) : 0;
            if (!ok || !(value >= 0) || value > 3600)
                return "--grace-seconds needs a number of seconds from 0 to 3600";
            cl.config.dropGrace = std::chrono::milliseconds(std::llround(value * 1000));
            return std::nullopt;
        });
    options.addValue(QStringLiteral("notice"), QStringLiteral("TEXT"),
                     QStringLiteral("special message for everyone who enters a room"),
                     [&cl](const Value& v) -> Error {
                         if (!v)
                             return "--notice needs a text";
                         // Converted first, because the tests that follow must look at the bytes
                         // the client will receive and not at the typed text.
                         const auto bytes = noticeBytes(*v);
                         if (!bytes)
                             return "--notice: a character that the client cannot show";
                         if (const auto hazard = net::findWireHazard(*bytes); !hazard.empty())
                             return "--notice must not contain \"" + std::string(hazard) +
                                    "\": the client would read it as another message";
                         // The test for an empty text has to come first: back() on an empty string
                         // is undefined.
                         if (!bytes->empty() && bytes->back() == '*')
                             return "--notice must not end with \"*\"";
                         cl.config.notice = *bytes;
                         return std::nullopt;
                     });
    options.addValue(
        QStringLiteral("max-connections"), QStringLiteral("N"),
        QStringLiteral("open connections at most (default 10000); when full, the oldest "
                       "one not logged in gives way to a new one"),
        common::CommandLineOptions::wholeNumber(
            cl.config.maxConnections, 1, 1000000,
            "--max-connections needs a number from 1 to 1000000"));
    // At the upper limit of 256 workers with 64 MiB each, the hashes alone take 16 GiB.
    options.addValue(
        QStringLiteral("hash-workers"), QStringLiteral("N"),
        QString::fromStdString("threads that hash and check passwords, each with a hash's memory "
                               "(64 MiB) of its own (default: one per core, at most " +
                               std::to_string(HashPool::kMostUsefulWorkers) + ")"),
        common::CommandLineOptions::wholeNumber(cl.config.hashWorkers, 1, kMaxHashWorkers,
                                                "--hash-workers needs a number from 1 to " +
                                                    std::to_string(kMaxHashWorkers)));
    options.addValue(
        QStringLiteral("node"), QStringLiteral("NAME"),
        QStringLiteral("run as this node of a cluster: every node shares the PostgreSQL "
                       "database of --db and the message bus of --bus (its token in "
                       "QUIZMINT_BUS_TOKEN); without it the server runs alone"),
        [&cl](const Value& v) -> Error {
            if (!v || !nodeName(*v))
                return "--node needs a name of 1 to 32 characters A-Z a-z 0-9 _ -";
            cluster(cl).node = v->toStdString();
            return std::nullopt;
        });
    options.addValue(
        QStringLiteral("bus"), QStringLiteral("nats://HOST:PORT"),
        QStringLiteral("the cluster's message bus (NATS)"), [&cl](const Value& v) -> Error {
            // An @ in such an address would follow a user name or token. Refusing it keeps the
            // secret off the command line, where other users of the machine could read it.
            if (!v || !v->startsWith(QLatin1String("nats://")) || v->contains(QLatin1Char('@')))
                return "--bus needs a nats://HOST:PORT address (the token goes in "
                       "QUIZMINT_BUS_TOKEN)";
            cluster(cl).bus = v->toStdString();
            return std::nullopt;
        });
    options.addSwitch(
        QStringLiteral("proxy-protocol"),
        QStringLiteral("each connection starts with the balancer's PROXY line (v1), which "
                       "names the client's address; only behind one"),
        [&cl] { cl.config.proxyProtocol = true; });
    options.addSwitch(
        QStringLiteral("trace-turns"),
        QStringLiteral("log when each turn's parts happened (input, commit, bus, socket "
                       "writes), in microseconds of the system's monotonic clock"),
        [&cl] { cl.config.traceTurns = true; });
    options.addValue(
        QStringLiteral("metrics"), QStringLiteral("ADDR:PORT"),
        QStringLiteral("serve Prometheus metrics over HTTP (GET /metrics) there; a port "
                       "alone listens on 127.0.0.1 (default: no metrics)"),
        [&cl](const Value& v) -> Error {
            // The address and the flag are stored separately: metrics stay off until this option
            // has been accepted, whatever address the configuration holds.
            if (!v || !parseMetrics(*v, cl.config))
                return "--metrics needs ADDR:PORT or PORT, for example "
                       "127.0.0.1:9250";
            cl.config.metrics = true;
            return std::nullopt;
        });
    options.addSwitch(
        QStringLiteral("demo"),
        QStringLiteral("create alice, bob and carol (password = name, $100 each) and the "
                       "bot accounts of the demo opponents"),
        [&cl] { cl.demo = true; });
    // Stores the number only. It does not turn the demo on, which takes --demo itself, and 0 is a
    // valid count.
    options.addValue(QStringLiteral("bots"), QStringLiteral("N"),
                     QStringLiteral("how many bot accounts --demo keeps (default 8)"),
                     common::CommandLineOptions::wholeNumber(cl.demoBots, 0, kMaxDemoBots,
                                                             "--bots needs a number from 0 to " +
                                                                 std::to_string(kMaxDemoBots)));
    options.addValue(
        QStringLiteral("bot-key"), QStringLiteral("FILE"),
        QStringLiteral("where --demo writes this run's bot key and bot names, readable by "
                       "you alone (default: the database file + .botkey, or "
                       "quizmint.botkey in the working folder for PostgreSQL); without "
                       "--demo no bot account can log in"),
        common::CommandLineOptions::nonEmpty(cl.botKeyFile, "--bot-key needs a file name"));
    return options;
}

} // namespace

// Returns at the first problem with a text to show. The order matters: options are read before the
// cluster test, since they may come in any order, and the command comes last because its own
// checks assume settings that fit together.
std::variant<CommandLine, std::string> parseCommandLine(const QStringList& arguments)
{
    CommandLine cl;
    cl.config.passwordLimits = PasswordLimits::fromEnvironment();
    // The table is a temporary that is gone after this statement. By then its handlers have
    // written their values into `cl`, and only help and the positional words are left to read from
    // the result.
    const auto parsed = options(cl).parse(arguments);
    if (const auto* error = std::get_if<std::string>(&parsed))
        return *error;
    const auto& line = std::get<common::CommandLineOptions::Parsed>(parsed);
    // Help comes before the cluster and command tests, so --help works beside an incomplete
    // cluster or an unknown command. A bad option value has already returned its error above.
    if (line.help) {
        cl.mode = CommandLine::Mode::Help;
        return cl;
    }
    const QStringList& positional = line.positional;
    if (cl.config.cluster) {
        // Either option alone creates the cluster settings and leaves the other field empty:
        // --node a without --bus ends here. The test also applies when a command such as credit
        // follows.
        if (cl.config.cluster->node.empty() || cl.config.cluster->bus.empty())
            return std::string("a cluster node needs both --node NAME and --bus nats://HOST:PORT");
        // The database can be tested only now, when all options are known. The alternative is
        // checked before std::get, which would throw on the error text.
        const auto address = StorageAddress::parse(cl.database);
        if (!std::holds_alternative<StorageAddress>(address) ||
            std::get<StorageAddress>(address).kind != StorageAddress::Kind::PostgreSQL)
            return std::string("a cluster node needs --db postgresql://...: every node shares it");
        cl.config.cluster->database = cl.database;
    }
    // Without a command the mode keeps the default it has in CommandLine.
    if (positional.isEmpty())
        return cl;
    if (positional[0] == QLatin1String("credit")) {
        // The count includes the command word: credit alice 25.50 makes three. The amount stays
        // text here, and creditAccount decides whether it is a valid one.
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
        // With any other number of words `ok` stays false, so a missing number, an extra word, 12x
        // and a number too large for 64 bits all give the same error. Zero and negative numbers
        // parse but are refused by the second test.
        cl.withdrawal = positional.size() == 2 ? positional[1].toLongLong(&ok) : 0;
        if (!ok || cl.withdrawal <= 0)
            return positional[0].toStdString() + " needs the number of a pending withdrawal";
        cl.mode = positional[0] == QLatin1String("payout") ? CommandLine::Mode::PayOut
                                                           : CommandLine::Mode::Reject;
        return cl;
    }
    return "unknown command " + positional[0].toStdString();
}

// Joins a synopsis and command list written by hand with the option descriptions from the table. A
// new option shows up in the descriptions by itself, but the synopsis has to be extended here.
std::string usage()
{
    // options() needs an object for its handlers to refer to, and it must live until describe() is
    // done. Nothing reads its values.
    CommandLine unused;
    return "Usage:\n"
           "  quizmint-server [--listen ADDR:PORT] [--db DATABASE] [--questions FILE]\n"
           "                  [--buyin-seconds N] [--answer-seconds N] [--grace-seconds N]\n"
           "                  [--notice TEXT] [--metrics ADDR:PORT] [--max-connections N]\n"
           "                  [--hash-workers N] [--trace-turns]\n"
           "                  [--node NAME --bus nats://HOST:PORT [--proxy-protocol]]\n"
           "                  [--demo [--bots N] [--bot-key FILE]]\n"
           "  quizmint-server credit USER AMOUNT [--db DATABASE]\n"
           "  quizmint-server withdrawals [--db DATABASE]\n"
           "  quizmint-server payout WITHDRAWAL [--db DATABASE]\n"
           "  quizmint-server reject WITHDRAWAL [--db DATABASE]\n"
           "  quizmint-server books [--db DATABASE]\n"
           "  quizmint-server --help\n"
           "\n" +
           options(unused).describe() +
           "\n"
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
