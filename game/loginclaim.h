#pragma once

#include <filesystem>
#include <memory>

class QLockFile;

namespace game {

// Which remembered login a running client keeps. Two clients started from one folder (or by
// one user of an installed client) would otherwise write over each other's "login.dat": the
// first one holds a lock beside it for as long as it runs, and each further one takes the
// next free "login-2.dat", "login-3.dat"..., so a second player's login is there again the
// next time two run. A client alone always has "login.dat", as before; a lock left by a
// client that died is taken over.
class LoginFileClaim final {
public:
    static constexpr int kMostClients = 16;

    explicit LoginFileClaim(const std::filesystem::path& loginFile);
    ~LoginFileClaim();
    LoginFileClaim(const LoginFileClaim&) = delete;
    LoginFileClaim& operator=(const LoginFileClaim&) = delete;

    // The file this client remembers its login in. Where no lock can be made at all (a
    // folder that cannot be written, no file named), the file as given.
    const std::filesystem::path& path() const { return m_path; }
    bool held() const { return static_cast<bool>(m_lock); }

private:
    std::filesystem::path m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace game
