// The client's logic against a hostile server over real TCP: bytes one write at a time,
// terminators and blanks cut at receive boundaries, a burst of a million messages, the line
// dropped at every byte of a session, and a server that accepts and then says nothing.
// The main window's logic runs on a real net::TcpConnection; only the boxes are doubles.

#include "peer.h"

#include "common/handlerguard.h"
#include "common/text.h"
#include "game/mainwindowlogic.h"
#include "game/sodiumsecretstore.h"
#include "net/tcpconnection.h"
#include "support/fakes.h"
#include "support/modalwindows.h"
#include "support/tempfolder.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace hostile {
namespace {

using testing_support::Shown;

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kOptimisedBuild = true;
#else
constexpr bool kOptimisedBuild = false;
#endif

// A fresh temporary folder with the client's executable folder "bin" inside it.
class TempFolder final {
public:
    TempFolder() { std::filesystem::create_directories(bin()); }
    const std::filesystem::path& path() const { return m_folder.path(); }
    std::filesystem::path bin() const { return path() / "bin"; }

private:
    testing_support::TempFolder m_folder;
};

class RecordingLog final : public game::LogReceiver {
public:
    void receiveLog(std::string payload) override { logs.push_back(std::move(payload)); }
    std::vector<std::string> logs;
};

std::string joinedItems(const common::Control& list)
{
    std::string out;
    for (const auto& item : list.items().toVector())
        out += (out.empty() ? "" : "|") + item;
    return out;
}

// Everything the window shows and the game state, as one text, for comparing two windows.
std::string snapshot(game::MainWindowLogic& form1, const testing_support::FakeDialogs& dialogs,
                     const std::vector<std::string>& sent)
{
    std::ostringstream out;
    auto& form = form1.form();
    out << "caption=" << form.self().caption() << "\n";
    for (const auto& name : form.controlNames()) {
        const auto& c = form[name];
        out << name << ": caption=" << c.caption() << " text=" << c.text()
            << " visible=" << c.visible() << " enabled=" << c.enabled()
            << " checked=" << c.checked() << " hint=" << c.hint() << " index=" << c.itemIndex()
            << " items=";
        for (const auto& item : c.items().toVector())
            out << item << "|";
        out << "\n";
    }
    out << "focus=" << form.focused() << "\nPendingData=" << form1.dispatcher().pendingData()
        << "\nSpecialMessage=" << form1.round().specialMessage()
        << "\nQuestionActive=" << form1.round().questionActive()
        << "\nNotCompeting=" << form1.round().notCompeting()
        << "\nCurrentQuestion=" << form1.round().currentQuestion()
        << "\nCurrentRoom=" << form1.rooms().current()
        << "\nUserName=" << form1.session().userName() << "\n";
    for (const auto& box : dialogs.shown)
        out << "box " << box.kind << ": " << box.text << "\n";
    for (const auto& request : sent)
        out << "sent " << request << "\n";
    return out.str();
}

// Passes the connection's events on to the window and counts the receives, so a test can
// wait until the client has taken what was written before it writes more.
class ReceiveCounter final : public net::ConnectionEvents {
public:
    explicit ReceiveCounter(net::ConnectionEvents& next) : m_next(next) {}
    void onConnected() override { m_next.onConnected(); }
    void onConnectFailed() override { m_next.onConnectFailed(); }
    void onDataAvailable() override
    {
        m_next.onDataAvailable();
        ++receives;
    }
    void onClose() override
    {
        if (beforeClose)
            beforeClose();
        m_next.onClose();
        ++closes;
    }
    int receives = 0;
    int closes = 0;
    // Runs as the close arrives, before the window has handled it.
    std::function<void()> beforeClose;

private:
    net::ConnectionEvents& m_next;
};

// The main window and the doubles around it, on a connection of type `C`.
template <typename C>
class Window {
public:
    template <typename... ConnectionArguments>
    explicit Window(ConnectionArguments&&... arguments)
        : connection(std::forward<ConnectionArguments>(arguments)...),
          secrets(temp.path() / "config"),
          form1({connection, dialogs, shell, application, secrets, {}, temp.bin()})
    {
        form1.connectWindows(windows, records);
    }

