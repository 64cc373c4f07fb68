#include "server/storage/storageaddress.h"

#include <gtest/gtest.h>

namespace {

using server::StorageAddress;

TEST(StorageAddress, AFilePathIsSQLite)
{
    for (const char* path : {"quizmint.db", "/var/lib/quizmint/game.sqlite", "dir with space/x.db",
                             "postgresql.db", "c:relative"}) {
        SCOPED_TRACE(path);
        const auto parsed = StorageAddress::parse(QString::fromUtf8(path));
        ASSERT_TRUE(std::holds_alternative<StorageAddress>(parsed));
        const auto& a = std::get<StorageAddress>(parsed);
        EXPECT_EQ(a.kind, StorageAddress::Kind::SQLite);
        EXPECT_EQ(a.path, QString::fromUtf8(path));
        EXPECT_EQ(a.display(), path);
    }
}

TEST(StorageAddress, ReadsEveryPartOfAPostgreSQLAddress)
{
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* user;
        const char* password;
        const char* database;
        const char* display;
    };
    const Case cases[] = {
        {"postgresql://quiz:s3cret@db.example.com:5433/games", "db.example.com", 5433, "quiz",
         "s3cret", "games", "postgresql://quiz@db.example.com:5433/games"},
        {"postgres://db.example.com/games", "db.example.com", -1, "", "", "games",
         "postgresql://db.example.com/games"},
        {"postgresql://quiz@%2Frun%2Fpostgresql/games", "/run/postgresql", -1, "quiz", "", "games",
         "postgresql://quiz@/games?host=/run/postgresql"},
        {"postgresql:///games?host=/tmp/pg%20sock&port=6000&user=u&password=p%40ss", "/tmp/pg sock",
         6000, "u", "p@ss", "games", "postgresql://u@/games?host=/tmp/pg%20sock&port=6000"},
        {"postgresql://a%3Ab:c%3Ad%40e@[::1]:5432/x", "::1", 5432, "a:b", "c:d@e", "x",
         "postgresql://a%3Ab@[::1]:5432/x"},
        {"postgresql://u:pw@h/d?sslmode=require&connect_timeout=3", "h", -1, "u", "pw", "d",
         "postgresql://u@h/d?sslmode=require&connect_timeout=3"},
        {"postgresql://", "", -1, "", "", "", "postgresql:///"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = StorageAddress::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(std::holds_alternative<StorageAddress>(parsed))
            << std::get<std::string>(parsed);
        const auto& a = std::get<StorageAddress>(parsed);
        EXPECT_EQ(a.kind, StorageAddress::Kind::PostgreSQL);
        EXPECT_EQ(a.host, QString::fromUtf8(c.host));
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.user, QString::fromUtf8(c.user));
        EXPECT_EQ(a.password, QString::fromUtf8(c.password));
        EXPECT_EQ(a.database, QString::fromUtf8(c.database));
        EXPECT_EQ(a.display(), c.display);
        if (*c.password) {
            EXPECT_EQ(a.display().find(c.password), std::string::npos);
        }
    }
}

TEST(StorageAddress, OptionsReachTheDriverQuotedSoThatNoValueAddsAKeyword)
{
    const auto parsed = StorageAddress::parse(
        QStringLiteral("postgresql://h/d?application_name=it%27s%20me%5C&sslmode=verify-full"));
    ASSERT_TRUE(std::holds_alternative<StorageAddress>(parsed));
    EXPECT_EQ(std::get<StorageAddress>(parsed).connectOptions(),
              QStringLiteral("application_name='it\\'s me\\\\';sslmode='verify-full'"));
}

TEST(StorageAddress, RefusesWhatItCannotUse)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"", "empty"},
        {"mysql://h/d", "unknown kind"},
        {"postgresql://h:99999/d", "port"},
        {"postgresql://h:x/d", "port"},
        {"postgresql://h1,h2/d", "several hosts"},
        {"postgresql://h/d?port=0", "port"},
        {"postgresql://h/d?options=-c%20x%3Dy", "unknown parameter options"},
        {"postgresql://h/d?sslmode", "without a value"},
        {"postgresql://h/d?application_name=a%3Bhost%3Devil", "must not contain"},
        {"postgresql://u:p%zz@h/d", "%-escape"},
        {"postgresql://[::1/d", "unclosed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = StorageAddress::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_NE(std::get<std::string>(parsed).find(c.reason), std::string::npos)
            << std::get<std::string>(parsed);
    }
}

} // namespace
