// The whole client played from the keyboard alone, offscreen, against a peer on a real loopback
// socket: every key goes to the widget that has the focus, as a keyboard's would.

#include "app/client.h"
#include "net/requests.h"
#include "support/fakes.h"
#include "loopbackclient.h"
#include "support/loopbackpeer.h"
#include "testapplication.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <memory>

namespace {

using testing_support::kDeadlineMs;

// Answers each message box with a key, as a player at the keyboard would: Enter takes the
// default button (Yes for a question), Esc the escape one (No). Scripted keys in order, Enter
// when none is left.
class KeyboardAnswerer final : public QObject {
public:
    KeyboardAnswerer()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
    }
    std::deque<Qt::Key> keys;
    std::vector<std::string> texts;
    // The window that a window manager makes active again once a box has gone (the offscreen
    // platform has none to do it).
    QWidget* window = nullptr;

private:
    void look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            m_last = nullptr;
            return;
        }
        if (box == m_last)
            return;
        m_last = box;
        texts.push_back(box->text().toStdString());
        Qt::Key key = Qt::Key_Return;
        if (!keys.empty()) {
            key = keys.front();
            keys.pop_front();
        }
        // The box's own focus: its default button.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, key);
        if (box->isVisible())
            return;
        // The next box may be built where this one was.
        m_last = nullptr;
        if (window) {
            QApplication::setActiveWindow(window);
            window->activateWindow();
        }
    }
    QTimer m_timer;
    QMessageBox* m_last = nullptr;
};

class KeyboardTest : public ::testing::Test, public testing_support::LoopbackPeer {
protected:
    KeyboardTest()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        client = std::make_unique<app::Client>(testing_support::loopbackClientOptions(
            server.serverPort(), exeFolder, configFolder, shell));
        client->show();
        answerer.window = &client->mainWindow();
    }

    template <typename W = QWidget> W* widget(const char* name) const
    {
        return client->mainWindow().findChild<W*>(QString::fromUtf8(name));
    }

    // Where a key press lands: the focus widget of the active window.
    QWidget* keyTarget() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : &client->mainWindow();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(keyTarget(), k, modifiers);
    }
    void type(const char* text) { QTest::keyClicks(keyTarget(), QString::fromUtf8(text)); }

    // What reached the peer once everything the client has sent so far has: a log request
    // (which nothing here sends otherwise) sent now on the same connection comes after all of
    // it, and is left out.
    std::string settledReceived()
    {
        const std::string marker = net::GetLogRequest();
        EXPECT_TRUE(client->form1().session().send(marker));
        EXPECT_TRUE(peerReceives(marker));
        if (const auto at = received.find(marker); at != std::string::npos)
            received.erase(at, marker.size());
        return received;
    }

    QApplication& application = testing_support::testApplication();
    QTemporaryDir exeFolder;
    QTemporaryDir configFolder;
    testing_support::RecordingShell shell;
    KeyboardAnswerer answerer;
    std::unique_ptr<app::Client> client;
};

TEST_F(KeyboardTest, AWholeRoundIsPlayedWithTheKeyboardAlone)
{
    QWidget& window = client->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kDeadlineMs));
    // The login prompt puts the focus into the user name once it has typed itself.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() == widget("txtUserName"); }, kDeadlineMs));

    type("alice");
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), widget("txtPassword"));
    type("s3cret");
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), widget("combobox1"));
    key(Qt::Key_Down); // "Free (Practice)"
    key(Qt::Key_Backtab);
    key(Qt::Key_Return); // Login, from the password field
    ASSERT_TRUE(peerReceives("LOGIN:alice:s3cret***"));
    peerSends("LOGIN_SUCCESSFUL***");
    ASSERT_TRUE(peerReceives("JOIN_ROOM:$0.00/$0.00***"));

    // Between two questions: an answer key sends nothing; Ctrl+B buys in, Enter confirms.
    peerSends("COMPETITOR bob***Clear!!!***");
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget("Button3")->isVisible(); }, kDeadlineMs));
    key(Qt::Key_A);
    key(Qt::Key_B, Qt::ControlModifier);
    ASSERT_TRUE(peerReceives("OPT_IN***"));
    EXPECT_EQ(received.find("answer:"), std::string::npos);
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_EQ(answerer.texts[0].rfind("You will not be charged for this entry.", 0), 0u);

    // The question opens: B answers B.
    peerSends("COMPETITOR alice***CURRENT_QUESTION What is 2+2?  A) 3  B) 4  C) 5  D) 22***");
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget("Panel4")->isVisible(); }, kDeadlineMs));
    key(Qt::Key_B);
    ASSERT_TRUE(peerReceives("answer:b***"));

    // With the confirmation chosen (Space on "Yes"), Esc keeps an answer back and Enter sends
    // it; the digits answer as the letters do.
    widget("radYes")->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    ASSERT_TRUE(widget<QRadioButton>("radYes")->isChecked());
    answerer.keys = {Qt::Key_Escape, Qt::Key_Return};
    key(Qt::Key_3);
    key(Qt::Key_4);
    ASSERT_TRUE(peerReceives("answer:d***"));
    EXPECT_EQ(settledReceived().find("answer:c***"), std::string::npos);
    ASSERT_EQ(answerer.texts.size(), 3u);
    EXPECT_EQ(answerer.texts[1],
              "You have answered answer:c.  Are you sure this is the answer you want to submit?");

    // Time is up: the keys answer nothing any more.
    peerSends("Clear!!!***");
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget("Button3")->isVisible(); }, kDeadlineMs));
    const std::string before = settledReceived();
    for (const Qt::Key k : {Qt::Key_A, Qt::Key_C, Qt::Key_D, Qt::Key_1})
        key(k);
    EXPECT_EQ(settledReceived(), before);
}

TEST_F(KeyboardTest, EnterInEitherLoginFieldPressesLoginOnlyWhenLoginCouldBeClicked)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&client->mainWindow(), kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() == widget("txtUserName"); }, kDeadlineMs));
    type("alice");
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    key(Qt::Key_Down); // "Free (Practice)"
    key(Qt::Key_Backtab);
    key(Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), widget("txtUserName"));
    key(Qt::Key_Return); // from the user name field
    ASSERT_TRUE(peerReceives("LOGIN:alice:***"));
    // Connecting: Login is disabled, and Enter does not log in a second time.
    ASSERT_FALSE(widget("Button4")->isEnabled());
    widget("txtPassword")->setFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(settledReceived(), "LOGIN:alice:***");
}

} // namespace
