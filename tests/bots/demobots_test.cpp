/*
 * Runs the demo bots' accounts against a real SQLite file: prepareDemoBots makes and funds them,
 * checkBooks adds the money up, writeDemoBotRoster passes key and names on to bots::readRoster,
 * and parseCommandLine reads the options that ask for all this. Each fixture test gets a fresh
 * temporary folder and database, so the names and totals it expects depend on its own steps alone.
 * The tests put their own storage changes between begin and commit, but call prepareDemoBots
 * outside such a pair.
 */
#include "bots/roster.h"
#include "server/admin.h"
#include "server/cli.h"
#include "server/demobots.h"
#include "server/passwords.h"
#include "server/storage/storage.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using common::Money;

class DemoBotAccounts : public testing::Test {
protected:
    // The account has to exist: the lookup's result is dereferenced unchecked.
    Money balanceOf(const std::string& name) { return storage.accountByName(name)->balance; }

    // Declared before storage, whose initialiser takes its path from here; destruction runs the
    // other way, so the storage goes before the folder.
    QTemporaryDir dir;
    server::Storage storage{dir.filePath(QStringLiteral("demo.db"))};
};

TEST_F(DemoBotAccounts, AreMadeOnceFundedAndBookedAndPassOverAPersonsName)
{
    const server::PasswordHasher hasher(server::PasswordLimits::minimal());
    storage.begin();
    // A person holds "Bot2", which differs from a bot's name in case alone.
    storage.createAccount({"Real", "Person", "p@example.com", "Bot2", hasher.hash("secret")});
    storage.commit();

    const auto first = server::prepareDemoBots(storage, 3);
    // Three bots are asked for and three are made: the number counts bots, not the highest suffix,
    // so the taken bot2 is made up for by bot4.
    EXPECT_EQ(first.names, (std::vector<std::string>{"bot1", "bot3", "bot4"}));
    EXPECT_EQ(first.key.size(), 64u);
    for (const auto& name : first.names) {
        EXPECT_TRUE(server::isDemoBot(*storage.accountByName(name))) << name;
        EXPECT_EQ(balanceOf(name), Money::fromDollars(1000)) << name;
    }
    // The lookup ignores case and finds the person's Bot2, which must be neither marked as a bot
    // nor given money.
    EXPECT_FALSE(server::isDemoBot(*storage.accountByName("bot2")));
    EXPECT_EQ(balanceOf("bot2"), Money{});

    // A bot that has played itself down below $100 is topped up; the others are left alone.
    storage.begin();
    // The stake is chosen for the sum, not for the room's price: 1000 - 950 leaves $50, under the
    // $100 mark.
    ASSERT_TRUE(storage.openStake(storage.accountByName("bot3")->id, "$550.00/$1,000.00",
                                  Money::fromDollars(950)));
    net::LogRecord lost{"10:00:00", "01/02/2025", {}, {}, {}, "Q?", "", "A", false, {}};
    // Settled with a prize of zero, so the whole $950 stays with the house.
    storage.settleStake(storage.accountByName("bot3")->id, Money{}, lost);
    storage.commit();
    ASSERT_EQ(balanceOf("bot3"), Money::fromDollars(50));

    // One more bot than before: the three existing ones are used again, bot3 is filled up by 950,
    // and only bot5 is new.
    const auto second = server::prepareDemoBots(storage, 4);
    EXPECT_EQ(second.names, (std::vector<std::string>{"bot1", "bot3", "bot4", "bot5"}));
    EXPECT_NE(second.key, first.key) << "every run draws its own key";
    EXPECT_EQ(balanceOf("bot1"), Money::fromDollars(1000));
    EXPECT_EQ(balanceOf("bot3"), Money::fromDollars(1000));
    EXPECT_EQ(balanceOf("bot5"), Money::fromDollars(1000));

    // Every dollar a bot holds came in as a booked deposit.
    const server::Books books = server::checkBooks(storage);
    EXPECT_TRUE(books.balanced) << books.report;
    // 3 x 1000 from the first run, 950 for bot3 and 1000 for bot5 make 4950; less the 950 lost,
    // that is the 4 x 1000 the bots now hold.
    EXPECT_EQ(books.totals.deposits, Money::fromDollars(4950));
    EXPECT_EQ(books.totals.houseTake, Money::fromDollars(950));
    // The search is case-sensitive, so a report of "NOT BALANCED" would not pass here.
    EXPECT_NE(books.report.find("balanced"), std::string::npos);
}

