/*
 * Readies the accounts a demo run plays with and hands their names, with a newly drawn key, to
 * another program through a file. The marker in the password hash field is all that tells a bot
 * from a person, so both the preparation and the check of an account rest on it. The roster
 * carries the key and the names from the preparation to the file writer.
 */
#include "demobots.h"

#include <QFile>

#include <sodium.h>

#include <stdexcept>

namespace server {

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr auto kTopUpBelow = common::Money::fromDollars(100);
constexpr auto kTopUpTo = common::Money::fromDollars(1000);

std::string freshKey()
{
    // Negative is the only failure: a repeated call returns 1, so a key can be drawn again in the
    // same process.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    unsigned char bytes[kKeyBytes];
    randombytes_buf(bytes, sizeof bytes);
    // Two hex digits a byte and the closing zero: 65 characters for 32 bytes.
    char hex[kKeyBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return std::string(hex);
}

} // namespace

bool isDemoBot(const Account& account)
{
    return account.passwordHash == kDemoBotMarker;
}

bool demoBotKeyMatches(std::string_view runKey, std::string_view presented)
{
    // The key's length is no secret; only its bytes are compared in constant time.
    return !runKey.empty() && presented.size() == runKey.size() &&
           sodium_memcmp(runKey.data(), presented.data(), runKey.size()) == 0;
}

DemoBotRoster prepareDemoBots(Storage& storage, std::size_t count)
{
    if (count > kMaxDemoBots)
        throw std::runtime_error("at most " + std::to_string(kMaxDemoBots) + " demo bots");
    DemoBotRoster roster;
    roster.key = freshKey();
    Storage::Transaction transaction(storage);
    // n counts the names tried, the roster those taken. For a count of 3 with bot2 held by a
    // person, the roster is bot1, bot3, bot4.
    for (std::size_t n = 1; roster.names.size() < count; ++n) {
        const std::string name = "bot" + std::to_string(n);
        auto account = storage.accountByName(name);
        if (!account) {
            storage.createAccount(
                {"Demo", "Bot", name + "@example.com", name, std::string(kDemoBotMarker)});
            // Read back for the id and balance used below.
            account = storage.accountByName(name);
        }
        if (!account || !isDemoBot(*account))
            continue; // a person's account of that name
        // A bot at $40 is given $960; one at exactly $100 is left alone.
        if (account->balance < kTopUpBelow)
            storage.deposit(account->id, kTopUpTo - account->balance, "demo");
        roster.names.push_back(name);
    }
    transaction.commit();
    return roster;
}

void writeDemoBotRoster(const QString& path, const DemoBotRoster& roster)
{
    // Created afresh with the owner's rights only, never widened from an older file's.
    QFile::remove(path);
    QFile file(path);
    // NewOnly makes the open fail if the old file could not be removed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("cannot write the bot key file " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    std::string text = roster.key + "\n";
    for (const auto& name : roster.names)
        text += name + "\n";
    // QFile buffers, so a full disk may show only at the flush.
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.flush())
        throw std::runtime_error("cannot write the bot key file " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
}

} // namespace server
