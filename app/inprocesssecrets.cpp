// The secret store in process, for what builds the client from its library (see ownsecrets.h).

#include "app/ownsecrets.h"
#include "game/sodiumsecretstore.h"

namespace app {

std::unique_ptr<game::SecretStore> ownSecretStore(const std::filesystem::path& configFolder,
                                                  game::KeyVault* keyring,
                                                  const std::filesystem::path&)
{
    return std::make_unique<game::SodiumSecretStore>(configFolder, keyring);
}

} // namespace app
