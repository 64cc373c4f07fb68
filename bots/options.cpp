/*
 * Turns the command line into an Options value, or into the reason it is wrong. One table names
 * each option, its help text and its check; parseOptions runs the checks, which write straight
 * into the Options they were built on, and then applies the rules that a single option cannot
 * decide. usage prints the help from the same table, so an option added there shows up in both.
 * The table holds references into its Options and must not outlive it.
 */
#include "options.h"

#include "common/commandline.h"
#include "common/hostport.h"
#include "net/rooms.h"

#include <cmath>

namespace bots {

namespace {

// Seconds as whole milliseconds, from 0 up to and including max: "1.5" gives 1500 ms. Text that is
// no number gives nothing, as does a number out of range.
std::optional<std::chrono::milliseconds> seconds(const QString& text, double max)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value >= 0) || value > max)
        return std::nullopt;
    // Rounding can give 0 for a small positive number: 0.0004 s becomes 0 ms. A caller that needs
    // a real length must test the result.
    return std::chrono::milliseconds(std::llround(value * 1000));
}

bool parseServer(const QString& text, Options& options)
{
    // A name or an address; the connection resolves it.
    const auto split = common::splitHostPort(text.toStdString());
    // Port 0 is nothing a client can connect to. Returning here leaves the host and port as they
    // were, since both are set only after the test.
    if (!split || split->port == 0)
        return false;
    options.host = split->host;
    options.port = split->port;
    return true;
}

using Value = common::CommandLineOptions::Value;
using Error = common::CommandLineOptions::Error;

// The checks keep references to o and its fields, so o has to stay in place for as long as the
// table is used. The defaults named in the help texts are plain words: change them together with
// the initial values in Options.
common::CommandLineOptions options(Options& o)
{
    // The same words as parseOptions uses for a stray argument, so "--x" and "x" are reported
    // alike.
    common::CommandLineOptions options("unknown argument");
    options.addValue(QStringLiteral("key"), QStringLiteral("FILE"),
                     QStringLiteral("the bot key file of the server's current run (its --bot-key)"),
                     common::CommandLineOptions::nonEmpty(
                         o.keyFile, "--key needs the bot key file of the demo server"));
    options.addValue(QStringLiteral("server"), QStringLiteral("HOST:PORT"),
                     QStringLiteral("the server (default 127.0.0.1:1250)"),
                     [&o](const Value& v) -> Error {
                         if (!v || !parseServer(*v, o))
                             return "--server needs HOST:PORT, for example 127.0.0.1:1250";
                         return std::nullopt;
                     });
    options.addValue(
        QStringLiteral("count"), QStringLiteral("N"),
        QStringLiteral("how many bots (default 2); they take the key file's accounts in order"),
        common::CommandLineOptions::wholeNumber(o.count, 1, 5000,
                                                "--count needs a number from 1 to 5000"));
    options.addValue(QStringLiteral("skip"), QStringLiteral("N"),
                     QStringLiteral("leave the first N accounts of the key file to other runs"),
                     common::CommandLineOptions::wholeNumber(
                         o.skip, 0, 5000, "--skip needs a number from 0 to 5000"));
    options.addValue(
        QStringLiteral("room"), QStringLiteral("ROOM"),
        QStringLiteral("a room by label or code (default \"$2.20/$4.00\"); several share the "
                       "bots out in turn; the last bot of each room buys in only to make "
                       "the number of competitors even"),
        [&o](const Value& v) -> Error {
            // A missing value takes the same path as an unknown room; only the message differs, as
            // it then has nothing to quote.
            const auto code = v ? roomCode(v->toStdString()) : std::nullopt;
            if (!code)
                return "--room needs one of the rooms, for example \"$2.20/$4.00\" or "
                       "\"$11/$20\"" +
                       (v ? ", not \"" + v->left(40).toStdString() + "\"" : std::string());
            // Added, not replaced: each --room on the line appends one code, in the order typed,
            // and a room given twice stands in the list twice.
            o.roomCodes.push_back(*code);
            return std::nullopt;
        });
    options.addValue(
        QStringLiteral("accuracy"), QStringLiteral("P"),
        QStringLiteral("how often a bot answers right, 0 to 1 (default 0.7): it looks the "
                       "question up in the server's question bank"),
        [&o](const Value& v) -> Error {
            bool ok = false;
            // With no value ok stays false, so the -1 is only a filler.
            const double p = v ? v->toDouble(&ok) : -1;
            if (!ok || !(p >= 0 && p <= 1))
                return "--accuracy needs a probability from 0 to 1";
            o.accuracy = p;
            return std::nullopt;
        });
    options.addValue(
        QStringLiteral("think"), QStringLiteral("MIN-MAX"),
        QStringLiteral("seconds of pause before a buy-in or an answer (default 1.5-6)"),
        [&o](const Value& v) -> Error {
            // Splits at every dash, and exactly two parts are accepted. "1.5-6" gives 1.5 and 6;
            // "6" gives one part and "-1-6" three, so both are refused. "1-" has two parts, but
            // the empty one is no number.
            const QStringList parts = v ? v->split(QLatin1Char('-')) : QStringList();
            const auto low = parts.size() == 2 ? seconds(parts[0], 3600) : std::nullopt;
            const auto high = parts.size() == 2 ? seconds(parts[1], 3600) : std::nullopt;
            // Equal ends are allowed: "2-2" makes every pause 2 seconds. Both ends are stored only
            // after this test, so the minimum is never above the maximum.
            if (!low || !high || *low > *high)
                return "--think needs MIN-MAX seconds, for example 1.5-6";
            o.thinkMin = *low;
            o.thinkMax = *high;
            return std::nullopt;
        });
    options.addValue(QStringLiteral("duration"), QStringLiteral("SECONDS"),
                     QStringLiteral("leave after that long (default: run until stopped)"),
                     [&o](const Value& v) -> Error {
                         // At most a week, 604800 seconds.
                         const auto d = v ? seconds(*v, 7 * 86400) : std::nullopt;
                         // Tested after the rounding, so "0.0004" is refused just as "0" is.
                         if (!d || d->count() == 0)
                             return "--duration needs a number of seconds above 0";
                         o.duration = *d;
                         return std::nullopt;
                     });
    options.addValue(QStringLiteral("books"), QStringLiteral("DATABASE"),
                     QStringLiteral("at the end, check the server's money with its books command"),
                     common::CommandLineOptions::nonEmpty(
                         o.booksDatabase, "--books needs the server's database file"));
    options.addValue(
        QStringLiteral("server-program"), QStringLiteral("PATH"),
        QStringLiteral("the quizmint-server for --books (default: beside this program, then "
                       "../server/, then the PATH)"),
        common::CommandLineOptions::nonEmpty(o.serverProgram,
                                             "--server-program needs a file name"));
    options.addValue(
        QStringLiteral("questions"), QStringLiteral("FILE"),
        QStringLiteral("the question bank (default questions.json beside the program)"),
        common::CommandLineOptions::nonEmpty(o.questions, "--questions needs a file name"));
    options.addValue(
        QStringLiteral("retries"), QStringLiteral("N"),
        QStringLiteral("reconnect attempts in a row before a bot gives up (default 6)"),
        common::CommandLineOptions::wholeNumber(o.retries, 0, 1000,
                                                "--retries needs a number from 0 to 1000"));
    // The upper limit is the largest value the 32-bit seed holds, so 4294967296 is refused instead
    // of being cut down to 0. A typed 0 equals the default and so also asks for a random seed.
    options.addValue(
        QStringLiteral("seed"), QStringLiteral("N"),
        QStringLiteral("seed of the pauses and answers (default random)"),
        common::CommandLineOptions::wholeNumber(o.seed, 0, 0xffffffffULL, "--seed needs a number"));
    options.addSwitch(QStringLiteral("quiet"), QStringLiteral("only the closing summary"),
                      [&o] { o.quiet = true; });
    return options;
}

} // namespace

