#include "game/sodiumsecretstore.h"

#include "common/platform.h"
#include "common/qtpath.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace game {

using common::qtPath;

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
    char* bytes() { return reinterpret_cast<char*>(m_key.data()); }
    const char* bytes() const { return reinterpret_cast<const char*>(m_key.data()); }

private:
    Key m_key{};
};

constexpr qint64 kKeySize = crypto_secretbox_KEYBYTES;
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A folder that someone else could write in lets them swap the key file for theirs; one
// reached through a link may be anybody's.
bool openKeyFolder(const std::filesystem::path& configFolder, const std::filesystem::path& folder,
                   bool create)
{
    if (create) {
        QDir().mkpath(qtPath(configFolder));
        QDir(qtPath(configFolder))
            .mkdir(qtPath(folder.filename()), kOwnerOnly | QFileDevice::ExeOwner);
    }
    return common::platform::isPrivateFolder(folder);
}

enum class KeyRead { Read, Missing, Refused };

KeyRead readKey(const QString& path, KeyHolder& key)
{
    const QFileInfo entry(path);
    if (entry.isSymLink())
        return KeyRead::Refused;
    if (!entry.exists())
        return KeyRead::Missing;
    // Unbuffered: the key is read straight into the holder that wipes it, with no copy left
    // behind in a buffer.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return KeyRead::Refused;
    // Checked on the open handle, so the file cannot be swapped between the check and the read.
    // A key that others may read (or that someone else owns) protects nothing.
    if (!common::platform::isPrivateFile(file.handle()) || file.size() != kKeySize)
        return KeyRead::Refused;
    return file.read(key.bytes(), kKeySize) == kKeySize ? KeyRead::Read : KeyRead::Refused;
}

enum class KeyMade { Made, Exists, Failed };

// A new random key, in a file created for this user alone; Exists when another process made
// the file first (the caller then reads that one).
KeyMade createKey(const QString& path, KeyHolder& key)
{
    QFile file(path);
    // NewOnly: created here and now, never an existing file or a link's target.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, kOwnerOnly))
        return QFileInfo(path).exists() || QFileInfo(path).isSymLink() ? KeyMade::Exists
                                                                       : KeyMade::Failed;
    randombytes_buf(key.data(), crypto_secretbox_KEYBYTES);
    if (file.write(key.bytes(), kKeySize) == kKeySize &&
        common::platform::syncToDisk(file.handle()))
        return KeyMade::Made;
    // A short key would be refused for good; without it the next protect tries again.
    file.remove();
    return KeyMade::Failed;
}

bool loadKey(const std::filesystem::path& configFolder, const std::filesystem::path& folder,
             bool create, KeyHolder& key)
{
    if (configFolder.empty() || sodium_init() < 0)
        return false;
    if (!openKeyFolder(configFolder, folder, create))
        return false;
    const QString path = qtPath(folder / SodiumSecretStore::kKeyFileName);
    switch (readKey(path, key)) {
    case KeyRead::Read:
        return true;
    case KeyRead::Refused:
        return false;
    case KeyRead::Missing:
        break;
    }
    if (!create)
        return false;
    switch (createKey(path, key)) {
    case KeyMade::Made:
        return true;
    case KeyMade::Exists:
        return readKey(path, key) == KeyRead::Read;
    case KeyMade::Failed:
        break;
    }
    return false;
}

// The key the vault holds; false when it holds none or none of the right size.
bool vaultKey(KeyVault* vault, KeyHolder& key, KeyVault::Status& status)
{
    status = KeyVault::Status::Unavailable;
    if (!vault)
        return false;
    std::string bytes;
    status = vault->read(bytes);
    const bool found = status == KeyVault::Status::Found && bytes.size() == kKeySize;
    if (found)
        std::copy(bytes.begin(), bytes.end(), key.bytes());
    sodium_memzero(bytes.data(), bytes.size());
    return found;
}

} // namespace

SodiumSecretStore::SodiumSecretStore(std::filesystem::path configFolder, KeyVault* vault)
    : m_configFolder(std::move(configFolder)), m_folder(m_configFolder / kFolderName),
      m_vault(vault)
{
}

namespace {

bool sealingKey(const std::filesystem::path& configFolder, const std::filesystem::path& folder,
                KeyVault* vault, KeyHolder& key)
{
    if (sodium_init() < 0)
        return false;
    KeyVault::Status status;
    if (vaultKey(vault, key, status))
        return true;
    // A key file from before the keyring, or from a run where it did not answer, keeps
    // serving: the lines sealed under it stay readable.
    if (loadKey(configFolder, folder, false, key))
        return true;
    if (status == KeyVault::Status::Missing) {
        randombytes_buf(key.data(), crypto_secretbox_KEYBYTES);
        if (vault->write(std::string_view(key.bytes(), kKeySize)))
            return true;
    }
    return loadKey(configFolder, folder, true, key);
}

} // namespace

std::optional<std::string> SodiumSecretStore::protect(std::string_view secret)
{
    KeyHolder key;
    if (!sealingKey(m_configFolder, m_folder, m_vault, key))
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

    const unsigned char* nonce = box.data();
    const std::size_t boxedSize = boxSize - crypto_secretbox_NONCEBYTES;
    std::string secret(boxedSize - crypto_secretbox_MACBYTES, '\0');
    const auto opensWith = [&](const KeyHolder& key) {
        return crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()),
                                          nonce + crypto_secretbox_NONCEBYTES, boxedSize, nonce,
                                          key.data()) == 0;
    };
    // A line sealed under either key opens: the keyring's, else the key file's.
    KeyVault::Status status;
    if (KeyHolder key; vaultKey(m_vault, key, status) && opensWith(key))
        return secret;
    if (KeyHolder key; loadKey(m_configFolder, m_folder, false, key) && opensWith(key))
        return secret;
    return std::nullopt;
}

} // namespace game
