// Two clients on one machine: each keeps its own remembered login.

#include "harness.h"

#include "game/loginclaim.h"
#include "game/loginfile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace gametest {
namespace {

TEST(LoginFileClaim, EachRunningClientHasItsOwnFile)
{
    TempFolder folder;
    const auto login = folder.path() / "login.dat";
    auto first = std::make_unique<game::LoginFileClaim>(login);
    game::LoginFileClaim second(login);
    game::LoginFileClaim third(login);
    EXPECT_EQ(first->path(), login);
    EXPECT_EQ(second.path(), folder.path() / "login-2.dat");
    EXPECT_EQ(third.path(), folder.path() / "login-3.dat");
    EXPECT_TRUE(first->held() && second.held() && third.held());

    // The first ends; the next one to start has "login.dat" again, the others keep theirs.
    first.reset();
    game::LoginFileClaim fourth(login);
    EXPECT_EQ(fourth.path(), login);
}

// What each of two clients remembers stays its own: the second's login does not replace the
// first's.
TEST(LoginFileClaim, TwoClientsRememberTwoLogins)
{
    TempFolder folder;
    const auto login = folder.path() / "login.dat";
    game::LoginFileClaim alice(login);
    game::LoginFileClaim bob(login);
    ASSERT_TRUE(game::writeLoginFile(alice.path(), {"alice", "", "$11/$20"}));
    ASSERT_TRUE(game::writeLoginFile(bob.path(), {"bob", "", "Free (Practice)"}));
    EXPECT_EQ(game::readLoginFile(login)->userName, "alice");
    EXPECT_EQ(game::readLoginFile(bob.path())->userName, "bob");
}

// A client that died holding its lock leaves no hole: the next one alone takes "login.dat".
TEST(LoginFileClaim, ALockOfADeadClientIsTakenOver)
{
    TempFolder folder;
    const auto login = folder.path() / "login.dat";
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto* held = new game::LoginFileClaim(login); // never released: the process dies
        _exit(held->held() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(std::filesystem::exists(folder.path() / "login.dat.lock"));

    game::LoginFileClaim next(login);
    EXPECT_EQ(next.path(), login);
    EXPECT_TRUE(next.held());
}

TEST(LoginFileClaim, WithoutAFileThereIsNothingToClaim)
{
    game::LoginFileClaim none{std::filesystem::path()};
    EXPECT_TRUE(none.path().empty());
    EXPECT_FALSE(none.held());
}

// The window claims its file when it first reads or writes the login, which the prompt's first
// tick does: nothing is claimed while the window is made, the file read is the claimed one,
// and the login typed later is remembered there too, without a second claim.
class ClaimedOnFirstUse : public ::testing::Test, public Harness {};

TEST_F(ClaimedOnFirstUse, TheLoginIsReadAndRememberedInTheClaimedFile)
{
    writeBytes(exeFile("login.dat"), "alice\r\npw\r\n$11/$20\r\n");
    writeBytes(exeFile("login-2.dat"), "bob\r\nbobpw\r\n$11/$20\r\n");
    start();
    int claims = 0;
    form1->loginPanel().claimLoginFileWith([&] {
        ++claims;
        return exeFile("login-2.dat");
    });
    EXPECT_EQ(claims, 0);

    form1->loginPrompt().tick();
    EXPECT_EQ(claims, 1);
    EXPECT_EQ((*this)["txtUserName"].text(), "bob");
    EXPECT_EQ((*this)["txtPassword"].text(), "bobpw");

    logIn("carol", "pw", 4);
    EXPECT_EQ(claims, 1);
    const auto remembered = game::readLoginFile(exeFile("login-2.dat"));
    ASSERT_TRUE(remembered.has_value());
    EXPECT_EQ(remembered->userName, "carol");
    EXPECT_EQ(readBytes(exeFile("login.dat")), "alice\r\npw\r\n$11/$20\r\n");
}

} // namespace
} // namespace gametest
