// A logged-in client that loses its connection comes back by itself: our server program killed
// and restarted on the same database and port, and the connection cut under a question the
// player bought into. Afterwards the player is in the room again without doing anything, and
// the balance is what the server's books say.

#include "serverprogram.h"
#include "support/cuttinglink.h"
#include "testapplication.h"
#include "world.h"

#include "net/rooms.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace {

using common::Money;
using e2e::contains;
using e2e::eventually;
using testing_support::CuttingLink;
using testing_support::Shown;

constexpr std::string_view kRoom = "$2.20/$4.00";
// Enough for a few of the client's growing pauses (1, 2, 4 s) on a loaded machine.
constexpr int kBackMs = 20000;

bool reconnectingShown(e2e::Player& p)
{
    return p["lblStatus"].caption().rfind("Connection lost. Re", 0) == 0;
}

bool backInRoom(e2e::Player& p, const std::string& name)
{
    return p.form1().session().phase() == game::ServerSession::Phase::LoggedIn &&
           p["pnlQuestion"].visible() && !p["pnlLogin"].visible() &&
           p["lblStatus"].caption() == "Login Successful!" &&
           p.form1().rooms().current() == kRoom &&
           (contains(p.watching(), name) || contains(p.competing(), name));
}

// The balance the server's log gives a player who started with `deposit` in kRoom: each
// buy-in's fee out, each refund back, each prize in.
Money balanceByLog(const std::vector<std::string>& lines, const std::string& name, Money deposit)
{
    const Money fee = net::roomCost(std::string(kRoom));
    Money balance = deposit;
    for (const std::string& line : lines) {
        std::map<std::string, std::string> fields;
        for (auto& [key, value] : server::ServerLog::parse(line))
            fields.emplace(key, value);
        if (fields["account"] != name)
            continue;
        if (fields["event"] == "buyin" && fields["result"] == "ok")
            balance = balance - fee;
        // "$2.20": the amount after the "$".
        const auto amount = [&](const std::string& key) {
            return common::parseAmount(fields[key].substr(std::min<std::size_t>(1, fields[key].size())))
                .value_or(Money{});
        };
        balance = balance + amount("refund");
        if (fields["event"] == "answer")
            balance = balance + amount("prize");
    }
    return balance;
}

std::string shown(Money amount)
{
    return common::appendZeros('$' + common::printAmount(amount));
}

TEST(Reconnect, ServerKilledAndRestartedTakesThePlayerBackToTheRoom)
{
    QApplication& application = testing_support::testApplication();
    (void)application;
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("demo.sqlite"));
    const QString key = dir.filePath(QStringLiteral("bots.key"));
    auto server = std::make_unique<e2e::ServerProgram>(database, key);
    const quint16 port = server->waitReady();
    ASSERT_NE(port, 0) << server->standardError();

    e2e::Player alice(port);
    ASSERT_TRUE(alice.logIn("alice", "alice", kRoom)) << server->standardError();
    ASSERT_TRUE(eventually([&] { return backInRoom(alice, "alice"); }));
    const std::string balance = alice["lblBalance"].caption();

    // Twice: the second drop must find the session as good as the first.
    for (int kill = 0; kill < 2; ++kill) {
        SCOPED_TRACE(kill);
        server->kill();
        ASSERT_TRUE(eventually([&] { return reconnectingShown(alice); }))
            << alice["lblStatus"].caption();
        EXPECT_TRUE(alice["pnlLogin"].visible());
        EXPECT_TRUE(alice["Button4"].enabled());

        server = std::make_unique<e2e::ServerProgram>(database, key, port);
        ASSERT_EQ(server->waitReady(), port) << server->standardError();
        ASSERT_TRUE(eventually([&] { return backInRoom(alice, "alice"); }, kBackMs))
            << alice["lblStatus"].caption() << "\n"
            << server->standardError();
        EXPECT_TRUE(eventually([&] { return alice["lblBalance"].caption() == balance; }));
    }
    EXPECT_TRUE(alice.dialogs.shown.empty())
        << testing::PrintToString(alice.boxes(Shown::Information))
        << testing::PrintToString(alice.boxes(Shown::Error));
}

