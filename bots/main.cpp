/*
 * Runs a group of bots against a server and reports how they fared. Options, question bank and bot
 * accounts are read first, and a failure there ends the program before any bot connects. The event
 * loop then runs until the last bot has ended, either because the time was up or because the bots
 * gave up, and the exit code tells which. After a timed run it can also have the server's program
 * check the books.
 */
#include "answerbook.h"
#include "fleet.h"
#include "options.h"
#include "roster.h"

#include "net/eventdispatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <iostream>
#include <random>

namespace {

// Exit codes for the calling script; 0 means that help was shown, or that the time ran out and the
// books, if asked for, balanced.
constexpr int kBooksUnbalanced = 1;
constexpr int kUsage = 2;
constexpr int kAllStopped = 3;
constexpr int kSetupFailed = 4;

// The books command reads the whole database once; a minute is far more than that takes.
constexpr int kBooksTimeoutMs = 60000;
// The server settles the leavers' buy-ins on its next turn, well within this.
constexpr int kSettleMs = 500;

QString besideProgram(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// An explicit option wins, then a program beside this one, then one in the neighbouring server
// directory. The bare name at the end leaves the search to QProcess, which looks through PATH.
QString serverProgram(const bots::Options& o)
{
    if (!o.serverProgram.isEmpty())
        return o.serverProgram;
    for (const QString& candidate : {besideProgram(QStringLiteral("quizmint-server")),
                                     besideProgram(QStringLiteral("../server/quizmint-server"))})
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    return QStringLiteral("quizmint-server");
}

std::string summary(const bots::Fleet& fleet)
{
    const bots::BotStats t = fleet.totals();
    std::string out = std::to_string(fleet.bots().size()) + " bots: " + std::to_string(t.logins) +
                      " logins, " + std::to_string(t.buyIns) + " buy-ins, " +
                      std::to_string(t.questions) + " questions played, " + std::to_string(t.wins) +
                      " won, " + std::to_string(t.wrong) + " wrong, " + std::to_string(t.noPrize) +
                      " right without a prize, " + std::to_string(t.oddManOut) + " odd one out, " +
                      std::to_string(t.tooLate) + " too late, " + std::to_string(t.notEnoughCash) +
                      " short of cash, " + std::to_string(t.stepBacks) + " stepped back, " +
                      std::to_string(t.reconnects) + " reconnects";
    // Only ends the bots did not choose are listed, and only those that occurred; a bot that was
    // asked to stop is the normal case.
    for (const auto end :
         {bots::BotEnd::Refused, bots::BotEnd::AccountInUse, bots::BotEnd::ServerGone})
        if (const auto n = fleet.count(end))
            out += "; " + std::to_string(n) + " " + bots::describe(end);
    return out;
}

// The server's own books command on its database: the accounts and the house hold what came
// in minus what was paid out.
int checkBooks(const bots::Options& o)
{
    QProcess books;
    const QString program = serverProgram(o);
    books.start(program, {QStringLiteral("books"), QStringLiteral("--db"), o.booksDatabase});
    // False covers a program that could not start as well as one that ran out of time. The wait
    // blocks the event loop, which is acceptable here because every bot has ended by then.
    if (!books.waitForFinished(kBooksTimeoutMs) || books.exitStatus() != QProcess::NormalExit) {
        std::cerr << "quizmint-bots: the books command " << program.toStdString()
                  << " did not run: " << books.errorString().toStdString() << std::endl;
        return kSetupFailed;
    }
    std::cout << "books: " << books.readAllStandardOutput().trimmed().toStdString() << std::endl;
    const QByteArray error = books.readAllStandardError().trimmed();
    if (!error.isEmpty())
        std::cerr << error.toStdString() << std::endl;
    if (books.exitCode() == 0)
        return 0;
    // A failing exit code alone means that the sums do not match; with text on the error stream
    // the command itself could not do its work.
    return error.isEmpty() ? kBooksUnbalanced : kSetupFailed;
}

} // namespace

int main(int argc, char** argv)
{
    // Hundreds of sockets.
    net::preferPlainEventDispatcher();
    // The application object sets up the event dispatcher, so the preference above has to come
    // before it.
    QCoreApplication app(argc, argv);
    const auto parsed = bots::parseOptions(QCoreApplication::arguments().mid(1));
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "quizmint-bots: " << *error << "\n\n" << bots::usage();
        return kUsage;
    }
    const bots::Options& o = std::get<bots::Options>(parsed);
    if (o.help) {
        std::cout << bots::usage();
        return 0;
    }

