// One whole game cycle over a real socket: the client's logic on a TcpConnection, a scripted
// server on 127.0.0.1 that answers like ours, and the exact bytes that go over the wire.

#include "harness.h"

#include "common/handlerguard.h"
#include "net/tcpconnection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtCore/qtestsupport_core.h>

#include <memory>

namespace gametest {
namespace {

using testing_support::Shown;

// Accepts one client and keeps everything it sends.
class ScriptedServer final {
public:
    // Port 0 lets the system pick a free port, so test runs side by side don't collide. The
    // handlers capture this and run only while the event loop turns.
    ScriptedServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // The socket is a child of m_server and is deleted with it, so nothing here deletes
            // it.
            m_client = m_server.nextPendingConnection();
            // TCP keeps no message borders, so the pieces are joined and compared only in
            // expect().
            QObject::connect(m_client, &QTcpSocket::readyRead, m_client,
                             [this] { m_received += m_client->readAll().toStdString(); });
            QObject::connect(m_client, &QTcpSocket::disconnected, m_client,
                             [this] { m_disconnected = true; });
        });
    }
    // Valid once the constructor has listened; the client's connection is built from it.
    std::uint16_t port() const { return m_server.serverPort(); }
    // Waits until the client has sent `expected` since the last call, exactly.
    ::testing::AssertionResult expect(const std::string& expected)
    {
        // Client and server share one thread, so waiting must turn the event loop or neither would
        // get on. Waiting for "at least" the length lets surplus bytes show up in the comparison.
        const bool arrived =
            QTest::qWaitFor([&] { return m_received.size() >= m_seen + expected.size(); });
        const std::string got = m_received.substr(m_seen);
        // Moves past everything that arrived, even after a mismatch, so the next call judges new
        // bytes only. After "LOGIN:alice:pw***" it stands at 17.
        m_seen = m_received.size();
        if (arrived && got == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "expected '" << expected << "', got '" << got << "'";
    }
    // The write is only queued here and leaves when the loop next turns, in a later wait. A failed
    // ASSERT ends this function, not the calling test.
    void send(std::string_view bytes)
    {
        ASSERT_NE(m_client, nullptr);
        m_client->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    const std::string& received() const { return m_received; }
    bool disconnected() const { return m_disconnected; }

private:
    QTcpServer m_server;
    QTcpSocket* m_client = nullptr;
    std::string m_received;
    // How much of m_received earlier expect() calls have used up; never beyond its length.
    std::size_t m_seen = 0;
    bool m_disconnected = false;
};

TEST(TcpCycle, LoginBuyInAnswerAndResultOverLoopback)
{
    int argc = 1;
    char name[] = "game_tcp_cycle_test";
    char* argv[] = {name, nullptr};
    // Sockets and waits need the application object, so it is created before them and, as locals
    // die in reverse order, outlives them. It keeps a reference to argc, which must live as long.
    QCoreApplication app(argc, argv);

    TempFolder temp;
    std::filesystem::create_directories(temp.path() / "bin");
    ScriptedServer server;
    net::TcpConnection connection("127.0.0.1", server.port());
    testing_support::FakeDialogs dialogs;
    testing_support::RecordingShell shell;
    testing_support::FakeApplication application;
    game::SodiumSecretStore secrets(temp.path() / "config");
    RecordingLog records;
    testing_support::ModalWindows windows(dialogs);
    // Declared after the objects it is given, so it is destroyed before them.
    game::MainWindowLogic form1(
        {connection, dialogs, shell, application, secrets, {}, temp.path() / "bin"});
    form1.connectWindows(windows, records);
    auto& f = form1.form();
    const auto until = [](auto predicate) { return QTest::qWaitFor(predicate); };

    f["txtUserName"].setText("alice");
    f["txtPassword"].setText("pw");
    f["combobox1"].setItemIndex(4); // "$11/$20"
    common::runHandler(dialogs, [&] { form1.loginPanel().logIn(); });
    EXPECT_TRUE(server.expect("LOGIN:alice:pw***"));

    server.send("LOGIN_SUCCESSFUL***");
    // The room goes out with cents, "$11.00/$20.00", although the list shows "$11/$20".
    EXPECT_TRUE(server.expect("CURRENT_QUESTION?***JOIN_ROOM:$11.00/$20.00***"));
    EXPECT_TRUE(f["pnlQuestion"].visible());
    EXPECT_EQ(f["lblStatus"].caption(), "Login Successful!");

    // The server's replies may arrive cut anywhere.
    server.send("WATCHER alice***CURRENT_BAL");
    // Waiting for the watcher proves the first piece was read on its own. "CURRENT_BAL" is then
    // still unfinished and must join with "ANCE 25***" to give $25.00.
    ASSERT_TRUE(until([&] { return f["lstWatch"].items().count() == 1; }));
    server.send("ANCE 25***Clear!!!***");
    ASSERT_TRUE(
        until([&] { return f["Panel2"].visible() && f["lblBalance"].caption() == "$25.00"; }));

    // The answer is queued beforehand because the confirmation is asked inside buyIn().
    dialogs.answers.push_back(true);
    common::runHandler(dialogs, [&] { form1.round().buyIn(); });
    EXPECT_TRUE(server.expect("OPT_IN***"));
    EXPECT_EQ(dialogs.texts(Shown::Confirm),
              std::vector<std::string>{
                  "Your account will be charged $11 for this entry.  If you win (by answering the "
                  "question correctly before of the prizes in the room are taken), you will be "
                  "awarded $20.  Would you like to continue?"});

    server.send("COMPETITOR alice***Time:30***CURRENT_QUESTION Which planet is largest?***");
    // The question is the last message of the three, so once it shows, the two before it have been
    // handled too.
    ASSERT_TRUE(until([&] { return f["Memo1"].text() == "Which planet is largest?"; }));
    EXPECT_EQ(joinedItems(f["lstCompete"]), "alice");
    // Becoming a competitor takes alice off the watchers' list.
    EXPECT_TRUE(f["lstWatch"].items().empty());
    EXPECT_EQ(f["lblCurrentRoom"].caption(), "Current Room: $11/$20 - Time: 30");
    EXPECT_TRUE(f["Panel4"].visible());

    // Lighting picks the answer, and the request is awaited only after the press and the release.
    form1.round().lightAnswer(f["Image7"]);
    form1.round().pressAnswer(game::MouseButton::Left);
    common::runHandler(dialogs, [&] { form1.round().releaseAnswer(game::MouseButton::Left); });
    EXPECT_TRUE(server.expect("answer:c***"));

    // The balance fits the round, 25 - 11 + 20 = 34, but the client shows what the server sends.
    server.send("Correct! You won $20.***UPDATE_WINNER alice +$20.00***CURRENT_BALANCE 34***");
    ASSERT_TRUE(until([&] { return f["lblBalance"].caption() == "$34.00"; }));
    EXPECT_TRUE(form1.round().notCompeting());
    EXPECT_EQ(joinedItems(f["lstCompete"]), "alice +$20.00");
    EXPECT_EQ(dialogs.texts(Shown::Information), std::vector<std::string>{"Correct! You won $20."});
    EXPECT_TRUE(dialogs.texts(Shown::Error).empty());

    // The whole stream once more, to catch anything sent between the single checks.
    EXPECT_EQ(server.received(), "LOGIN:alice:pw***CURRENT_QUESTION?***JOIN_ROOM:$11.00/$20.00***"
                                 "OPT_IN***answer:c***");

    // Not competing any more: closing asks nothing and hangs up.
    EXPECT_TRUE(form1.menus().mayClose());
    EXPECT_FALSE(connection.active());
    EXPECT_TRUE(until([&] { return server.disconnected(); }));
    // The one confirmation is still the buy-in's.
    EXPECT_EQ(dialogs.texts(Shown::Confirm).size(), 1u);
    // The hung-up socket goes at the next turn of the loop; let it go before the loop ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace gametest
