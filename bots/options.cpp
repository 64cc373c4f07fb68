#include "options.h"

#include "common/hostport.h"
#include "net/rooms.h"

#include <cmath>

namespace bots {

namespace {

std::optional<std::chrono::milliseconds> seconds(const QString& text, double max)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value >= 0) || value > max)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(value * 1000));
}

bool parseServer(const QString& text, Options& options)
{
    // A name or an address; the connection resolves it.
    const auto split = common::splitHostPort(text.toStdString());
    if (!split || split->port == 0)
        return false;
    options.host = split->host;
    options.port = split->port;
    return true;
}

} // namespace

std::optional<std::string> roomCode(const std::string& room)
{
    const std::string code = net::FormatRoomName(room);
    for (std::size_t i = 1; i < net::kRoomLabels.size(); ++i)
        if (net::FormatRoomName(net::kRoomLabels[i]) == code)
            return code;
    return std::nullopt;
}

std::variant<Options, std::string> parseOptions(const QStringList& arguments)
{
    Options o;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        const auto number = [&](unsigned long long max) -> std::optional<unsigned long long> {
            const auto v = value();
            bool ok = false;
            const unsigned long long n = v ? v->toULongLong(&ok) : 0;
            if (!ok || n > max)
                return std::nullopt;
            return n;
        };
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.help = true;
            return o;
        }
        if (arg == QLatin1String("--server")) {
            const auto v = value();
            if (!v || !parseServer(*v, o))
                return std::string("--server needs HOST:PORT, for example 127.0.0.1:1250");
        } else if (arg == QLatin1String("--key")) {
            const auto v = value();
            if (!v || v->isEmpty())
                return std::string("--key needs the bot key file of the demo server");
            o.keyFile = *v;
        } else if (arg == QLatin1String("--count")) {
            const auto n = number(5000);
            if (!n || *n == 0)
                return std::string("--count needs a number from 1 to 5000");
            o.count = static_cast<std::size_t>(*n);
        } else if (arg == QLatin1String("--skip")) {
            const auto n = number(5000);
            if (!n)
                return std::string("--skip needs a number from 0 to 5000");
            o.skip = static_cast<std::size_t>(*n);
        } else if (arg == QLatin1String("--room")) {
            const auto v = value();
            const auto code = v ? roomCode(v->toStdString()) : std::nullopt;
            if (!code)
                return "--room needs one of the rooms, for example \"$2.20/$4.00\" or \"$11/$20\"" +
                       (v ? ", not \"" + v->left(40).toStdString() + "\"" : std::string());
            o.roomCodes.push_back(*code);
        } else if (arg == QLatin1String("--accuracy")) {
            const auto v = value();
            bool ok = false;
            const double p = v ? v->toDouble(&ok) : -1;
            if (!ok || !(p >= 0 && p <= 1))
                return std::string("--accuracy needs a probability from 0 to 1");
            o.accuracy = p;
        } else if (arg == QLatin1String("--think")) {
            const auto v = value();
            const QStringList parts = v ? v->split(QLatin1Char('-')) : QStringList();
            const auto low = parts.size() == 2 ? seconds(parts[0], 3600) : std::nullopt;
            const auto high = parts.size() == 2 ? seconds(parts[1], 3600) : std::nullopt;
            if (!low || !high || *low > *high)
                return std::string("--think needs MIN-MAX seconds, for example 1.5-6");
            o.thinkMin = *low;
            o.thinkMax = *high;
        } else if (arg == QLatin1String("--duration")) {
            const auto v = value();
            const auto d = v ? seconds(*v, 7 * 86400) : std::nullopt;
            if (!d || d->count() == 0)
                return std::string("--duration needs a number of seconds above 0");
            o.duration = *d;
        } else if (arg == QLatin1String("--questions")) {
            const auto v = value();
            if (!v || v->isEmpty())
                return std::string("--questions needs a file name");
            o.questions = *v;
        } else if (arg == QLatin1String("--retries")) {
            const auto n = number(1000);
            if (!n)
                return std::string("--retries needs a number from 0 to 1000");
            o.retries = static_cast<int>(*n);
        } else if (arg == QLatin1String("--seed")) {
            const auto n = number(0xffffffffULL);
            if (!n)
                return std::string("--seed needs a number");
            o.seed = static_cast<std::uint32_t>(*n);
        } else if (arg == QLatin1String("--books")) {
            const auto v = value();
            if (!v || v->isEmpty())
                return std::string("--books needs the server's database file");
            o.booksDatabase = *v;
        } else if (arg == QLatin1String("--server-program")) {
            const auto v = value();
            if (!v || v->isEmpty())
                return std::string("--server-program needs a file name");
            o.serverProgram = *v;
        } else if (arg == QLatin1String("--quiet")) {
            o.quiet = true;
        } else {
            return "unknown argument " + arg.left(40).toStdString();
        }
    }
    if (o.keyFile.isEmpty())
        return std::string("--key is required: the bot key file that the demo server wrote");
    if (!o.booksDatabase.isEmpty() && !o.duration)
        return std::string("--books needs --duration: the books are checked when the run ends");
    return o;
}

std::string usage()
{
    return "Usage:\n"
           "  quizmint-bots --key FILE [--server HOST:PORT] [--count N] [--skip N]\n"
           "                [--room ROOM]... [--accuracy P] [--think MIN-MAX]\n"
           "                [--duration SECONDS [--books DATABASE [--server-program PATH]]]\n"
           "                [--questions FILE] [--retries N] [--seed N] [--quiet]\n"
           "\n"
           "Demo opponents: bot players for a server started with --demo. They log in with\n"
           "the bot key that server wrote, join their rooms, buy in and answer after a pause.\n"
           "A server without --demo refuses them.\n"
           "\n"
           "  --key FILE           the bot key file of the server's current run (its --bot-key)\n"
           "  --server HOST:PORT   the server (default 127.0.0.1:1250)\n"
           "  --count N            how many bots (default 2); they take the key file's\n"
           "                       accounts in order\n"
           "  --skip N             leave the first N accounts of the key file to other runs\n"
           "  --room ROOM          a room by label or code (default \"$2.20/$4.00\"); several\n"
           "                       share the bots out in turn; the last bot of each room buys in\n"
           "                       only to make the number of competitors even\n"
           "  --accuracy P         how often a bot answers right, 0 to 1 (default 0.7): it\n"
           "                       looks the question up in the server's question bank\n"
           "  --think MIN-MAX      seconds of pause before a buy-in or an answer (default 1.5-6)\n"
           "  --duration SECONDS   leave after that long (default: run until stopped)\n"
           "  --books DATABASE     at the end, check the server's money with its books command\n"
           "  --server-program P   the quizmint-server for --books (default: beside this\n"
           "                       program, then ../server/, then the PATH)\n"
           "  --questions FILE     the question bank (default questions.json beside the program)\n"
           "  --retries N          reconnect attempts in a row before a bot gives up (default 6)\n"
           "  --seed N             seed of the pauses and answers (default random)\n"
           "  --quiet              only the closing summary\n"
           "\n"
           "Exit status: 0 when the run ended as asked, 1 when the books do not balance,\n"
           "2 for a wrong command line, 3 when every bot stopped on its own (refused, taken over,\n"
           "server gone), 4 when the question bank, key file or books command failed.\n";
}

} // namespace bots
