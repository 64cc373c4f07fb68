// The whole client on a desktop of its own (with-desktop.sh: an X server, a window manager and
// a session bus): the real main window asks for attention the platform's way, seen as its
// _NET_WM_STATE property, and the desktop's notification service of the test's own receives
// one notification per turn of the round, naming the room.

#include "app/client.h"
#include "loopbackclient.h"
#include "support/fakes.h"
#include "support/loopbackpeer.h"
#include "testapplication.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::kDeadlineMs;

// The window's EWMH state as the X server holds it, read by xprop.
std::string netWmState(const QWidget& window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                          QStringLiteral("_NET_WM_STATE")});
    if (!xprop.waitForFinished(kDeadlineMs))
        return "xprop did not answer";
    return xprop.readAllStandardOutput().toStdString();
}

bool demandsAttention(const QWidget& window)
{
    return netWmState(window).find("_NET_WM_STATE_DEMANDS_ATTENTION") != std::string::npos;
}

void stopProcess(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(kDeadlineMs);
    }
}

// The notification service, started and stopped by the test: each Notify it was sent.
// A silent one takes the calls and never answers.
class NotificationService {
public:
    ~NotificationService() { stopProcess(m_process); }
    bool start(bool silent = false)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUIZMINT_NOTIFICATION_SERVICE),
                        silent ? QStringList{QStringLiteral("--silent")} : QStringList{});
        return QTest::qWaitFor([&] { return read(), m_ready; }, kDeadlineMs);
    }
    void stop() { stopProcess(m_process); }
    // Each call as "summary|application|replaced id".
    const std::vector<std::string>& calls()
    {
        read();
        return m_calls;
    }

private:
    void read()
    {
        while (m_process.canReadLine()) {
            const QStringList fields =
                QString::fromUtf8(m_process.readLine()).trimmed().split(QLatin1Char('\t'));
            if (fields.value(0) == QLatin1String("ready"))
                m_ready = true;
            else if (fields.value(0) == QLatin1String("Notify") && fields.size() >= 5)
                m_calls.push_back((fields[4] + "|" + fields[1] + "|" + fields[2]).toStdString());
        }
    }

    QProcess m_process;
    bool m_ready = false;
    std::vector<std::string> m_calls;
};

class DesktopAttention : public ::testing::Test, public testing_support::LoopbackPeer {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under with-desktop.sh";
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        app::Client::Options options = testing_support::loopbackClientOptions(
            server.serverPort(), exeFolder, configFolder, shell);
        options.dialogs = &dialogs;
        client = std::make_unique<app::Client>(options);
        client->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), kDeadlineMs));

        auto& form = client->form1().form();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form["Timer1"].tag() > 0; }, kDeadlineMs));
        form["txtUserName"].setText("alice");
        form["txtPassword"].setText("pw");
        form["combobox1"].setItemIndex(2); // "$2.20/$4.00"
        client->form1().loginPanel().logIn();
        ASSERT_TRUE(peerReceives("LOGIN:alice:pw***"));
        peerSends("LOGIN_SUCCESSFUL***");
        ASSERT_TRUE(peerReceives("JOIN_ROOM:$2.20/$4.00***"));
    }

    QWidget& window() { return client->mainWindow(); }
    // Sends the server's messages and waits until the window has shown `shown` in its memo.
    void serverSends(const char* messages, const char* shown)
    {
        peerSends(messages);
        auto* memo = window().findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return memo->toPlainText().contains(shown); }, kDeadlineMs))
            << "the window never showed " << shown;
    }
    void leaveForAnotherProgram()
    {
        elsewhere.start(QStringLiteral("xmessage"), {QStringLiteral("another program")});
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }, kDeadlineMs))
            << "the other program's window never took the focus";
    }
    void comeBack()
    {
        stopProcess(elsewhere);
        window().showNormal();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), kDeadlineMs));
    }
    void TearDown() override { stopProcess(elsewhere); }

    QApplication& application = testing_support::testApplication();
    QTemporaryDir exeFolder;
    QTemporaryDir configFolder;
    testing_support::RecordingShell shell;
    testing_support::FakeDialogs dialogs;
    std::unique_ptr<app::Client> client;
    QProcess elsewhere;
};

const char* const kTimeUp = "Time is up!";

TEST_F(DesktopAttention, TheWindowAsksOnlyWhileThePlayerIsElsewhereAndNotifiesOncePerTurn)
{
    // At the window: a question opens and nothing asks.
    serverSends("CURRENT_QUESTION Q1?***Time:20***", "Q1?");
    EXPECT_FALSE(demandsAttention(window())) << netWmState(window());

    // Minimised, with no notification service on the bus: the buy-in asks the window
    // manager, and nothing else happens, not a box.
    window().showMinimized();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activeWindow() == nullptr; }, kDeadlineMs));
    serverSends("Clear!!!***Time:30***", kTimeUp);
    EXPECT_TRUE(QTest::qWaitFor([&] { return demandsAttention(window()); }, kDeadlineMs))
        << netWmState(window());

    // Back at the window the request is over.
    NotificationService hung;
    ASSERT_TRUE(hung.start(true));
    comeBack();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !demandsAttention(window()); }, kDeadlineMs))
        << netWmState(window());

    // A service that never answers holds nothing up. (A call that waited for its answer would
    // hold the window for D-Bus's 25 seconds a turn, these turns far past the test's limit.)
    leaveForAnotherProgram();
    std::vector<std::string> expected;
    for (const std::string question : {"Q2?", "Q3?", "Q4?"}) {
        serverSends(("CURRENT_QUESTION " + question + "***").c_str(), question.c_str());
        serverSends("Clear!!!***Time:30***", kTimeUp);
        expected.push_back("New question in $2.20/$4.00|Quizmint|0");
        expected.push_back("Buy-in open in $2.20/$4.00|Quizmint|0");
    }
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return hung.calls().size() >= expected.size(); }, kDeadlineMs));
    EXPECT_EQ(hung.calls(), expected);
    hung.stop();

    // Behind another program's window: one request and one notification per turn, whatever
    // the server repeats in it.
    NotificationService notifications;
    ASSERT_TRUE(notifications.start());
    comeBack();
    serverSends("CURRENT_QUESTION Q5?***Time:20***Clear!!!***Time:30***", kTimeUp);
    leaveForAnotherProgram();
    serverSends("CURRENT_QUESTION Q6?***Time:20***CURRENT_QUESTION Q6?***Time:19***", "Q6?");
    EXPECT_TRUE(QTest::qWaitFor([&] { return demandsAttention(window()); }, kDeadlineMs))
        << netWmState(window());
    serverSends("Time:1***Clear!!!***Time:30***Time:29***Clear!!!***Time:28***", kTimeUp);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.calls().size() >= 2; }, kDeadlineMs))
        << "notifications: " << notifications.calls().size();
    // Each notification takes the place of the one before.
    EXPECT_EQ(notifications.calls(),
              (std::vector<std::string>{"New question in $2.20/$4.00|Quizmint|0",
                                        "Buy-in open in $2.20/$4.00|Quizmint|1"}));
    EXPECT_TRUE(dialogs.shown.empty()) << "never a box";
}

} // namespace
