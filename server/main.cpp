/*
 * Parses the command line, then either runs one operator command on the database and exits, or
 * builds the server and stays in the event loop until told to quit. The operator commands open the
 * database through existingStorage(), while serve() opens it directly. Failures arrive as
 * exceptions, are printed to stderr and become the exit status.
 */
#include "admin.h"
#include "cli.h"
#include "demobots.h"
#include "gameserver.h"
#include "questionbank.h"
#include "serverlog.h"
#include "server/storage/storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include "common/platform.h"
#include "net/eventdispatcher.h"

#include <iostream>
#include <memory>

namespace {

// Exit statuses: a failure (unbalanced books among them), or a command line that is not one.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Beside the program in a build or a portable copy; in the shared data folder when installed.
QString shippedQuestionBank()
{
    // applicationDirPath() needs the QCoreApplication, so this can run only after main() has made
    // it.
    const QDir folder(QCoreApplication::applicationDirPath());
    const QString beside = folder.filePath(QStringLiteral("questions.json"));
    const QString installed =
        folder.filePath(QStringLiteral("../share/quizmint-server/questions.json"));
    // The file beside the program wins when both exist, and its path is also the answer when
    // neither does. A program in /usr/bin with only the installed file gets
    // /usr/share/quizmint-server/questions.json, cleanPath() having folded the "..".
    return QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside
                                                                      : QDir::cleanPath(installed);
}

// The operator's commands work on the books a server keeps: opening a missing file would
// create an empty, trivially balanced database beside the real one (a PostgreSQL database is
// never created by opening it). The address is shown without its password.
server::Storage existingStorage(const QString& database)
{
    // std::get throws if parse() yields its other alternative; the caller's catch then reports it
    // like other failures.
    const auto address = std::get<server::StorageAddress>(server::StorageAddress::parse(database));
    if (address.kind == server::StorageAddress::Kind::SQLite && !QFileInfo::exists(database))
        throw server::StorageError("no database " + address.display());
    return server::Storage(database);
}

int serve(const server::CommandLine& cl, QCoreApplication& app)
{
    const server::ServerLog log;
    // Thousands of players need thousands of descriptors; the soft limit is often 1024.
    common::platform::raiseOpenFileLimit();
    const QString bankPath = cl.questions.isEmpty() ? shippedQuestionBank() : cl.questions;
    try {
        const server::QuestionBank bank = server::QuestionBank::fromFile(bankPath);
        server::Storage storage(cl.database);
        if (cl.demo) {
            const server::PasswordHasher hasher(cl.config.passwordLimits);
            for (const auto& name : server::createDemoAccounts(storage, hasher))
                log.event("demo_account", {{"account", name},
                                           {"balance", server::kDemoDeposit}});
        }
        // A copy, because the parsed command line is const and the bus token and the bot key are
        // still to be filled in. The token is read from the environment, which keeps it out of the
        // argument list.
        server::ServerConfig config = cl.config;
        if (config.cluster)
            config.cluster->busToken = qEnvironmentVariable("QUIZMINT_BUS_TOKEN").toStdString();
        if (cl.demo) {
            const server::DemoBotRoster roster = server::prepareDemoBots(storage, cl.demoBots);
            // A database address is no file name (and may hold a password): then the key
            // goes to the working folder.
            const QString keyFile =
                !cl.botKeyFile.isEmpty() ? cl.botKeyFile
                : storage.kind() == server::StorageAddress::Kind::SQLite
                    ? cl.database + QStringLiteral(".botkey")
                    : QStringLiteral("quizmint.botkey");
            // A SQLite database books.db gets its key in books.db.botkey unless a key file was
            // named. The file is written before the server listens, so the key is there by the
            // time bots can connect. The log gets the file's name, not the key.
            server::writeDemoBotRoster(keyFile, roster);
            config.demoBotKey = roster.key;
            log.event("demo_bots", {{"accounts", roster.names.size()},
                                    {"key_file", keyFile.toStdString()}});
        }
        // GameServer keeps its own copy of the config, so the token and the bot key must be set
        // before this line. Declared after the log, the bank and the storage, it is destroyed
        // before them and can use them to its end.
        server::GameServer game(config, storage, bank, log);
        std::string error;
        if (!game.listen(&error)) {
            std::cerr << "cannot listen on " << cl.config.address.toString().toStdString() << ":"
                      << cl.config.port << ": " << error << std::endl;
            return kFailed;
        }
        log.event("start", {{"questions", bank.size()},
                            {"bank", bankPath.toStdString()},
                            {"database", storage.address()}});

        // Turns a request to stop into an ordinary event: the handle becomes readable, and the
        // lambda then logs and quits from the event loop, where both are allowed, unlike in a
        // signal handler. A negative handle leaves the pointer null, and the server runs without a
        // notifier.
        std::unique_ptr<QSocketNotifier> stop;
        if (const int handle = common::platform::stopRequestHandle(); handle >= 0) {
            stop = std::make_unique<QSocketNotifier>(handle, QSocketNotifier::Read);
            QObject::connect(stop.get(), &QSocketNotifier::activated, &app, [&app, &log] {
                log.event("stop", {{"reason", "signal"}});
                app.quit();
            });
        }

        QString host = game.address().toString();
        // Brackets keep the colons of an IPv6 address apart from the port: ::1 with port 4000
        // prints as [::1]:4000.
        if (game.address().protocol() == QAbstractSocket::IPv6Protocol)
            host = QLatin1Char('[') + host + QLatin1Char(']');
        if (game.metricsPort() != 0)
            log.event("metrics", {{"addr", game.metricsAddress().toString().toStdString()},
                                  {"port", game.metricsPort()}});
        std::cerr << "listening on " << host.toStdString() << ":" << game.port() << std::endl;
        // Blocks until quit(), which makes the exit status 0. The locals are then destroyed in
        // reverse order, the notifier first.
        return app.exec();
    } catch (const std::exception& e) {
        std::cerr << "quizmint-server: " << e.what() << std::endl;
        return kFailed;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, whose constructor sets up the event dispatcher.
    net::preferPlainEventDispatcher();
    QCoreApplication app(argc, argv);
    const auto parsed = server::parseCommandLine(QCoreApplication::arguments().mid(1));
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "quizmint-server: " << *error << "\n\n" << server::usage();
        return kUsage;
    }
    // A reference into parsed, which lives until main() returns.
    const auto& cl = std::get<server::CommandLine>(parsed);
    try {
        switch (cl.mode) {
        case server::CommandLine::Mode::Help:
            std::cout << server::usage();
            return 0;
        case server::CommandLine::Mode::Credit: {
            server::Storage storage = existingStorage(cl.database);
            const auto balance = server::creditAccount(storage, cl.user, cl.amount);
            std::cout << cl.user << ": credited, balance " << common::printDollars(balance)
                      << std::endl;
            return 0;
        }
        case server::CommandLine::Mode::Withdrawals: {
            server::Storage storage = existingStorage(cl.database);
            for (const auto& line : server::listPendingWithdrawals(storage))
                std::cout << line << "\n";
            // The lines end in "\n" and are flushed once here, rather than one by one.
            std::cout << std::flush;
            return 0;
        }
        case server::CommandLine::Mode::PayOut:
        case server::CommandLine::Mode::Reject: {
            server::Storage storage = existingStorage(cl.database);
            const bool pay = cl.mode == server::CommandLine::Mode::PayOut;
            const server::Withdrawal w = pay ? server::payOutWithdrawal(storage, cl.withdrawal)
                                             : server::rejectWithdrawal(storage, cl.withdrawal);
            // A withdrawal that carries no amount is printed as zero.
            const std::string amount = common::printDollars(w.amount.value_or(common::Money{}));
            std::cout << "withdrawal " << cl.withdrawal << " of " << amount
                      << (pay ? " paid out" : " rejected");
            // Only a rejection gives money back, so only then is the held sum shown.
            if (!pay)
                std::cout << ", " << common::printDollars(w.held) << " back to the balance";
            std::cout << std::endl;
            return 0;
        }
        case server::CommandLine::Mode::Books: {
            server::Storage storage = existingStorage(cl.database);
            const server::Books books = server::checkBooks(storage);
            std::cout << books.report << std::endl;
            // The report is printed either way; the status lets a script tell balanced books (0)
            // from unbalanced ones (1).
            return books.balanced ? 0 : kFailed;
        }
        case server::CommandLine::Mode::Serve:
            return serve(cl, app);
        }
    } catch (const std::exception& e) {
        std::cerr << "quizmint-server: " << e.what() << std::endl;
        return kFailed;
    }
    // Each case above returns, so this is reached only by a mode outside the listed ones.
    return kFailed;
}
