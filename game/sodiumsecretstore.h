#pragma once

#include "game/keyvault.h"
#include "game/secretstore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace game {

// The password line protected with libsodium's secretbox (XSalsa20-Poly1305) under a random
// key of this user's own: the key lives in the desktop's keyring where one answers, else in
// <config>/quizmint/secretbox.key, a folder of mode 0700 and a file of mode 0600. The key is never
// derived from anything guessable (user or machine names), so the line is useless to anyone who
// cannot read the key file. A key file or folder that others could read or replace is not trusted,
// and nothing is protected then.
//
// A protected line is "sodium-secretbox-v1:" followed by base64(nonce || ciphertext).
class SodiumSecretStore final : public SecretStore {
public:
    static constexpr std::string_view kPrefix = "sodium-secretbox-v1:";
    static constexpr std::string_view kFolderName = "quizmint";
    static constexpr std::string_view kKeyFileName = "secretbox.key";

    // `configFolder` is the user's configuration folder ($XDG_CONFIG_HOME or ~/.config). With
    // a vault (the desktop's keyring) a new key goes there rather than into the key file; a
    // key already in either place goes on serving, and the file is the fallback whenever the
    // vault does not answer.
    explicit SodiumSecretStore(std::filesystem::path configFolder, KeyVault* vault = nullptr);

    std::optional<std::string> protect(std::string_view secret) override;
    bool isProtected(std::string_view line) const override;
    std::optional<std::string> unprotect(std::string_view line) override;

    const std::filesystem::path& keyFolder() const { return m_folder; }
    std::filesystem::path keyFile() const { return m_folder / kKeyFileName; }

    // $XDG_CONFIG_HOME when it names an absolute folder, else the home folder's ".config".
    static std::filesystem::path userConfigFolder();

private:
    std::filesystem::path m_configFolder;
    std::filesystem::path m_folder;
    KeyVault* m_vault;
};

} // namespace game
