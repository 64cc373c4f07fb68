// The remembered login "login.dat": what a login remembers, what filling the panel from it makes of
// it.

#include "harness.h"

#include "game/loginfile.h"

#include <gtest/gtest.h>

namespace gametest {
namespace {

using game::SodiumSecretStore;

// Logs in through the panel and then reads login.dat straight from disk, or writes the file by
// hand and lets the panel fill itself from it. record() and fill() are the two directions; lines()
// and folderEntries() look at what is on disk in between. The window, the secret store and the
// folder are shared through the harness, so a test can damage the file or the key after one step
// and see what the next makes of it. fill() first puts other texts in the fields, which tells a
// field set to empty from one left alone.
class LoginFile : public ::testing::Test, public Harness {
protected:
    void SetUp() override { start(); }

    // Remembered as a Login click does it, with the current room = the chosen room.
    void record(std::string user, std::string password, int room)
    {
        (*this)["txtUserName"].setText(std::move(user));
        (*this)["txtPassword"].setText(std::move(password));
        (*this)["combobox1"].setItemIndex(room);
        // The click both logs in and writes login.dat, so the file is on disk when record()
        // returns.
        form1->loginPanel().logIn();
    }
    std::vector<std::string> lines() const
    {
        const std::string text = readBytes(exeFolder / "login.dat");
        std::vector<std::string> out;
        std::size_t at = 0;
        // Cuts at each CR LF and goes on two bytes after it: "ab\r\ncd\r\n" gives end 2, at 4, end
        // 6, at 8, which is the text's size. A last piece without CR LF is not put in the list and
        // leaves at short of the size, so the check below fails.
        for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            out.push_back(text.substr(at, end - at));
        EXPECT_EQ(at, text.size()) << "every line ends in CR LF";
        return out;
    }
    // Filling the panel on a window whose fields hold other texts first.
    bool fill()
    {
        (*this)["txtUserName"].setText("old user");
        (*this)["txtPassword"].setText("old password");
        (*this)["combobox1"].setItemIndex(7);
        // True when a file was read, even an empty one; false leaves the old user name standing.
        return form1->loginPanel().fillRememberedLogin();
    }
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(exeFolder))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before a test compares
        // them.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LoginFile, ThreeLinesWithTheProtectedPassword)
{
    record("alice", "pw", 4);
    const auto l = lines();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "alice");
    EXPECT_TRUE(l[1].starts_with("sodium-secretbox-v1:")) << l[1];
    EXPECT_NE(l[1], "pw");
    // Reading it back with the same store shows that the line holds the password itself and not
    // just some text behind the prefix.
    EXPECT_EQ(secrets.unprotect(l[1]), "pw");
    EXPECT_EQ(l[2], "$11/$20");
}

TEST_F(LoginFile, RoundTripFillsThePanel)
{
    // The name has a byte that is not valid UTF-8 here, and the password has the "***" that ends a
    // message to the server. Both must come back byte for byte, as only line breaks part the
    // file's fields.
    record("Zo\xEB Smith", "p@ss: w*rd***", 18);
    // A fresh window, as at the next start, with a store on the same key.
    form1.reset();
    start();
    EXPECT_TRUE(fill());
    EXPECT_EQ((*this)["txtUserName"].text(), "Zo\xEB Smith");
    EXPECT_EQ((*this)["txtPassword"].text(), "p@ss: w*rd***");
    EXPECT_EQ((*this)["combobox1"].itemIndex(), 18);
    // Filling the panel does not touch the room row.
    EXPECT_EQ((*this)["ComboBox2"].itemIndex(), 0);
    EXPECT_TRUE(dialogs.shown.empty());
}

struct FileCase {
    const char* name;
    const char* content;
    const char* user;
    const char* password;
    // Index expected in combobox1; -1 is no selection, which differs from the 7 that fill() sets
    // first.
    int room;
};

class Reading : public LoginFile, public ::testing::WithParamInterface<FileCase> {};

TEST_P(Reading, FillsWhatTheFileHolds)
{
    writeBytes(exeFile("login.dat"), GetParam().content);
    // Short files count as read too: "carol" alone becomes the user, the missing password becomes
    // empty and the missing room selects nothing.
    EXPECT_TRUE(fill());
    EXPECT_EQ((*this)["txtUserName"].text(), GetParam().user);
    EXPECT_EQ((*this)["txtPassword"].text(), GetParam().password);
    EXPECT_EQ((*this)["combobox1"].itemIndex(), GetParam().room);
    EXPECT_TRUE(dialogs.shown.empty());
}

// A password line without the store's prefix is taken as it is, so "hunter2" fills in as
// "hunter2". One with the prefix that cannot be opened gives an empty password, not the raw line,
// and the room after it is still used.
INSTANTIATE_TEST_SUITE_P(
    Files, Reading,
    ::testing::Values(
        FileCase{"PlainPasswordFromOlderFiles", "bob\r\nhunter2\r\n$5.50/$10.00\r\n", "bob",
                 "hunter2", 3},
        FileCase{"RoomLookupIgnoresCase", "bob\r\nhunter2\r\nfree (practice)\r\n", "bob", "hunter2",
                 1},
        FileCase{"LfLineEnds", "bob\nhunter2\n$550/$1,000\n", "bob", "hunter2", 18},
        FileCase{"NoFinalLineBreak", "bob\r\nhunter2\r\n$17/$30", "bob", "hunter2", 5},
        FileCase{"RoomNoLongerListed", "bob\r\nhunter2\r\n$3/$6\r\n", "bob", "hunter2", -1},
        FileCase{"SelectRoomIsARoomToo", "bob\r\nx\r\n<select room>\r\n", "bob", "x", 0},
        FileCase{"OneLine", "carol", "carol", "", -1}, FileCase{"Empty", "", "", "", -1},
        FileCase{"DamagedProtectedLine", "dave\r\nsodium-secretbox-v1:AAAA\r\n$11/$20\r\n", "dave",
                 "", 4},
        FileCase{"ProtectedLineNotBase64",
                 "dave\r\nsodium-secretbox-v1:not base64 at all!\r\n$11/$20\r\n", "dave", "", 4},
        FileCase{"BlanksKept", " bob \r\n pw \r\n$11/$20\r\n", " bob ", " pw ", 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginFile, MissingOrUnreadableIsNone)
{
    EXPECT_FALSE(fill());
    EXPECT_EQ((*this)["txtUserName"].text(), "old user");
    // A folder of that name exists but cannot be read as a file, so it counts as no remembered
    // login too.
    std::filesystem::create_directory(exeFile("login.dat"));
    EXPECT_FALSE(fill());
    EXPECT_EQ((*this)["txtUserName"].text(), "old user");
}

TEST_F(LoginFile, TamperedLineGivesAnEmptyPassword)
{
    record("alice", "pw", 4);
    auto l = lines();
    // Change one character of the ciphertext's base64.
    char& c = l[1][l[1].size() - 4];
    // The new character must differ from the old, hence B when it was already A. The fourth from
    // the end starts the last group of padded base64, so it is not a "=" and its bits all count.
    c = c == 'A' ? 'B' : 'A';
    writeBytes(exeFile("login.dat"), l[0] + "\r\n" + l[1] + "\r\n" + l[2] + "\r\n");
    EXPECT_TRUE(fill());
    EXPECT_EQ((*this)["txtUserName"].text(), "alice");
    EXPECT_EQ((*this)["txtPassword"].text(), "");
    EXPECT_EQ((*this)["combobox1"].itemIndex(), 4);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(LoginFile, KeyGoneGivesAnEmptyPassword)
{
    record("alice", "pw", 4);
    // The same store object goes on after its key file is gone, so a key kept in memory would
    // still open the password and fail this test.
    std::filesystem::remove(secrets.keyFile());
    EXPECT_TRUE(fill());
    EXPECT_EQ((*this)["txtUserName"].text(), "alice");
    EXPECT_EQ((*this)["txtPassword"].text(), "");
    EXPECT_EQ((*this)["combobox1"].itemIndex(), 4);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(LoginFile, ExposedKeyIsRefusedAndThePasswordNotWritten)
{
    record("alice", "first", 4); // creates the key
    // 0644 lets group and others read the key, which is what makes the store refuse it at the next
    // login.
    std::filesystem::permissions(secrets.keyFile(), std::filesystem::perms(0644));
    record("alice", "pw", 4);
    // The password line is empty: neither "pw" in plain text nor the protected "first" of the
    // earlier login stays in the file.
    EXPECT_EQ(readBytes(exeFile("login.dat")), "alice\r\n\r\n$11/$20\r\n");
    // The login itself goes on.
    EXPECT_TRUE(connection.active());
}

TEST_F(LoginFile, ReplacedWholeNotRewrittenInPlace)
{
    record("alice", "pw", 4);
    // A second name for the old file: rewriting in place would change what it shows.
    const auto oldName = temp.path() / "old-login.dat";
    // Both names lead to one file until login.dat is replaced; after that old-login.dat alone
    // keeps the old bytes. Hard links need both folders on one file system.
    std::filesystem::create_hard_link(exeFile("login.dat"), oldName);
    const std::string before = readBytes(oldName);

    record("bob", "pw2", 5);
    EXPECT_EQ(readBytes(oldName), before);
    EXPECT_EQ(lines().at(0), "bob");
    // old-login.dat lies outside this folder, so a single entry means that no helper file was left
    // behind by the replacement.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"login.dat"});
}

TEST_F(LoginFile, UnwritableFileIsSkippedAndLeavesNoTraces)
{
    // A non-empty folder in its place cannot be replaced by a file.
    std::filesystem::create_directories(exeFile("login.dat") / "inside");
    record("alice", "pw", 4);
    // The listing does not go into subfolders, so "inside" is not in it; anything extra would be a
    // leftover of the failed write.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"login.dat"});
    EXPECT_TRUE(std::filesystem::is_directory(exeFile("login.dat")));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(connection.active());
}

TEST(LoginFileFormat, ExactBytes)
{
    TempFolder temp;
    const auto path = temp.path() / "login.dat";
    // The second text reaches the file unprotected: writeLoginFile() writes what it is given, so a
    // password has to be protected before the call.
    ASSERT_TRUE(game::writeLoginFile(path, {"user", "line two", "Free (Practice)"}));
    EXPECT_EQ(readBytes(path), "user\r\nline two\r\nFree (Practice)\r\n");
    // readLoginFile() gives an optional, and an empty one equals no login, so a failed read fails
    // here too.
    EXPECT_EQ(game::readLoginFile(path),
              (game::RememberedLogin{"user", "line two", "Free (Practice)"}));
    // Only this user may read it: it names the account.
    const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
    // The owner's bits are masked out and not checked: 0600 & 0077 is 0, while 0644 & 0077 leaves
    // 0044 and fails.
    EXPECT_EQ(std::filesystem::status(path).permissions() & others, std::filesystem::perms::none);
}

} // namespace
} // namespace gametest