    common::Control& operator[](std::string_view name) { return form1.form()[name]; }

    // Login clicked with alice/pw in "$11/$20".
    void clickLogIn()
    {
        (*this)["txtUserName"].setText("alice");
        (*this)["txtPassword"].setText("pw");
        (*this)["combobox1"].setItemIndex(4);
        common::runHandler(dialogs, [&] { form1.loginPanel().logIn(); });
    }

    TempFolder temp;
    C connection;
    testing_support::FakeDialogs dialogs;
    testing_support::RecordingShell shell;
    testing_support::FakeApplication application;
    game::SodiumSecretStore secrets;
    testing_support::ModalWindows windows{dialogs};
    RecordingLog records;
    game::MainWindowLogic form1;
};

// The main window on a real connection to the hostile peer.
class Client : public Window<net::TcpConnection> {
public:
    explicit Client(std::uint16_t port) : Window("127.0.0.1", port), counter(form1.session())
    {
        connection.setEvents(&counter);
    }
    ~Client()
    {
        connection.setEvents(nullptr);
        connection.setActive(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns once the peer has the LOGIN.
    ::testing::AssertionResult logIn(HostilePeer& peer)
    {
        const int accepted = peer.accepted();
        clickLogIn();
        if (!waitFor([&] { return peer.accepted() > accepted; }) ||
            !peer.waitReceived("LOGIN:alice:pw***"))
            return ::testing::AssertionFailure() << "no LOGIN arrived";
        return ::testing::AssertionSuccess();
    }

    // Writes one piece and waits until the client has read it as one receive of its own.
    ::testing::AssertionResult deliver(HostilePeer& peer, std::string_view piece)
    {
        const int before = counter.receives;
        peer.write(piece);
        if (!waitFor([&] { return counter.receives > before; }))
            return ::testing::AssertionFailure() << "the client never read '" << piece << "'";
        return ::testing::AssertionSuccess();
    }

    std::vector<std::string> sentBy(const HostilePeer& peer) const
    {
        // The client's requests as the peer got them, cut at each terminator.
        std::vector<std::string> requests;
        std::string rest = peer.received();
        for (auto at = rest.find("***"); at != std::string::npos; at = rest.find("***")) {
            requests.push_back(rest.substr(0, at + 3));
            rest.erase(0, at + 3);
        }
        return requests;
    }

    ReceiveCounter counter;
};

// The same window on the scripted connection, fed directly: what the bytes alone give.
class Reference : public Window<testing_support::FakeConnection> {
public:
    Reference()
    {
        clickLogIn();
        connection.connect();
    }
    void process(std::string_view received)
    {
        common::runHandler(dialogs, [&] { form1.dispatcher().receive(common::trimmed(received)); });
    }
};

class HostileServer : public ::testing::Test {
protected:
    HostilePeer peer;
};

TEST_F(HostileServer, OneBytePerReceiveIsTheStreamWithItsBlanksDropped)
{
    // No blanks here, so nothing depends on where the receives fall.
    const std::string stream = "LOGIN_SUCCESSFUL***Time:25***PRIZE_COUNT_3***CURRENT_BALANCE="
                               "12.5***WATCHER_bob***COMPETITOR=alice***";
    Client client(peer.port());
    ASSERT_TRUE(client.logIn(peer));
    for (const char byte : stream)
        ASSERT_TRUE(client.deliver(peer, std::string(1, byte)));

    EXPECT_EQ(client["Label7"].caption(), "25");
    EXPECT_EQ(client["Label16"].caption(), "3");
    EXPECT_EQ(client["lblBalance"].caption(), "$12.50");
    EXPECT_EQ(joinedItems(client["lstWatch"]), "bob");
    EXPECT_EQ(joinedItems(client["lstCompete"]), "alice");
    EXPECT_EQ(client.form1.dispatcher().pendingData(), "");
    EXPECT_EQ(peer.received(), "LOGIN:alice:pw***CURRENT_QUESTION?***JOIN_ROOM:$11.00/$20.00***");
    EXPECT_TRUE(client.dialogs.shown.empty());
}

TEST_F(HostileServer, TerminatorSplitAcrossWrites)
{
    Client client(peer.port());
    ASSERT_TRUE(client.logIn(peer));
    struct Step {
        std::string piece;
        std::string pending; // after it
        std::string time;    // Label7 after it
    };
    const std::vector<Step> steps = {
        {"Time:1*", "Time:1*", "0"},
        {"*", "Time:1**", "0"},
        {"*Time:2**", "Time:2**", "1"},
        {"*", "", "2"},
        {"Time:3**", "Time:3**", "2"},
        // "Time:3****Time:4***" cuts at the first three stars: the second message is
        // "*Time:4", whose payload, counted from its own first character, is ":4".
        {"**Time:4***", "", ":4"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(client.deliver(peer, step.piece));
        EXPECT_EQ(client.form1.dispatcher().pendingData(), step.pending)
            << "after '" << step.piece << "'";
        EXPECT_EQ(client["Label7"].caption(), step.time) << "after '" << step.piece << "'";
    }
}

TEST_F(HostileServer, ABlankAtAReceiveBoundaryIsLost)
{
    // Each receive is trimmed before it is joined: the blank between the two is gone.
    Client split(peer.port());
    ASSERT_TRUE(split.logIn(peer));
    ASSERT_TRUE(split.deliver(peer, "WATCHER"));
    ASSERT_TRUE(split.deliver(peer, " bob***"));
    EXPECT_EQ(joinedItems(split["lstWatch"]), "ob");

    Client whole(peer.port());
    ASSERT_TRUE(whole.logIn(peer));
    ASSERT_TRUE(whole.deliver(peer, "WATCHER bob***"));
    EXPECT_EQ(joinedItems(whole["lstWatch"]), "bob");
}

TEST_F(HostileServer, AMillionMessagesInOneBurstKeepTheEventLoopTurning)
{
    Client client(peer.port());
    ASSERT_TRUE(client.logIn(peer));
    ASSERT_TRUE(client.deliver(peer, "LOGIN_SUCCESSFUL***"));

    std::string burst;
    burst.reserve(10'000'000);
    for (int i = 0; i < 999'999; ++i)
        burst += "Time:25***";
    burst += "Time:7***";

    // A timer beside the burst, as the login ticker or a repaint would be: the reads come in
    // 64 KiB slices, so it keeps its turn.
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceTick;
    qint64 largestGap = 0;
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        largestGap = std::max(largestGap, sinceTick.restart());
        ++ticks;
    });
    sinceTick.start();
    ticker.start(50);
    peer.write(burst);
    ASSERT_TRUE(waitFor([&] { return client["Label7"].caption() == "7"; }, 120000));
    const int receives = client.counter.receives;
    ticker.stop();

    EXPECT_EQ(client.form1.dispatcher().pendingData(), "");
    EXPECT_EQ(client["lblCurrentRoom"].caption(), "Current Room: $11/$20 - Time: 7");
    EXPECT_TRUE(client.dialogs.shown.empty());
    // The burst was taken a slice at a time, and the timer had its turns in between.
    EXPECT_GE(receives, static_cast<int>(burst.size() / net::TcpConnection::kReadSlice));
    EXPECT_GT(ticks, 0);
    // How long a slice takes is the processor's business; unoptimised, instrumented code takes
    // some thirty times longer over each, so there the gap measures the instrumentation.
    if (kOptimisedBuild) {
        EXPECT_LE(largestGap, 200) << "ms between two ticks during the burst";
    }
}

// A session as a server sends it after the login; the line may go dead after any byte.
const std::string kSession = "LOGIN_SUCCESSFUL***CURRENT_BALANCE 12.5***WATCHER alice***"
                             "COMPETITOR bob***Time:20***CURRENT_QUESTION What is 2+2?\r\nA) 3"
                             "\r\nB) 4***TOO_LATE***Clear!!!***";

TEST_F(HostileServer, DroppedAfterEveryByteTheStateIsWhatTheBytesBeforeGive)
{
    for (std::size_t cut = 0; cut <= kSession.size(); ++cut) {
        SCOPED_TRACE("dropped after " + std::to_string(cut) + " bytes");
        const std::string before = kSession.substr(0, cut);
        Client client(peer.port());
        ASSERT_TRUE(client.logIn(peer));
        Reference reference;
        reference.process(before);
        std::string requests;
        for (const auto& request : reference.connection.sent)
            requests += request;

        if (!before.empty()) {
            ASSERT_TRUE(client.deliver(peer, before));
        }
        // What the client answered has reached the line before it goes dead.
        waitFor([&] { return peer.received() == requests; });
        peer.drop();
        ASSERT_TRUE(waitFor([&] { return client.counter.closes == 1; }));
        EXPECT_FALSE(client.connection.active());
        // The reference loses its connection at the same point.
        reference.connection.peerClose();
        ASSERT_EQ(snapshot(client.form1, client.dialogs, client.sentBy(peer)),
                  snapshot(reference.form1, reference.dialogs, reference.connection.sent));
    }
}

TEST_F(HostileServer, LastWordsBeforeAHangUpAreReadFirstHoweverLong)
{
    // Far more than one read slice, then the FIN at once: every byte is handled before the
    // close, and the unterminated rest waits for the next connection. (Nothing in them makes
    // the client answer: a reply to a peer that has hung up draws a reset, and a reset throws
    // away whatever had not been read yet, on any TCP stack.)
    Client client(peer.port());
    ASSERT_TRUE(client.logIn(peer));
    ASSERT_TRUE(client.deliver(peer, "LOGIN_SUCCESSFUL***"));
    ASSERT_TRUE(waitFor([&] { return peer.received().ends_with("JOIN_ROOM:$11.00/$20.00***"); }));
    std::string words;
    for (int i = 0; i < 50'000; ++i)
        words += "Time:" + std::to_string(i) + "***";
    words += "Time:9";
    // The window clears the time once the connection is gone: what it showed when the close
    // came is the last message read.
    std::string timeAtClose;
    client.counter.beforeClose = [&] { timeAtClose = client["Label7"].caption(); };
    peer.write(words);
    peer.hangUp();
    ASSERT_TRUE(waitFor([&] { return client.counter.closes == 1; }));
    EXPECT_EQ(timeAtClose, "49999");
    EXPECT_EQ(client["Label7"].caption(), "0");
    EXPECT_EQ(client.form1.dispatcher().pendingData(), "Time:9");
    EXPECT_FALSE(client.connection.active());
    EXPECT_TRUE(client.dialogs.shown.empty());
}

// The rest of a message that a dead connection left unterminated is no start of the next
// connection's first message: joined, "Time:1" and "2***" would read as a time of 12.
TEST_F(HostileServer, AnUnterminatedRestDiesWithTheDroppedConnection)
{
    Client client(peer.port());
    ASSERT_TRUE(client.logIn(peer));
    ASSERT_TRUE(client.deliver(peer, "LOGIN_SUCCESSFUL***Time:1"));
    peer.drop();
    ASSERT_TRUE(waitFor([&] { return client.counter.closes == 1; }));
    EXPECT_EQ(client.form1.dispatcher().pendingData(), "Time:1");

    ASSERT_TRUE(client.logIn(peer));
    ASSERT_TRUE(client.deliver(peer, "2***Time:3***"));
    EXPECT_EQ(client["Label7"].caption(), "3");
    EXPECT_EQ(client.form1.dispatcher().pendingData(), "");
}

TEST_F(HostileServer, APeerThatAcceptsAndNeverAnswers)
{
    Client client(peer.port());
    ASSERT_TRUE(client.logIn(peer));
    // The LOGIN went out and nothing comes back: the panel waits, and nothing else happens.
    EXPECT_EQ(client["lblStatus"].caption(), "Connecting...");
    EXPECT_FALSE(client["Button4"].enabled());
    EXPECT_TRUE(client["pnlLogin"].visible());
    EXPECT_TRUE(client.connection.active());
    EXPECT_EQ(client.counter.receives, 0);
    EXPECT_TRUE(client.dialogs.shown.empty());

    // The user gives up and closes the window: not competing, so nothing is asked.
    EXPECT_TRUE(client.form1.menus().mayClose());
    EXPECT_FALSE(client.connection.active());
    EXPECT_TRUE(waitFor([&] { return peer.disconnected(); }));
    EXPECT_TRUE(client.dialogs.shown.empty());
}

} // namespace
} // namespace hostile
