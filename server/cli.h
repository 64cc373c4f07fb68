#pragma once

#include "config.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <variant>

namespace server {

struct CommandLine {
    enum class Mode { Serve, Credit, PayOut, Reject, Withdrawals, Books, Help };
    Mode mode = Mode::Serve;
    ServerConfig config;
    QString database = QStringLiteral("quizmint.db");
    QString questions; // empty: the bank beside the executable
    bool demo = false;
    std::size_t demoBots = 8;
    QString botKeyFile; // empty: the database's name with ".botkey" appended
    std::string user;       // credit
    std::string amount;     // credit
    std::int64_t withdrawal = 0; // payout, reject
};

// The arguments after the program name. Returns the command line or the reason it is wrong.
std::variant<CommandLine, std::string> parseCommandLine(const QStringList& arguments);

std::string usage();

} // namespace server
