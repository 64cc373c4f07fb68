/*
 * Feeds word lists, without a program name, to server::parseCommandLine() and checks its result, a
 * variant that holds either a filled CommandLine or an error text. Tests of accepted lines go
 * through parsed(), which unwraps the result, while the refusal tests look at the error side
 * themselves. Together they fix the default values, how options are told apart from command
 * arguments, what a repeated option does, the wording of errors, and the layout of the usage text.
 */
#include "server/cli.h"

#include <gtest/gtest.h>

namespace {

using server::CommandLine;

// On an error this records a failure with the parser's own text and returns a default CommandLine,
// so the caller's checks carry on instead of std::get throwing. An ASSERT_ macro would not compile
// here, because the function returns a value.
CommandLine parsed(const QStringList& arguments)
{
    const auto result = server::parseCommandLine(arguments);
    if (const auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << *error;
        return {};
    }
    return std::get<CommandLine>(result);
}

TEST(CommandLine, DefaultsServeTheLocalHostOnPort1250)
{
    const CommandLine cl = parsed({});
    EXPECT_EQ(cl.mode, CommandLine::Mode::Serve);
    EXPECT_EQ(cl.config.address.toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(cl.config.port, 1250);
    EXPECT_EQ(cl.config.buyInPhase, std::chrono::seconds(20));
    EXPECT_EQ(cl.config.answerPhase, std::chrono::seconds(20));
    EXPECT_EQ(cl.database, QStringLiteral("quizmint.db"));
    // Without --questions the name stays empty, while the database has a default file name.
    EXPECT_TRUE(cl.questions.isEmpty());
    EXPECT_FALSE(cl.demo);
    EXPECT_TRUE(cl.config.notice.empty());
    EXPECT_FALSE(cl.config.metrics);
}

TEST(CommandLine, ReadsEveryOption)
{
    // Options are given as separate words here; the form with an equals sign has its own test
    // below.
    const CommandLine cl = parsed({"--listen", "0.0.0.0:4000", "--db", "x.db", "--questions", "q.json",
                                   "--buyin-seconds", "0.25", "--answer-seconds", "7", "--notice",
                                   "Caf\u00e9 opens", "--demo"});
    EXPECT_EQ(cl.config.address.toString(), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(cl.config.port, 4000);
    EXPECT_EQ(cl.database, QStringLiteral("x.db"));
    EXPECT_EQ(cl.questions, QStringLiteral("q.json"));
    // Fractions of a second are kept: 0.25 becomes 250 ms.
    EXPECT_EQ(cl.config.buyInPhase, std::chrono::milliseconds(250));
    EXPECT_EQ(cl.config.answerPhase, std::chrono::seconds(7));
    // The notice is stored with one byte per character, so U+00E9 becomes the byte 0xE9. A
    // character beyond that range, such as U+2603, is refused in the test below.
    EXPECT_EQ(cl.config.notice, "Caf\xe9 opens");
    EXPECT_TRUE(cl.demo);

    // A PostgreSQL address is kept word for word, query part included.
    const CommandLine pg = parsed({"--db", "postgresql://quiz@/games?host=/run/postgresql"});
    EXPECT_EQ(pg.database, QStringLiteral("postgresql://quiz@/games?host=/run/postgresql"));

    const CommandLine node = parsed({"--db", "postgresql://quiz@/games", "--node", "node-2", "--bus",
                                     "nats://127.0.0.1:4222", "--proxy-protocol"});
    // Asserted rather than expected, because the lines below dereference it.
    ASSERT_TRUE(node.config.cluster);
    EXPECT_EQ(node.config.cluster->node, "node-2");
    EXPECT_EQ(node.config.cluster->bus, "nats://127.0.0.1:4222");
    // The cluster settings carry the database as well, taken from --db.
    EXPECT_EQ(node.config.cluster->database, QStringLiteral("postgresql://quiz@/games"));
    EXPECT_TRUE(node.config.proxyProtocol);
    EXPECT_EQ(parsed({"--max-connections", "20000"}).config.maxConnections, 20000u);
    EXPECT_EQ(parsed({"--hash-workers", "4"}).config.hashWorkers, 4u);
    // Unless told, the pool has one worker per core.
    EXPECT_EQ(parsed({}).config.hashWorkers, 0u);
    // Alone unless told otherwise.
    EXPECT_FALSE(parsed({"--db", "postgresql://quiz@/games"}).config.cluster);
    EXPECT_FALSE(parsed({}).config.proxyProtocol);
    EXPECT_TRUE(parsed({"--trace-turns"}).config.traceTurns);
    EXPECT_FALSE(parsed({}).config.traceTurns);

    // The brackets keep the colons of an IPv6 address apart from the one before the port:
    // "[::1]:0" splits into ::1 and 0. Port 0 is accepted here.
    const CommandLine v6 = parsed({"--listen", "[::1]:0"});
    EXPECT_EQ(v6.config.address.toString(), QStringLiteral("::1"));
    EXPECT_EQ(v6.config.port, 0);

    // Metrics: the address given, or a port alone on the loopback.
    const CommandLine metrics = parsed({"--metrics", "0.0.0.0:9300"});
    EXPECT_TRUE(metrics.config.metrics);
    EXPECT_EQ(metrics.config.metricsAddress.toString(), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(metrics.config.metricsPort, 9300);
    // Without a colon the word is read as a port, and the address falls back to 127.0.0.1.
    const CommandLine port = parsed({"--metrics", "9251"});
    EXPECT_TRUE(port.config.metrics);
    EXPECT_EQ(port.config.metricsAddress.toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port.config.metricsPort, 9251);
}

TEST(CommandLine, ReadsTheOperatorCommands)
{
    // The amount stays text, "25.50" with its trailing zero, while the withdrawal numbers below
    // are parsed into integers.
    const CommandLine credit = parsed({"credit", "alice", "25.50", "--db", "x.db"});
    EXPECT_EQ(credit.mode, CommandLine::Mode::Credit);
    EXPECT_EQ(credit.user, "alice");
    EXPECT_EQ(credit.amount, "25.50");
    EXPECT_EQ(credit.database, QStringLiteral("x.db"));
    const CommandLine payout = parsed({"payout", "7"});
    EXPECT_EQ(payout.mode, CommandLine::Mode::PayOut);
    EXPECT_EQ(payout.withdrawal, 7);
    // An option may follow the command's own argument without being counted as one.
    const CommandLine reject = parsed({"reject", "12", "--db", "x.db"});
    EXPECT_EQ(reject.mode, CommandLine::Mode::Reject);
    EXPECT_EQ(reject.withdrawal, 12);
    EXPECT_EQ(parsed({"withdrawals"}).mode, CommandLine::Mode::Withdrawals);
    EXPECT_EQ(parsed({"--help"}).mode, CommandLine::Mode::Help);
}

TEST(CommandLine, RefusesWhatItCannotUse)
{
    // Each entry is a whole command line that must be refused, whatever the message. Some are bad
    // by value, such as port 70000, which is above 65535; some by count, such as "reject 3 4"; and
    // some by combination, such as --node without --bus.
    const QStringList cases[] = {
        {"--listen", "1.2.3.4"},      {"--listen", "nohost:80"},   {"--listen", "127.0.0.1:70000"},
        {"--buyin-seconds", "-1"},    {"--answer-seconds", "x"},   {"--db"},
        {"--notice", "a *** b"},      {"--notice", "WRONG_ANSWER:"}, {"--notice", "\u2603"},
        {"credit", "alice"},          {"payout", "x"},             {"serve"},
        {"--verbose"},                {"--db", "mysql://h/d"},     {"--db", "postgresql://h:0/d"},
        {"reject"},                   {"reject", "0"},             {"reject", "3", "4"},
        {"withdrawals", "all"},       {"payout", "-2"},
        // A node needs its name, the bus and the shared PostgreSQL database; the bus token
        // never goes on a command line.
        {"--max-connections", "0"},    {"--max-connections", "x"},
        {"--db", "postgresql://h/d", "--node", "n1"},
        {"--db", "postgresql://h/d", "--bus", "nats://127.0.0.1:4222"},
        {"--node", "n1", "--bus", "nats://127.0.0.1:4222"},
        {"--db", "postgresql://h/d", "--node", "n 1", "--bus", "nats://127.0.0.1:4222"},
        {"--db", "postgresql://h/d", "--node", "n1", "--bus", "redis://127.0.0.1:6379"},
        {"--db", "postgresql://h/d", "--node", "n1", "--bus", "nats://token@127.0.0.1:4222"},
        {"--metrics"},                {"--metrics", "70000"},      {"--metrics", "host:9250"},
        {"--metrics", "127.0.0.1:x"},
    };
    // Stops at no entry: a line that is wrongly accepted is named in the output and the rest are
    // still checked.
    for (const auto& arguments : cases)
        EXPECT_TRUE(std::holds_alternative<std::string>(server::parseCommandLine(arguments)))
            << arguments.join(' ').toStdString();
}

TEST(CommandLine, SaysWhatIsWrongWithTheFirstMistake)
{
    // `says` is a part of the message, not the whole, so an entry can pin as much of the wording
    // as matters to it.
    struct Case {
        QStringList arguments;
        std::string says;
    };
    // One dash does not make an option, so "-verbose" is reported as an unknown command and
    // "--verbose" as an unknown option. The limits are tried just outside their range: 257 where
    // 256 is the highest, and 3601 where 3600 is.
    const Case cases[] = {
        {{"--verbose"}, "unknown option --verbose"},
        {{"-verbose"}, "unknown command -verbose"},
        {{"--db", "x.db", "--frob=1"}, "unknown option --frob=1"},
        // A value missing at the end of the line.
        {{"--db"}, "--db needs a file name"},
        {{"--demo", "--bots"}, "--bots needs a number from 0 to"},
        {{"--notice"}, "--notice needs a text"},
        {{"--metrics"}, "--metrics needs ADDR:PORT or PORT"},
        {{"--grace-seconds"}, "--grace-seconds needs a number of seconds from 0 to 3600"},
        // Numbers out of their range.
        {{"--max-connections", "1000001"}, "--max-connections needs a number from 1 to 1000000"},
        {{"--hash-workers", "0"}, "--hash-workers needs a number from 1 to 256"},
        {{"--hash-workers", "257"}, "--hash-workers needs a number from 1 to 256"},
        {{"--hash-workers", "four"}, "--hash-workers needs a number from 1 to 256"},
        {{"--hash-workers"}, "--hash-workers needs a number from 1 to 256"},
        {{"--grace-seconds", "3601"}, "--grace-seconds needs"},
        {{"--answer-seconds", "86401"}, "--answer-seconds needs a number of seconds above 0"},
        {{"--buyin-seconds", "0"}, "--buyin-seconds needs a number of seconds above 0"},
        {{"--bots", "-1"}, "--bots needs"},
        // The first mistake on the line is the one told, and a repeated option has each of its
        // values checked.
        {{"--buyin-seconds", "0", "--answer-seconds", "x"}, "--buyin-seconds"},
        {{"--listen", "1.2.3.4", "--listen", "127.0.0.1:1250"}, "--listen needs ADDR:PORT"},
        {{"--demo=yes"}, "--demo"},
        {{"serve"}, "unknown command serve"},
        {{"payout", "-2"}, "payout needs the number of a pending withdrawal"},
        {{"credit", "alice"}, "credit needs USER and AMOUNT"},
    };
    for (const auto& c : cases) {
        const auto result = server::parseCommandLine(c.arguments);
        const auto* error = std::get_if<std::string>(&result);
        // Must be an ASSERT_, since `error` is null when the line was accepted and is dereferenced
        // next.
        ASSERT_TRUE(error) << c.arguments.join(' ').toStdString();
        EXPECT_NE(error->find(c.says), std::string::npos)
            << c.arguments.join(' ').toStdString() << ": " << *error;
    }
}

TEST(CommandLine, TakesValuesAfterAnEqualsSignAndOptionsAfterTheCommand)
{
    // An option that needs a value takes the next word even if it starts with two dashes, so
    // "--not an option" becomes the notice. Of the two connection limits, 5 and then 9, the later
    // one wins.
    const CommandLine cl = parsed({"--listen=127.0.0.1:0", "--notice", "--not an option", "--db=y.db",
                                   "--max-connections", "5", "--max-connections", "9"});
    EXPECT_EQ(cl.config.port, 0);
    EXPECT_EQ(cl.config.notice, "--not an option");
    EXPECT_EQ(cl.database, QStringLiteral("y.db"));
    EXPECT_EQ(cl.config.maxConnections, 9u);
    // Options may stand on both sides of the command and are read from left to right, so z.db
    // replaces x.db.
    const CommandLine credit = parsed({"--db", "x.db", "credit", "bob", "1", "--db", "z.db"});
    EXPECT_EQ(credit.mode, CommandLine::Mode::Credit);
    EXPECT_EQ(credit.database, QStringLiteral("z.db"));
    // A negative number is an argument, for the command to refuse with its own reason.
    const CommandLine negative = parsed({"credit", "bob", "-5", "--notice", "-.5"});
    // The parser passes -5 on as text. "payout -2" is refused in the parser itself, because there
    // the argument must be a withdrawal number.
    EXPECT_EQ(negative.amount, "-5");
    EXPECT_EQ(negative.config.notice, "-.5");
    // So is a word with one dash: a user name may start with one.
    const CommandLine dashed = parsed({"credit", "-bob", "2", "--db", "x.db"});
    EXPECT_EQ(dashed.user, "-bob");
    // A user name that starts with a dash does not stop the options after it from being
    // recognised.
    EXPECT_EQ(dashed.database, QStringLiteral("x.db"));
    // After "--" every word is an argument.
    EXPECT_EQ(parsed({"credit", "--", "--bob", "2"}).user, "--bob");
    // -h is an exception to the rule that a word with one dash is an argument.
    EXPECT_EQ(parsed({"-h"}).mode, CommandLine::Mode::Help);
    // Asking for help ignores the rest of the line.
    EXPECT_EQ(parsed({"--buyin-seconds", "0", "--help"}).mode, CommandLine::Mode::Help);
}

TEST(CommandLine, HelpNamesEveryOption)
{
    const std::string help = server::usage();
    // Each name is searched for after a line break and two spaces, so it has to begin a line of
    // the usage text; a mention inside a sentence does not count. The space after "--demo" keeps a
    // longer option name from matching.
    for (const char* option :
         {"--listen ADDR:PORT", "--db DATABASE", "--questions FILE", "--buyin-seconds N",
          "--answer-seconds N", "--grace-seconds N", "--notice TEXT", "--max-connections N",
          "--hash-workers N", "--trace-turns",
          "--node NAME", "--bus nats://HOST:PORT", "--proxy-protocol", "--metrics ADDR:PORT",
          "--demo ", "--bots N", "--bot-key FILE", "credit USER AMOUNT", "withdrawals",
          "payout WITHDRAWAL", "reject WITHDRAWAL", "books"})
        EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos) << option;
}

} // namespace