// Cut while a question the player bought into is open: back in the room without a click
// within the server's grace period, still competing (the buy-in kept, the room never told of
// a leave), the question won after the return, and both the client's balance and the
// server's books agree with what the server logged.
TEST(Reconnect, CutMidQuestionComesBackWithTheBooksRight)
{
    QApplication& application = testing_support::testApplication();
    (void)application;
    e2e::GameWorld::Options options;
    // Longer than a few of the client's pauses on a loaded machine.
    options.dropGrace = std::chrono::seconds(30);
    e2e::GameWorld world(options);
    const Money deposit = Money::fromDollars(100);
    world.addAccount("alice", "alice-pw", deposit);
    world.addAccount("bob", "bob-pw", deposit);
    CuttingLink link(world.port());
    e2e::Player alice(link.port());
    e2e::Player bob(world.port());
    ASSERT_TRUE(alice.logIn("alice", "alice-pw", kRoom));
    ASSERT_TRUE(bob.logIn("bob", "bob-pw", kRoom));
    ASSERT_TRUE(eventually([&] {
        return contains(alice.watching(), "bob") && contains(bob.watching(), "alice");
    }));

    for (e2e::Player* p : {&alice, &bob}) {
        ASSERT_TRUE(eventually([p] { return (*p)["Panel2"].visible(); }));
        p->dialogs.answers.push_back(true);
        p->form1().round().buyIn();
    }
    ASSERT_TRUE(eventually([&] {
        return contains(alice.competing(), "bob") && contains(bob.competing(), "alice");
    }));
    ASSERT_TRUE(world.server().finishPhase(kRoom));
    ASSERT_TRUE(eventually([&] { return alice.form1().round().questionActive(); }));

    link.cut();
    ASSERT_TRUE(eventually([&] { return reconnectingShown(alice); }))
        << alice["lblStatus"].caption();
    EXPECT_TRUE(alice.form1().round().notCompeting());
    ASSERT_TRUE(eventually([&] { return backInRoom(alice, "alice"); }, kBackMs))
        << alice["lblStatus"].caption() << testing::PrintToString(world.logLines());
    EXPECT_EQ(link.links(), 2);

    // The place was kept: competing in both windows, the stake still open, the question
    // back on the screen.
    ASSERT_TRUE(eventually([&] {
        return contains(alice.competing(), "alice") && contains(bob.competing(), "alice") &&
               alice.form1().round().questionActive();
    })) << testing::PrintToString(alice.competing());
    EXPECT_TRUE(alice.form1().round().competing()) << "the window knows the buy-in was kept";
    const auto stakes = world.storage().openStakes();
    EXPECT_TRUE(std::any_of(stakes.begin(), stakes.end(), [&](const server::Stake& s) {
        return s.accountId == world.accountId("alice");
    }));
    const server::Question& q = world.questionShown(alice.form1().round().currentQuestion());
    const std::size_t boxes = alice.dialogs.shown.size();
    alice.clickAnswer(static_cast<char>(q.answerLetter() - 'A' + 'a'));
    ASSERT_TRUE(eventually([&] { return alice.dialogs.shown.size() == boxes + 1; }));

    // The question ends; the books and the window agree with the log: the fee out, the prize in.
    ASSERT_TRUE(world.server().finishPhase(kRoom));
    ASSERT_TRUE(eventually([&] { return !alice.form1().round().questionActive(); }));
    const Money expected = balanceByLog(world.logLines(), "alice", deposit);
    EXPECT_EQ(expected, deposit - net::roomCost(std::string(kRoom)) + Money::fromDollars(4))
        << testing::PrintToString(world.logLines());
    EXPECT_LT(expected, deposit + Money::fromDollars(5));
    EXPECT_EQ(world.balance("alice"), expected) << testing::PrintToString(world.logLines());
    EXPECT_TRUE(eventually([&] { return alice["lblBalance"].caption() == shown(expected); }))
        << alice["lblBalance"].caption() << " " << shown(expected);
    EXPECT_TRUE(alice.boxes(Shown::Error).empty()) << testing::PrintToString(alice.boxes(Shown::Error));
}

} // namespace
