#include "game/sodiumsecretstore.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace game {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key from memory however the caller leaves.
class KeyHolder final {
public:
    KeyHolder() = default;
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    ~KeyHolder() { sodium_memzero(m_key.data(), m_key.size()); }
    unsigned char* data() { return m_key.data(); }
    const unsigned char* data() const { return m_key.data(); }

private:
    Key m_key{};
};

class Fd final {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool readAll(int fd, unsigned char* out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

bool writeAll(int fd, const unsigned char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

// The key folder, opened once and checked through the same descriptor the key file is then
// opened from, so the folder cannot be swapped between the check and the use.
Fd openKeyFolder(const std::filesystem::path& configFolder, const std::filesystem::path& folder,
                 bool create)
{
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(configFolder, ec);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return Fd(-1);
    }
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir)
        return Fd(-1);
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Fd(-1);
    return dir;
}

enum class KeyRead { Read, Missing, Refused };

KeyRead readKey(int dir, KeyHolder& key)
{
    Fd file(::openat(dir, std::string(SodiumSecretStore::kKeyFileName).c_str(),
                     O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return errno == ENOENT ? KeyRead::Missing : KeyRead::Refused;
    // A key that others may read (or that someone else owns) protects nothing.
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 ||
        st.st_size != static_cast<off_t>(crypto_secretbox_KEYBYTES))
        return KeyRead::Refused;
    return readAll(file.get(), key.data(), crypto_secretbox_KEYBYTES) ? KeyRead::Read
                                                                      : KeyRead::Refused;
}

// A new random key, in a file created for this user alone; false when another process made
// the file first (the caller then reads that one).
bool createKey(int dir, KeyHolder& key)
{
    Fd file(::openat(dir, std::string(SodiumSecretStore::kKeyFileName).c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return false;
    randombytes_buf(key.data(), crypto_secretbox_KEYBYTES);
    if (writeAll(file.get(), key.data(), crypto_secretbox_KEYBYTES) && ::fsync(file.get()) == 0)
        return true;
    // A short key would be refused for good; without it the next protect tries again.
    ::unlinkat(dir, std::string(SodiumSecretStore::kKeyFileName).c_str(), 0);
    errno = EIO;
    return false;
}

bool loadKey(const std::filesystem::path& configFolder, const std::filesystem::path& folder,
             bool create, KeyHolder& key)
{
    if (configFolder.empty() || sodium_init() < 0)
        return false;
    const Fd dir = openKeyFolder(configFolder, folder, create);
    if (!dir)
        return false;
    switch (readKey(dir.get(), key)) {
    case KeyRead::Read:
        return true;
    case KeyRead::Refused:
        return false;
    case KeyRead::Missing:
        break;
    }
    if (!create)
        return false;
    if (createKey(dir.get(), key))
        return true;
    return errno == EEXIST && readKey(dir.get(), key) == KeyRead::Read;
}

} // namespace

SodiumSecretStore::SodiumSecretStore(std::filesystem::path configFolder)
    : m_configFolder(std::move(configFolder)), m_folder(m_configFolder / kFolderName)
{
}

std::optional<std::string> SodiumSecretStore::protect(std::string_view secret)
{
    KeyHolder key;
    if (!loadKey(m_configFolder, m_folder, true, key))
        return std::nullopt;

    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   secret.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                          nonce, key.data());

    const std::size_t b64Size =
        sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string b64(b64Size, '\0');
    sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    b64.resize(b64Size - 1); // without the terminating NUL
    return std::string(kPrefix) + b64;
}

bool SodiumSecretStore::isProtected(std::string_view line) const
{
    return line.starts_with(kPrefix);
}

std::optional<std::string> SodiumSecretStore::unprotect(std::string_view line)
{
    if (!isProtected(line))
        return std::nullopt;
    const std::string_view b64 = line.substr(kPrefix.size());

    std::vector<unsigned char> box(b64.size() / 4 * 3 + 3);
    std::size_t boxSize = 0;
    const char* end = nullptr;
    if (sodium_init() < 0 ||
        sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &boxSize, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != b64.data() + b64.size() ||
        boxSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;

    KeyHolder key;
    if (!loadKey(m_configFolder, m_folder, false, key))
        return std::nullopt;
    const unsigned char* nonce = box.data();
    const std::size_t boxedSize = boxSize - crypto_secretbox_NONCEBYTES;
    std::string secret(boxedSize - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, boxedSize, nonce,
                                   key.data()) != 0)
        return std::nullopt;
    return secret;
}

std::filesystem::path SodiumSecretStore::userConfigFolder()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0])
        return std::filesystem::path(home) / ".config";
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return std::filesystem::path(pw->pw_dir) / ".config";
    return {};
}

} // namespace game
