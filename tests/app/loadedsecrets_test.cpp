// The client program's secret store, libsodium and QtKeychain loaded from the module
// quizmint-secrets.so when a password is first sealed or opened: the real module over a key
// file in a temporary folder, and without it.

#include "app/ownsecrets.h"
#include "game/sodiumsecretstore.h"
#include "support/tempfolder.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kModuleFolder = QUIZMINT_SECRETS_MODULE_FOLDER;

bool moduleLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/quizmint-secrets.so");
}

// A keyring that never answers: the key lives in the key file, and the test never reaches the
// desktop's keyring.
class NoKeyring final : public game::KeyVault {
public:
    Status read(std::string&) override
    {
        ++reads;
        return Status::Unavailable;
    }
    bool write(std::string_view) override { return false; }
    int reads = 0;
};

// Runs first in its own process (each test does): nothing has loaded the module before.
TEST(LoadedSecrets, TheModuleComesInAtTheFirstSealAndOpensWhatItSealed)
{
    testing_support::TempFolder config;
    NoKeyring keyring;
    const auto store = app::ownSecretStore(config.path(), &keyring, kModuleFolder);
    // The form of a line needs no key, and nothing is loaded to tell it.
    EXPECT_TRUE(store->isProtected("sodium-secretbox-v1:AAAA"));
    EXPECT_FALSE(store->isProtected("hunter2"));
    EXPECT_FALSE(moduleLoaded());

    const auto line = store->protect("hunter2");
    ASSERT_TRUE(line);
    EXPECT_TRUE(moduleLoaded());
    EXPECT_TRUE(line->starts_with(game::SodiumSecretStore::kPrefix)) << *line;
    EXPECT_EQ(line->find("hunter2"), std::string::npos);
    EXPECT_TRUE(store->isProtected(*line));
    EXPECT_EQ(store->unprotect(*line), "hunter2");
    // The keyring given was asked first; its silence left the key in the file.
    EXPECT_GT(keyring.reads, 0);
    EXPECT_TRUE(fs::is_regular_file(config.path() / "quizmint" / "secretbox.key"));
    // The next run's store opens it with the same key.
    EXPECT_EQ(app::ownSecretStore(config.path(), &keyring, kModuleFolder)->unprotect(*line),
              "hunter2");
    // Another user's configuration holds another key.
    testing_support::TempFolder other;
    EXPECT_EQ(app::ownSecretStore(other.path(), &keyring, kModuleFolder)->unprotect(*line),
              std::nullopt);
}

// No module, no key: the password is not remembered rather than kept in the clear, and no
// line opens.
TEST(LoadedSecrets, WithoutTheModuleNothingIsSealedOrOpened)
{
    testing_support::TempFolder config;
    testing_support::TempFolder program;
    NoKeyring keyring;
    const auto sealed = app::ownSecretStore(config.path(), &keyring, kModuleFolder)->protect("pw");
    ASSERT_TRUE(sealed);

    const auto store = app::ownSecretStore(config.path(), &keyring, program.path());
    EXPECT_EQ(store->protect("pw"), std::nullopt);
    EXPECT_EQ(store->unprotect(*sealed), std::nullopt);
    EXPECT_TRUE(store->isProtected(*sealed));
}

// A module only its owner may change is taken; one in a folder others may write to, or that
// others may write, is refused: its code would be handed the key.
TEST(LoadedSecrets, AModuleOthersMayChangeIsNotLoaded)
{
    testing_support::TempFolder config;
    testing_support::TempFolder program;
    const fs::path module = program.path() / "quizmint-secrets.so";
    fs::copy_file(kModuleFolder / "quizmint-secrets.so", module);
    NoKeyring keyring;
    const auto seals = [&] {
        return app::ownSecretStore(config.path(), &keyring, program.path())->protect("pw")
            .has_value();
    };

    fs::permissions(program.path(), fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(seals());
    fs::permissions(program.path(), fs::perms::others_write, fs::perm_options::remove);
    fs::permissions(module, fs::perms::group_write, fs::perm_options::add);
    EXPECT_FALSE(seals());
    EXPECT_FALSE(moduleLoaded());
    fs::permissions(module, fs::perms::group_write, fs::perm_options::remove);
    EXPECT_TRUE(seals());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