// Brings the text into the form of a code first and then looks that code up, so a label and a code
// for the same room give the same result.
std::optional<std::string> roomCode(const std::string& room)
{
    std::string code = net::FormatRoomName(room);
    // The label serves only as proof that the room exists; its text is not used.
    if (!net::roomLabel(code))
        return std::nullopt;
    return code;
}

// Works on a local Options, so a half-filled one never leaves when a later argument turns out
// wrong.
std::variant<Options, std::string> parseOptions(const QStringList& arguments)
{
    Options o;
    const auto parsed = options(o).parse(arguments);
    if (const auto* error = std::get_if<std::string>(&parsed))
        return *error;
    const auto& line = std::get<common::CommandLineOptions::Parsed>(parsed);
    // This has to come before the test for --key, or --help alone would be answered with an error.
    // The caller gets the defaults with only help set.
    if (line.help) {
        Options help;
        help.help = true;
        return help;
    }
    // No argument without "--" is accepted. A word with a single dash, such as "-x", ends here
    // too, because the parser hands it back as positional.
    if (!line.positional.isEmpty())
        return "unknown argument " + line.positional.front().left(40).toStdString();
    // Empty means that --key was not given, since its check refuses an empty value.
    if (o.keyFile.isEmpty())
        return std::string("--key is required: the bot key file that the demo server wrote");
    // Decided after the whole line has been read, because --books may stand before --duration.
    // Duration is never 0, so one that is set gives the run an end.
    if (!o.booksDatabase.isEmpty() && !o.duration)
        return std::string("--books needs --duration: the books are checked when the run ends");
    return o;
}

// The synopsis and the exit statuses are written by hand and need care when the table changes. The
// Options here only gives the checks something to refer to; describe runs none of them.
std::string usage()
{
    Options unused;
    return "Usage:\n"
           "  quizmint-bots --key FILE [--server HOST:PORT] [--count N] [--skip N]\n"
           "                [--room ROOM]... [--accuracy P] [--think MIN-MAX]\n"
           "                [--duration SECONDS [--books DATABASE [--server-program PATH]]]\n"
           "                [--questions FILE] [--retries N] [--seed N] [--quiet]\n"
           "\n"
           "Demo opponents: bot players for a server started with --demo. They log in with\n"
           "the bot key that server wrote, join their rooms, buy in and answer after a pause.\n"
           "A server without --demo refuses them.\n"
           "\n" +
           options(unused).describe() +
           "\n"
           "Exit status: 0 when the run ended as asked, 1 when the books do not balance,\n"
           "2 for a wrong command line, 3 when every bot stopped on its own (refused, taken over,\n"
           "server gone), 4 when the question bank, key file or books command failed.\n";
}

} // namespace bots
