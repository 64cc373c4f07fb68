// The key that seals the remembered password in a real desktop keyring (gnome-keyring's
// Secret Service on a private session bus, see with-keyring.sh), and the key file when no
// keyring answers. Each suite runs in the environment its ctest entry gives it.

#include "game/keychainvault.h"
#include "game/sodiumsecretstore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using game::KeychainVault;
using game::KeyVault;
using game::SodiumSecretStore;

void removeEntry()
{
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(KeychainVault::kService));
    job->setKey(QString::fromLatin1(KeychainVault::kEntry));
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(std::chrono::seconds(10), &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
}

class Keyring : public ::testing::Test {
protected:
    QTemporaryDir temp;
    fs::path config = fs::path(temp.path().toStdString()) / "config";
    KeychainVault vault{std::chrono::seconds(10)};

    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    KeyVault::Status stored(std::string& key)
    {
        // A vault of its own, as another run of the client would have.
        return KeychainVault(std::chrono::seconds(10)).read(key);
    }
};

// Each case starts from a keyring without the entry.
class RealKeyring : public Keyring {
protected:
    void SetUp() override
    {
        Keyring::SetUp();
        removeEntry();
    }
};

TEST_F(RealKeyring, TheKeyGoesIntoTheKeyringAndNoFile)
{
    SodiumSecretStore store(config, &vault);
    const auto line = store.protect("hunter2");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->find("hunter2"), std::string::npos);
    EXPECT_FALSE(fs::exists(store.keyFile()));
    std::string key;
    ASSERT_EQ(stored(key), KeyVault::Status::Found);
    EXPECT_EQ(key.size(), 32u);

    // The next run opens it through the keyring alone.
    KeychainVault later;
    EXPECT_EQ(SodiumSecretStore(config, &later).unprotect(*line), "hunter2");
    // Without the keyring the line does not open: the key is nowhere else.
    EXPECT_EQ(SodiumSecretStore(config).unprotect(*line), std::nullopt);
}

TEST_F(RealKeyring, AKeyFileFromBeforeTheKeyringKeepsWorking)
{
    const auto old = SodiumSecretStore(config).protect("old");
    ASSERT_TRUE(old);
    ASSERT_TRUE(fs::exists(SodiumSecretStore(config).keyFile()));

    SodiumSecretStore store(config, &vault);
    EXPECT_EQ(store.unprotect(*old), "old");
    // New lines go on under that key, so both kinds of line stay readable without the keyring.
    const auto next = store.protect("next");
    ASSERT_TRUE(next);
    EXPECT_EQ(SodiumSecretStore(config).unprotect(*next), "next");
}

TEST_F(RealKeyring, LinesUnderEitherKeyOpen)
{
    // A key in the keyring, then a run without the keyring makes a key file beside it.
    SodiumSecretStore withKeyring(config, &vault);
    const auto viaKeyring = withKeyring.protect("first");
    ASSERT_TRUE(viaKeyring);
    const auto viaFile = SodiumSecretStore(config).protect("second");
    ASSERT_TRUE(viaFile);
    EXPECT_EQ(withKeyring.unprotect(*viaKeyring), "first");
    EXPECT_EQ(withKeyring.unprotect(*viaFile), "second");
    // The keyring's key is still the one it had: the file did not replace it.
    removeEntry();
    EXPECT_EQ(withKeyring.unprotect(*viaKeyring), std::nullopt);
    EXPECT_EQ(withKeyring.unprotect(*viaFile), "second");
}

// No session bus at all, as on a server or in a plain terminal.
using NoKeyring = Keyring;

TEST_F(NoKeyring, TheKeyFileServes)
{
    std::string key;
    EXPECT_EQ(vault.read(key), KeyVault::Status::Unavailable);
    SodiumSecretStore store(config, &vault);
    const auto line = store.protect("hunter2");
    ASSERT_TRUE(line);
    EXPECT_TRUE(fs::exists(store.keyFile()));
    EXPECT_EQ(SodiumSecretStore(config).unprotect(*line), "hunter2");
}

// A keyring that is there but locked, with nobody to unlock it: it refuses or does not answer.
using LockedKeyring = Keyring;

TEST_F(LockedKeyring, TheKeyFileServesAndThePasswordIsNeverInTheClear)
{
    KeychainVault impatient(std::chrono::seconds(2));
    SodiumSecretStore store(config, &impatient);
    const auto line = store.protect("hunter2");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->find("hunter2"), std::string::npos);
    EXPECT_TRUE(fs::exists(store.keyFile()));
    EXPECT_EQ(store.unprotect(*line), "hunter2");
}

// A Secret Service that takes every call and answers none (silent_secret_service).
using SilentKeyring = Keyring;

TEST_F(SilentKeyring, TheWaitEndsAndTheKeyFileServes)
{
    KeychainVault impatient(std::chrono::seconds(1));
    std::string key;
    EXPECT_EQ(impatient.read(key), KeyVault::Status::Unavailable);
    EXPECT_TRUE(key.empty());
    SodiumSecretStore store(config, &impatient);
    const auto line = store.protect("hunter2");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->find("hunter2"), std::string::npos);
    EXPECT_TRUE(fs::exists(store.keyFile()));
    EXPECT_EQ(store.unprotect(*line), "hunter2");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
