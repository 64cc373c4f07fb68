#include "game/loginclaim.h"

#include "common/qtpath.h"

#include <QLockFile>

#include <string>

namespace game {

using common::qtPath;

namespace {

// "login.dat", "login-2.dat", "login-3.dat"...
std::filesystem::path numbered(const std::filesystem::path& loginFile, int number)
{
    if (number == 1)
        return loginFile;
    std::filesystem::path path = loginFile;
    path.replace_filename(loginFile.stem().string() + "-" + std::to_string(number) +
                          loginFile.extension().string());
    return path;
}

} // namespace

LoginFileClaim::LoginFileClaim(const std::filesystem::path& loginFile) : m_path(loginFile)
{
    if (loginFile.empty())
        return;
    for (int number = 1; number <= kMostClients; ++number) {
        const std::filesystem::path candidate = numbered(loginFile, number);
        auto lock = std::make_unique<QLockFile>(qtPath(candidate) + QStringLiteral(".lock"));
        // Held for as long as the client runs: never stale while its process lives.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            m_path = candidate;
            m_lock = std::move(lock);
            return;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return; // no lock possible here: the single file, as without any claim
    }
}

LoginFileClaim::~LoginFileClaim() = default;

} // namespace game
