#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace bots {

struct Options {
    bool help = false;
    std::string host = "127.0.0.1";
    std::uint16_t port = 1250;
    QString keyFile;
    std::size_t count = 2;
    std::size_t skip = 0;
    std::vector<std::string> roomCodes; // empty: the $2.20/$4.00 room
    double accuracy = 0.7;
    std::chrono::milliseconds thinkMin{1500};
    std::chrono::milliseconds thinkMax{6000};
    std::optional<std::chrono::milliseconds> duration; // none: until stopped
    QString questions;                                 // empty: the bank beside the program
    int retries = 6;
    std::uint32_t seed = 0; // 0: a random one
    QString booksDatabase;  // checked with the server's books command at the end
    QString serverProgram;  // empty: quizmint-server beside this program or on the PATH
    bool quiet = false;
};

// The arguments after the program name: the options, or the reason they are wrong.
std::variant<Options, std::string> parseOptions(const QStringList& arguments);

// A room as its label ("$11/$20", "Free (Practice)") or its code ("$11.00/$20.00"): the code,
// or nothing for a room the server does not have.
std::optional<std::string> roomCode(const std::string& room);

std::string usage();

} // namespace bots
