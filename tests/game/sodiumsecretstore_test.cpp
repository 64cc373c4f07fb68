// The libsodium secret store: round trips, the key file's lifecycle and the refusals.

#include "harness.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace gametest {
namespace {

using game::SodiumSecretStore;

// The member order matters: config is built from temp and store from config, and members are
// initialised in the order declared. The config folder itself is not created here, so the store
// has to make it when it first needs a key.
class SecretStore : public ::testing::Test {
protected:
    TempFolder temp;
    std::filesystem::path config = temp.path() / "config";
    SodiumSecretStore store{config};

    // Looks at the path itself, not at what a link points to. The error_code overload turns a
    // missing path into a test failure naming it instead of an exception.
    static unsigned mode(const std::filesystem::path& path)
    {
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(path, ec);
        EXPECT_FALSE(ec) << path;
        return static_cast<unsigned>(status.permissions() & std::filesystem::perms::mask);
    }
    // Sets exactly these bits, whatever the umask, and throws if it cannot, which fails the test.
    static void setMode(const std::filesystem::path& path, unsigned mode)
    {
        std::filesystem::permissions(path, std::filesystem::perms(mode));
    }
};

TEST_F(SecretStore, RoundTripsAnyBytes)
{
    // The explicit length 3 keeps the zero byte; without it the string would end at "p". The 1000
    // characters are long enough to show up an encoder that wraps its output.
    for (const std::string& secret : {std::string(), std::string("pw"), std::string("p\0w", 3),
                                      std::string("\xff\x80 \r\n*"), std::string(1000, 'x')}) {
        const auto line = store.protect(secret);
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->starts_with("sodium-secretbox-v1:"));
        EXPECT_TRUE(store.isProtected(*line));
        // One line of base64: nothing that would break the file's lines.
        EXPECT_EQ(line->find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(store.unprotect(*line), secret);
    }
}

TEST_F(SecretStore, EachProtectionIsFresh)
{
    const auto a = store.protect("pw");
    const auto b = store.protect("pw");
    ASSERT_TRUE(a && b);
    // The key and the text are the same, so the difference comes from the nonce drawn for each
    // call. Equal secrets therefore cannot be recognised by comparing lines.
    EXPECT_NE(*a, *b);
}

TEST_F(SecretStore, KeyIsCreatedOnceForThisUserAlone)
{
    // Constructing the store writes nothing; the first protect() makes the folder and the key.
    EXPECT_FALSE(std::filesystem::exists(store.keyFile()));
    const auto line = store.protect("pw");
    ASSERT_TRUE(line);
    EXPECT_EQ(store.keyFolder(), config / "quizmint");
    EXPECT_EQ(mode(store.keyFolder()), 0700u);
    EXPECT_EQ(mode(store.keyFile()), 0600u);
    // 32 bytes is the key size of libsodium's secretbox: the file holds the raw key and nothing
    // else.
    EXPECT_EQ(std::filesystem::file_size(store.keyFile()), 32u);
    const std::string key = readBytes(store.keyFile());

    // Another store on the same folder (the next run) uses the same key.
    SodiumSecretStore later(config);
    EXPECT_EQ(later.unprotect(*line), "pw");
    // Protecting again must reuse the key. A new one would leave every line written earlier
    // unreadable.
    ASSERT_TRUE(later.protect("again"));
    EXPECT_EQ(readBytes(store.keyFile()), key);
}

TEST_F(SecretStore, OpeningMakesNoKey)
{
    // "AAAA" decodes to three bytes, too few for a nonce and an authentication tag. The line from
    // the other store below is complete, so there only the missing key stands in the way.
    EXPECT_EQ(store.unprotect("sodium-secretbox-v1:AAAA"), std::nullopt);
    const auto line = SodiumSecretStore(temp.path() / "other").protect("pw");
    ASSERT_TRUE(line);
    EXPECT_EQ(store.unprotect(*line), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(store.keyFile()));
}

TEST_F(SecretStore, AnotherKeyCannotOpen)
{
    const auto line = SodiumSecretStore(temp.path() / "other").protect("pw");
    // Gives this store a key of its own, so the refusal is due to a wrong key and not to a missing
    // one, as in OpeningMakesNoKey.
    ASSERT_TRUE(store.protect("mine"));
    ASSERT_TRUE(line);
    EXPECT_EQ(store.unprotect(*line), std::nullopt);
}

TEST_F(SecretStore, DamagedLinesDoNotOpen)
{
    const auto line = store.protect("pw");
    ASSERT_TRUE(line);
    const std::string prefix = "sodium-secretbox-v1:";
    // In order: no data, too little data, characters outside base64, one base64 group cut off, one
    // added, a trailing space, and an unknown version in front of otherwise good data.
    for (const std::string& bad :
         {prefix, prefix + "AAAA", prefix + "####", line->substr(0, line->size() - 4),
          *line + "AAAA", *line + " ",
          std::string("sodium-secretbox-v2:") + line->substr(prefix.size())})
        EXPECT_EQ(store.unprotect(bad), std::nullopt) << bad;
}

TEST_F(SecretStore, OnlyItsPrefixMarksAProtectedLine)
{
    EXPECT_FALSE(store.isProtected("hunter2"));
    EXPECT_FALSE(store.isProtected(""));
    EXPECT_FALSE(store.isProtected(" sodium-secretbox-v1:AAAA"));
    // Only the start of the text is examined, so the bare prefix counts as protected although
    // unprotect() refuses it. A leading space is enough to make it not count.
    EXPECT_TRUE(store.isProtected("sodium-secretbox-v1:"));
}

struct Exposure {
    const char* name;
    bool folder; // else the key file
    unsigned mode;
};

class Exposed : public SecretStore, public ::testing::WithParamInterface<Exposure> {};

TEST_P(Exposed, KeyIsRefused)
{
    // The key is first made with proper modes and works, so the changed mode alone explains both
    // refusals below.
    const auto line = store.protect("pw");
    ASSERT_TRUE(line);
    const auto& target = GetParam().folder ? store.keyFolder() : store.keyFile();
    setMode(target, GetParam().mode);
    EXPECT_EQ(store.protect("pw"), std::nullopt);
    EXPECT_EQ(store.unprotect(*line), std::nullopt);
}

// Each mode adds rights for group or others to the 0600 file or the 0700 folder. The folder counts
// too, because whoever can write to it can replace the key file.
INSTANTIATE_TEST_SUITE_P(Modes, Exposed,
                         ::testing::Values(Exposure{"KeyGroupReadable", false, 0640},
                                           Exposure{"KeyOtherReadable", false, 0604},
                                           Exposure{"KeyGroupWritable", false, 0620},
                                           Exposure{"FolderGroupWritable", true, 0770},
                                           Exposure{"FolderOtherWritable", true, 0703}),
                         [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)
// Owners in the POSIX sense: only there can a file be handed to another user.
TEST_F(SecretStore, KeyOwnedBySomeoneElseIsRefused)
{
    const auto line = store.protect("pw");
    ASSERT_TRUE(line);
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    // Root can still read the file and its mode stays 0600, so the refusal has to come from the
    // owner check.
    ASSERT_EQ(::chown(store.keyFile().c_str(), 65534, 65534), 0);
    EXPECT_EQ(store.protect("pw"), std::nullopt);
    EXPECT_EQ(store.unprotect(*line), std::nullopt);
}
#endif

TEST_F(SecretStore, KeyReachedThroughALinkIsRefused)
{
    const auto line = SodiumSecretStore(temp.path() / "other").protect("pw");
    ASSERT_TRUE(line);
    std::filesystem::create_directories(store.keyFolder());
    // Gives the folder the mode the store itself would use, so that only the link can be the
    // reason for refusal. The key behind it is the very one that made the line.
    setMode(store.keyFolder(), 0700);
    std::filesystem::create_symlink(temp.path() / "other" / "quizmint" / "secretbox.key",
                                    store.keyFile());
    EXPECT_EQ(store.unprotect(*line), std::nullopt);
    EXPECT_EQ(store.protect("pw"), std::nullopt);
}

TEST_F(SecretStore, ShortKeyFileIsRefused)
{
    std::filesystem::create_directories(store.keyFolder());
    setMode(store.keyFolder(), 0700);
    writeBytes(store.keyFile(), "short");
    setMode(store.keyFile(), 0600);
    // Five bytes are not a key, and the file is not silently replaced by a new one either.
    EXPECT_EQ(store.protect("pw"), std::nullopt);
}

// Needs its own suite name, since GoogleTest does not allow TEST and TEST_F in one suite.
TEST(SecretStoreConfig, NoConfigFolderMeansNoKey)
{
    // With parentheses instead of braces this would declare a function.
    SodiumSecretStore store{std::filesystem::path()};
    EXPECT_EQ(store.protect("pw"), std::nullopt);
}

} // namespace
} // namespace gametest
