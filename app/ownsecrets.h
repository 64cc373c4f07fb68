#pragma once

#include "game/keyvault.h"
#include "game/secretstore.h"

#include <filesystem>
#include <memory>

namespace app {

// The store that protects the remembered password when the client is given none: libsodium's
// (game::SodiumSecretStore) with its key under `configFolder`, and in `keyring` first where one
// is given; the client program's own keyring otherwise.
//
// Two builds of this exist, as of serverConnection, and each program links one. The client
// program's own (loadedsecrets.cpp) loads libsodium and QtKeychain, in the module
// quizmint-secrets.so, when a password is first sealed or opened, so that the program starts
// without them; without `keyring` the module asks the desktop's keyring. Tests and tools that
// build the client from the library get the store in process over `keyring`
// (inprocesssecrets.cpp).
//
// `executableFolder` is the running program's folder, where the build puts the module.
std::unique_ptr<game::SecretStore> ownSecretStore(const std::filesystem::path& configFolder,
                                                  game::KeyVault* keyring,
                                                  const std::filesystem::path& executableFolder);

} // namespace app