    const QString bankPath =
        o.questions.isEmpty() ? besideProgram(QStringLiteral("questions.json")) : o.questions;
    std::optional<server::QuestionBank> bank;
    try {
        bank = server::QuestionBank::fromFile(bankPath);
    } catch (const std::exception& e) {
        std::cerr << "quizmint-bots: " << e.what() << std::endl;
        return kSetupFailed;
    }
    // The bots refer to this book, so it is declared before the fleet and destroyed after it.
    const bots::AnswerBook answers(*bank);

    const auto roster = bots::readRoster(o.keyFile);
    if (const auto* error = std::get_if<std::string>(&roster)) {
        std::cerr << "quizmint-bots: " << *error << std::endl;
        return kSetupFailed;
    }
    const auto& accounts = std::get<bots::Roster>(roster);
    // Skipping 10 and running 20 needs 30 accounts. The check also keeps the iterators that pick
    // the names below within the list.
    if (o.skip + o.count > accounts.names.size()) {
        std::cerr << "quizmint-bots: the server keeps " << accounts.names.size()
                  << " bot accounts, " << o.skip + o.count << " are needed: start it with --bots "
                  << o.skip + o.count << std::endl;
        return kSetupFailed;
    }

    bots::FleetSettings settings;
    settings.common.host = o.host;
    settings.common.port = o.port;
    settings.common.key = accounts.key;
    settings.common.accuracy = o.accuracy;
    settings.common.thinkMin = o.thinkMin;
    settings.common.thinkMax = o.thinkMax;
    settings.common.maxRetries = o.retries;
    // Zero asks for a fresh seed on each run; any other value gives the bots the same sequences of
    // random numbers again.
    settings.common.seed = o.seed != 0 ? o.seed : std::random_device{}();
    settings.names.assign(accounts.names.begin() + static_cast<std::ptrdiff_t>(o.skip),
                          accounts.names.begin() + static_cast<std::ptrdiff_t>(o.skip + o.count));
    settings.roomCodes =
        o.roomCodes.empty() ? std::vector<std::string>{"$2.20/$4.00"} : o.roomCodes;

    bots::Fleet fleet(settings, answers);
    if (!o.quiet)
        fleet.setSink([](const std::string& line) { std::cerr << line << std::endl; });

    bool timeUp = false;
    // Set before the start, so that no end is missed. It is called from inside the last bot's
    // finish(), and the timer lets that call return before the summary and the exit.
    fleet.setOnAllEnded([&] {
        QTimer::singleShot(kSettleMs, &app, [&] {
            std::cout << summary(fleet) << std::endl;
            // Bots that all gave up before the time was up make the run a failure, and the books
            // are then not checked.
            if (!timeUp) {
                std::cerr << "quizmint-bots: every bot has stopped" << std::endl;
                app.exit(kAllStopped);
                return;
            }
            app.exit(o.booksDatabase.isEmpty() ? 0 : checkBooks(o));
        });
    });
    // Without a duration nothing here stops the bots, so the run ends only when all have stopped
    // by themselves, with kAllStopped.
    if (o.duration)
        QTimer::singleShot(*o.duration, &app, [&] {
            timeUp = true;
            fleet.stop();
        });
    std::cerr << "quizmint-bots: " << settings.names.size() << " bots for " << o.host << ":"
              << o.port << std::endl;
    fleet.start();
    return app.exec();
}
