/*
 * Reads the bot key file into a Roster. readRoster limits the size and puts the path before each
 * complaint about the contents; parseRoster judges the text alone: the key on the first line, then
 * account names, kept in file order.
 */
#include "roster.h"

#include "common/text.h"
#include "net/requests.h"

#include <QFile>

#include <algorithm>

namespace bots {

namespace {

constexpr std::size_t kMaxRosterBytes = 1024 * 1024;

// Lower-case digits only. Empty text passes, so the caller tests the length as well.
bool isHex(const std::string& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isAccountName(const std::string& name)
{
    return !name.empty() && name.size() <= net::kMaxUserName &&
           std::all_of(name.begin(), name.end(), net::isUserNameCharacter);
}

} // namespace

std::variant<Roster, std::string> parseRoster(const std::string& text)
{
    Roster roster;
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = common::trim(std::string_view(text).substr(start, end - start));
        // Steps over the newline. After a last line without one this lies past the end, which also
        // stops the loop.
        start = end + 1;
        // A blank first line is not skipped: it fails as a key.
        if (first) {
            first = false;
            if (line.size() < 32 || !isHex(line))
                return std::string("the first line is not a bot key");
            roster.key = line;
        } else if (!line.empty()) {
            if (!isAccountName(line))
                return "not an account name: \"" + line.substr(0, 40) + "\"";
            roster.names.push_back(line);
        }
    }
    // Reached without a key only for empty text, as a first line either sets the key or returns.
    if (roster.key.empty())
        return std::string("the file is empty");
    return roster;
}

std::variant<Roster, std::string> readRoster(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "cannot read the bot key file " + path.toStdString() + ": " +
               file.errorString().toStdString() +
               " (a server started with --demo writes it; see its --bot-key)";
    // One byte more than allowed is enough to tell that the file is too large, without reading the
    // rest.
    const QByteArray bytes = file.read(kMaxRosterBytes + 1);
    if (bytes.size() > static_cast<qsizetype>(kMaxRosterBytes))
        return path.toStdString() + ": too large for a bot key file";
    auto parsed = parseRoster(bytes.toStdString());
    if (auto* error = std::get_if<std::string>(&parsed))
        return path.toStdString() + ": " + *error;
    return parsed;
}

} // namespace bots
