// The real boxes and modal windows, and the end of the program from inside a box.

#include "account/aboutbox.h"
#include "account/newaccountform.h"
#include "account/transactionrecords.h"
#include "boxanswerer.h"
#include "support/eventwait.h"
#include "support/fakes.h"
#include "view/aboutwindow.h"
#include "view/newaccountwindow.h"
#include "view/qtapplication.h"
#include "view/qtdialogs.h"
#include "view/recordswindow.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "testapplication.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

QApplication& app()
{
    return testing_support::testApplication();
}

using testing_support::BoxAnswerer;

class QtDialogsTest : public ::testing::Test {
protected:
    QApplication& application = app();
    view::QtDialogs dialogs;
    BoxAnswerer answerer;
};

TEST_F(QtDialogsTest, BoxesCarryTheirCaptionsIconsAndButtons)
{
    dialogs.information("Select a room.");
    answerer.answers = {QMessageBox::Yes, QMessageBox::No};
    EXPECT_TRUE(dialogs.confirm("Would you like to continue?"));
    EXPECT_FALSE(dialogs.confirm("Are you sure you want to quit?"));
    dialogs.error("(Host 127.0.0.1:1250) Socket not connected");
    // Bytes of the Western code page arrive as their characters.
    dialogs.information("caf\xE9");

    ASSERT_EQ(answerer.boxes.size(), 5u);
    struct Expected {
        const char* caption;
        const char* text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    const Expected expected[] = {
        {"Quizmint", "Select a room.", QMessageBox::NoIcon, QMessageBox::Ok},
        {"Confirm", "Would you like to continue?", QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No},
        {"Confirm", "Are you sure you want to quit?", QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No},
        {"Quizmint", "(Host 127.0.0.1:1250) Socket not connected", QMessageBox::Critical,
         QMessageBox::Ok},
        {"Quizmint", "café", QMessageBox::NoIcon, QMessageBox::Ok},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answerer.boxes[i].caption, expected[i].caption);
        EXPECT_EQ(answerer.boxes[i].text, expected[i].text);
        EXPECT_EQ(answerer.boxes[i].icon, expected[i].icon);
        EXPECT_EQ(answerer.boxes[i].buttons, expected[i].buttons);
    }
}

// The records window closes itself inside its show handler when the log cannot be asked for.
// Entering the window's event loop after that would wait for a close that has already been.
TEST_F(QtDialogsTest, ACloseDuringTheShowHandlerEndsTheShowing)
{
    testing_support::FakeConnection notConnected;
    account::TransactionRecords form2(notConnected, dialogs);
    view::RecordsWindow window(form2, dialogs);

    bool hung = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        hung = true;
        window.done(QDialog::Rejected);
    });
    watchdog.start(testing_support::kDeadlineMs);

    dialogs.showModal(form2.form());
    watchdog.stop();

    EXPECT_FALSE(hung);
    EXPECT_EQ(answerer.texts(), std::vector<std::string>{"Not logged in - cannot get log."});
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(form2.form().self().visible());
}

TEST_F(QtDialogsTest, AModalWindowRunsUntilItsLogicClosesIt)
{
    account::AboutBox about;
    view::AboutWindow window(about, dialogs);
    bool wasModal = false;
    answerer.onWindow = [&](QDialog& shown) {
        wasModal = &shown == &window && shown.isModal() && about.form().self().visible();
        // Enter presses the default button, OK, whose handler closes the box.
        QTest::keyClick(&shown, Qt::Key_Return);
    };
    dialogs.showModal(about.form());
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(about.form().self().visible());

    // Shown again: the same window, again until closed (here by its close box).
    bool again = false;
    answerer.onWindow = [&](QDialog& shown) {
        again = true;
        shown.close();
    };
    dialogs.showModal(about.form());
    EXPECT_TRUE(again);
}

// A window built when first shown: built then, once, and shown like one built at start.
TEST_F(QtDialogsTest, AWindowRegisteredByItsBuilderIsBuiltOnFirstShowingOnly)
{
    account::AboutBox about;
    std::unique_ptr<view::AboutWindow> window;
    int builds = 0;
    dialogs.registerBuilder(about.form(), [&] {
        ++builds;
        window = std::make_unique<view::AboutWindow>(about, dialogs);
    });
    EXPECT_EQ(builds, 0);
    std::vector<QDialog*> shown;
    answerer.onWindow = [&](QDialog& dialog) {
        shown.push_back(&dialog);
        dialog.close();
    };
    dialogs.showModal(about.form());
    dialogs.showModal(about.form());
    EXPECT_EQ(builds, 1);
    ASSERT_TRUE(window);
    EXPECT_EQ(shown, (std::vector<QDialog*>{window.get(), window.get()}));
    EXPECT_FALSE(about.form().self().visible());

    // A form with neither a window nor a builder is a wiring fault, not a silent no-op.
    account::AboutBox other;
    EXPECT_THROW(dialogs.showModal(other.form()), std::logic_error);
    // Nor does a builder that builds nothing show anything.
    dialogs.registerBuilder(other.form(), [] {});
    EXPECT_THROW(dialogs.showModal(other.form()), std::logic_error);
    window.reset();
}

TEST_F(QtDialogsTest, EveryWayOfClosingRunsTheCloseHandler)
{
    // The new-account window switches its own connection off whenever it closes.
    testing_support::FakeConnection mainConnection;
    testing_support::FakeConnection ownConnection;
    testing_support::FakeMainWindow main;
    common::Settings settings;
    account::NewAccountForm form4(main, mainConnection, ownConnection, dialogs, settings);
    view::NewAccountWindow window(form4, dialogs);

    for (const auto close : {+[](QDialog& d) { d.close(); },
                             +[](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }}) {
        ownConnection.setActive(true);
        answerer.onWindow = [close](QDialog& shown) { close(shown); };
        dialogs.showModal(form4.form());
        EXPECT_FALSE(ownConnection.active());
        EXPECT_FALSE(window.isVisible());
    }
}

// ALREADY_LOGGED_IN: the notice, then the end of the program, which must come even while a
// box is open and whatever the handler still does after asking.
TEST(QtApplicationTest, TerminatingEndsEveryEventLoopIncludingAnOpenBox)
{
    app();
    view::QtDialogs dialogs;
    view::QtApplication quizmint;
    bool boxReturned = false;
    bool laterBoxReturned = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(20, [&] { quizmint.requestTerminate(); });
        QMessageBox box(QMessageBox::NoIcon, "Quizmint", "open while the program ends");
        box.exec();
        boxReturned = true;
        dialogs.information("a box asked for after the end");
        laterBoxReturned = true;
    });
    QApplication::exec();
    EXPECT_TRUE(quizmint.terminateRequested());
    EXPECT_TRUE(boxReturned);
    EXPECT_TRUE(laterBoxReturned);
}

} // namespace
