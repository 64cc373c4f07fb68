#pragma once

// The databases a test may run on: a SQLite file in a temporary folder, or a fresh database
// on the private PostgreSQL server that the test command starts (scripts/postgres.sh) and
// names in QUIZMINT_TEST_POSTGRES. Without that variable the PostgreSQL cases are skipped.

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

enum class StorageKind { SQLite, PostgreSQL };

inline constexpr StorageKind kStorageKinds[] = {StorageKind::SQLite, StorageKind::PostgreSQL};

inline std::string storageKindName(const testing::TestParamInfo<StorageKind>& info)
{
    return info.param == StorageKind::SQLite ? "SQLite" : "PostgreSQL";
}

inline constexpr const char* kNoPostgres =
    "QUIZMINT_TEST_POSTGRES is not set; scripts/test.sh starts a private PostgreSQL server "
    "and sets it (scripts/postgres.sh start DIR prints the address)";

// The administrative address of the test server, empty when there is none.
QString postgresAdminAddress();

bool storageAvailable(StorageKind kind);

// For a fixture that builds its server before SetUp can skip: the kind asked for, or SQLite
// when that case is about to be skipped anyway.
inline StorageKind kindOrSkipped(StorageKind kind)
{
    return storageAvailable(kind) ? kind : StorageKind::SQLite;
}

// A new, empty database: `fileName` in `folder` for SQLite, a database of its own on the test
// server for PostgreSQL. Throws when the server cannot make one.
QString freshDatabase(StorageKind kind, const QTemporaryDir& folder,
                      const QString& fileName = QStringLiteral("test.db"));

// The name of the database an address from freshDatabase names.
QString databaseName(const QString& postgresAddress);

// Runs one statement on the database at `address` (a file or a postgresql:// address) on a
// connection of its own, beside whatever the test holds open; `bound` fills its one "?".
void execute(const QString& address, const QString& sql, const QString& bound = {});

// Closes every connection to that database, as a PostgreSQL shutdown or restart does to its
// clients; while `refuse` holds, new connections are refused as well.
void cutConnections(const QString& postgresAddress, bool refuse);
// Lets connections to that database in again.
void allowConnections(const QString& postgresAddress);

} // namespace testing_support

// In a fixture's SetUp or a test: skips the PostgreSQL case when there is no test server.
#define QUIZMINT_SKIP_WITHOUT(kind)                                                                \
    do {                                                                                           \
        if (!testing_support::storageAvailable(kind))                                              \
            GTEST_SKIP() << testing_support::kNoPostgres;                                          \
    } while (false)
