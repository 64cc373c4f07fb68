#pragma once

#include <QSqlDatabase>
#include <QString>

#include <string>
#include <variant>
#include <vector>

namespace server {

// Where the server keeps its books: a SQLite file (the embedded default) or a PostgreSQL
// database named by a libpq-style address,
//   postgresql://[user[:password]@][host][:port][/dbname][?param=value&...]
// where the host may be a socket folder, percent-encoded or given as ?host=/run/postgresql.
struct StorageAddress {
    enum class Kind { SQLite, PostgreSQL };
    Kind kind = Kind::SQLite;

    QString path; // SQLite

    QString
        host; // PostgreSQL: a host name, an IP address or a socket folder; empty: libpq's default
    int port = -1;
    QString user;
    QString password; // empty: libpq finds one in PGPASSWORD or ~/.pgpass
    QString database;
    // Further libpq keywords the address may carry, as "key=value" pairs.
    std::vector<std::pair<QString, QString>> options;

    // A file path stays SQLite; "postgresql://" or "postgres://" selects PostgreSQL. Returns
    // the reason when the address cannot be used.
    static std::variant<StorageAddress, std::string> parse(const QString& text);

    // The address for logs and messages: everything but the password.
    std::string display() const;
    // The options for Qt's driver, each value quoted for libpq.
    QString connectOptions() const;
    // Points a connection of the matching driver (QSQLITE or QPSQL) here.
    void configure(QSqlDatabase& db) const;
};

} // namespace server