TEST_F(DemoBotAccounts, TheBooksSayWhenMoneyWasMade)
{
    server::prepareDemoBots(storage, 1);
    // A balance changed behind the books' back, as a faulty booking would.
    {
        // A second connection under its own name leaves the storage's alone. The block ends the
        // query and the handle before removeDatabase, which Qt requires of a connection no longer
        // in use.
        QSqlDatabase forger =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("forger"));
        forger.setDatabaseName(dir.filePath(QStringLiteral("demo.db")));
        ASSERT_TRUE(forger.open());
        QSqlQuery forged(forger);
        // Balances grow with no deposit booked for them, which is the mismatch checkBooks has to
        // notice.
        ASSERT_TRUE(forged.exec(QStringLiteral("UPDATE accounts SET balance = balance + 1")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("forger"));
    const server::Books books = server::checkBooks(storage);
    EXPECT_FALSE(books.balanced);
    EXPECT_NE(books.report.find("NOT BALANCED"), std::string::npos) << books.report;
}

TEST_F(DemoBotAccounts, TheKeyFileIsTheOwnersAloneAndReadsBack)
{
    const auto roster = server::prepareDemoBots(storage, 2);
    const QString path = dir.filePath(QStringLiteral("demo.botkey"));
    {
        // Opening an existing file for writing keeps its old permissions, so the writer has to
        // narrow them itself.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older, world-readable file");
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ReadOther | QFileDevice::ReadGroup);
    }
    server::writeDemoBotRoster(path, roster);
    // Qt also reports what the current user may do; those two bits are masked out, and what is
    // left must be the owner's bits with none for group or others.
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto read = bots::readRoster(path);
    ASSERT_TRUE(std::holds_alternative<bots::Roster>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<bots::Roster>(read).key, roster.key);
    EXPECT_EQ(std::get<bots::Roster>(read).names, roster.names);

    // A roster that cannot be written has to be reported by an exception, as bots would otherwise
    // look for a key that is not there.
    EXPECT_THROW(
        server::writeDemoBotRoster(dir.filePath(QStringLiteral("no/such/folder/k")), roster),
        std::runtime_error);
}

TEST(DemoBotKey, OnlyTheRunsKeyMatches)
{
    const std::string key(64, 'e');
    EXPECT_TRUE(server::demoBotKeyMatches(key, key));
    // One character short, one too long, and the right length with only the last character wrong:
    // a comparison that stops early or checks just a prefix would let one of these through.
    EXPECT_FALSE(server::demoBotKeyMatches(key, std::string(63, 'e')));
    EXPECT_FALSE(server::demoBotKeyMatches(key, key + "e"));
    EXPECT_FALSE(server::demoBotKeyMatches(key, std::string(63, 'e') + "f"));
    EXPECT_FALSE(server::demoBotKeyMatches(key, ""));
    // A server without a key (no --demo) matches nothing, not even nothing.
    EXPECT_FALSE(server::demoBotKeyMatches("", ""));
    EXPECT_FALSE(server::demoBotKeyMatches("", key));
}

TEST(DemoBotCommandLine, BotsKeyFileAndBooks)
{
    const auto serve = server::parseCommandLine({QStringLiteral("--demo"), QStringLiteral("--bots"),
                                                 QStringLiteral("300"), QStringLiteral("--bot-key"),
                                                 QStringLiteral("/tmp/k")});
    ASSERT_TRUE(std::holds_alternative<server::CommandLine>(serve));
    EXPECT_EQ(std::get<server::CommandLine>(serve).demoBots, 300u);
    EXPECT_EQ(std::get<server::CommandLine>(serve).botKeyFile, QStringLiteral("/tmp/k"));

    const auto books = server::parseCommandLine(
        {QStringLiteral("books"), QStringLiteral("--db"), QStringLiteral("x.db")});
    ASSERT_TRUE(std::holds_alternative<server::CommandLine>(books));
    EXPECT_EQ(std::get<server::CommandLine>(books).mode, server::CommandLine::Mode::Books);
    EXPECT_EQ(std::get<server::CommandLine>(books).database, QStringLiteral("x.db"));

    // One past the upper limit, a negative number, two options without their values and a stray
    // word after the command: each must come back as the string alternative, the reason.
    for (const QStringList& wrong :
         {QStringList{QStringLiteral("--bots"), QStringLiteral("5001")},
          QStringList{QStringLiteral("--bots"), QStringLiteral("-1")},
          QStringList{QStringLiteral("--bots")}, QStringList{QStringLiteral("--bot-key")},
          QStringList{QStringLiteral("books"), QStringLiteral("extra")}})
        EXPECT_TRUE(std::holds_alternative<std::string>(server::parseCommandLine(wrong)))
            << wrong.join(QLatin1Char(' ')).toStdString();
}

} // namespace
