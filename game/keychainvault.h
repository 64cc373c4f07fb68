#pragma once

#include "game/keyvault.h"

#include <chrono>

namespace game {

// The key in the desktop's keyring through QtKeychain (the Secret Service on Linux, the
// Credential Manager on Windows, the Keychain on macOS), as the entry "secretbox-key" of the
// service "quizmint". QtKeychain answers asynchronously; each call waits for its answer in a
// local event loop that takes no user input, for at most `timeout`, so that a keyring that
// never answers costs a pause and not the client; after one such pause it is not asked again
// for the rest of the run.
class KeychainVault final : public KeyVault {
public:
    static constexpr const char* kService = "quizmint";
    static constexpr const char* kEntry = "secretbox-key";

    explicit KeychainVault(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    Status read(std::string& key) override;
    bool write(std::string_view key) override;

private:
    std::chrono::milliseconds m_timeout;
    bool m_unanswered = false;
};

} // namespace game
