// quizmint-secrets.so: libsodium's store of the remembered password, its key in the desktop's
// keyring through QtKeychain, as a module the client program loads when a password is first
// sealed or opened (app/loadedsecrets.cpp). One entry point, the rest hidden.

#include "game/keychainvault.h"
#include "game/sodiumsecretstore.h"

#include <QtGlobal>

#include <memory>

namespace {

// The store over the given keyring, else over a keyring of its own.
class ModuleSecretStore final : public game::SecretStore {
public:
    ModuleSecretStore(std::filesystem::path configFolder, game::KeyVault* keyring)
        : m_own(keyring ? nullptr : std::make_unique<game::KeychainVault>()),
          m_store(std::move(configFolder), keyring ? keyring : m_own.get())
    {
    }
    std::optional<std::string> protect(std::string_view secret) override
    {
        return m_store.protect(secret);
    }
    bool isProtected(std::string_view line) const override { return m_store.isProtected(line); }
    std::optional<std::string> unprotect(std::string_view line) override
    {
        return m_store.unprotect(line);
    }

private:
    std::unique_ptr<game::KeychainVault> m_own;
    game::SodiumSecretStore m_store;
};

} // namespace

extern "C" Q_DECL_EXPORT game::SecretStore* quizmint_new_secret_store(const char* configFolder,
                                                                     game::KeyVault* keyring)
{
    return new ModuleSecretStore(configFolder, keyring);
}
