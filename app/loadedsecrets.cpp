// The client program's secret store: libsodium and QtKeychain loaded, in the module
// quizmint-secrets.so, when a password is first sealed or opened (see ownsecrets.h).

#include "app/modulepath.h"
#include "app/ownsecrets.h"
#include "game/sodiumsecretstore.h"

#include <QtGlobal>

#include <utility>

namespace app {

namespace {

constexpr char kModuleName[] = "quizmint-secrets.so";
constexpr char kEntryPoint[] = "quizmint_new_secret_store";
using NewStore = game::SecretStore* (*)(const char* configFolder, game::KeyVault* keyring);

// Stands in for the module's store until a secret is first sealed or opened, then hands every
// call to it. Without the module no key can be had: nothing is protected (the password is not
// remembered) and no line opens, as when the key file cannot be trusted.
class LoadedSecretStore final : public game::SecretStore {
public:
    LoadedSecretStore(std::filesystem::path configFolder, game::KeyVault* keyring,
                      std::filesystem::path module)
        : m_configFolder(std::move(configFolder)), m_keyring(keyring), m_module(std::move(module))
    {
    }

    std::optional<std::string> protect(std::string_view secret) override
    {
        game::SecretStore* real = store();
        return real ? real->protect(secret) : std::nullopt;
    }
    // The form alone, which needs no key: nothing is loaded to tell it.
    bool isProtected(std::string_view line) const override
    {
        return m_real ? m_real->isProtected(line)
                      : line.starts_with(game::SodiumSecretStore::kPrefix);
    }
    std::optional<std::string> unprotect(std::string_view line) override
    {
        game::SecretStore* real = store();
        return real ? real->unprotect(line) : std::nullopt;
    }

private:
    game::SecretStore* store()
    {
        if (!m_real && !m_tried) {
            m_tried = true;
            load();
        }
        return m_real.get();
    }

    void load()
    {
        const auto make = reinterpret_cast<NewStore>(
            loadModuleEntry(m_module, kEntryPoint, "no remembered passwords"));
        if (!make)
            return;
        m_real.reset(make(m_configFolder.c_str(), m_keyring));
    }

    std::filesystem::path m_configFolder;
    game::KeyVault* m_keyring;
    std::filesystem::path m_module;
    std::unique_ptr<game::SecretStore> m_real;
    bool m_tried = false;
};

} // namespace

std::unique_ptr<game::SecretStore> ownSecretStore(const std::filesystem::path& configFolder,
                                                  game::KeyVault* keyring,
                                                  const std::filesystem::path& executableFolder)
{
    return std::make_unique<LoadedSecretStore>(configFolder, keyring,
                                               modulePath(executableFolder, kModuleName));
}

} // namespace app
