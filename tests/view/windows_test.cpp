// The four secondary windows on real widgets: each shown modally through the real boxes, used
// with the mouse and keyboard, and closed.

#include "account/aboutbox.h"
#include "account/cashier.h"
#include "account/newaccountform.h"
#include "account/transactionrecords.h"
#include "boxanswerer.h"
#include "support/fakes.h"
#include "view/aboutwindow.h"
#include "view/cashierwindow.h"
#include "view/newaccountwindow.h"
#include "view/qtdialogs.h"
#include "view/recordswindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "testapplication.h"

// Drives windows as a user would and checks what reaches the fakes. Apart from the about box test,
// each test puts a window over its logic, sets answerer.onWindow and calls showModal, which
// returns only after the window has closed. The clicks and checks in onWindow therefore run inside
// the modal loop and have to end in something that closes the window. PrintTo sits in Qt's
// namespace because GoogleTest finds it by argument-dependent lookup on QSize.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << " x " << size.height();
}
QT_END_NAMESPACE

namespace {

QApplication& app()
{
    return testing_support::testApplication();
}

using testing_support::BoxAnswerer;

class WindowsTest : public ::testing::Test {
protected:
    // Searches the whole tree below the window for an object with this name and type. A miss gives
    // null, so both must match the designed control.
    template <typename W = QWidget> static W* child(QWidget& window, const char* name)
    {
        return window.findChild<W*>(QString::fromUtf8(name));
    }

    static void expectBound(view::ModalWindow& window, common::Form& form, QSize designed)
    {
        EXPECT_TRUE(window.binder().missing().empty()) << form.name();
        // QObject rather than QWidget, so a control that is no widget, such as an action, counts
        // as well.
        for (const std::string& name : form.controlNames())
            EXPECT_NE(window.findChild<QObject*>(QString::fromStdString(name)), nullptr) << name;
        EXPECT_EQ(window.objectName().toStdString(), form.name());
        EXPECT_EQ(window.size(), designed);
        EXPECT_EQ(window.minimumSize(), window.maximumSize());
        EXPECT_EQ(window.windowTitle().toStdString(), form.self().caption());
    }

    // Members are initialised in declaration order, so the QApplication exists before the dialogs
    // and before any widget a test makes.
    QApplication& application = app();
    view::QtDialogs dialogs;
    BoxAnswerer answerer;
    testing_support::FakeMainWindow form1;
    testing_support::FakeConnection mainConnection;
    testing_support::RecordingShell shell;
    common::Settings settings;
};

TEST_F(WindowsTest, TheCashierOpensOnThePageItsOpenerChoseAndSendsADeposit)
{
    account::Cashier form5(form1, mainConnection, dialogs, shell, settings);
    view::CashierWindow window(form5, dialogs);
    expectBound(window, form5.form(), QSize(512, 275));

    // The page is chosen before the showing and must survive it: Withdrawal is tab 1, Deposit tab
    // 0.
    form5.turnTo(account::Cashier::Page::Withdrawal);
    answerer.onWindow = [&](QDialog& shown) {
        EXPECT_EQ(child<QTabWidget>(shown, "PageControl1")->currentIndex(), 1);
        EXPECT_EQ(child<QLabel>(shown, "lblBalance")->text(), "N/A");
        // A withdrawal needs the main connection switched on.
        QTest::mouseClick(child(shown, "Button1"), Qt::LeftButton);
        // Nothing has switched mainConnection on in this test, so the click ends in the refusal,
        // the latest box text.
        EXPECT_EQ(answerer.texts().back(), "You must be connected to utilize this function!");
        shown.close();
    };
    dialogs.showModal(form5.form());

    form5.turnTo(account::Cashier::Page::Deposit);
    // Replaces the first function and does not call close itself: the click on Button2 has to end
    // the showing, or showModal would not return.
    answerer.onWindow = [&](QDialog& shown) {
        EXPECT_EQ(child<QTabWidget>(shown, "PageControl1")->currentIndex(), 0);
        EXPECT_EQ(child<QLabel>(shown, "Label6")->text(), "N/A");
        auto* amount = child<QLineEdit>(shown, "Edit2");
        // Selected text is replaced by the typing; otherwise the digits would join whatever the
        // field already held.
        amount->selectAll();
        QTest::keyClicks(amount, "10.50");
        QTest::mouseClick(child(shown, "Button2"), Qt::LeftButton);
    };
    dialogs.showModal(form5.form());
    ASSERT_EQ(shell.opened.size(), 1u);
    // Only this part is matched; the amount has to keep its trailing zero, 10.50 and not 10.5.
    EXPECT_NE(shell.opened[0].find("&item_name=Deposit&amount=10.50&return="), std::string::npos);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowsTest, TheWireTransferNoteOpensAMailAndTheCashierStaysOpen)
{
    account::Cashier form5(form1, mainConnection, dialogs, shell, settings);
    view::CashierWindow window(form5, dialogs);
    answerer.onWindow = [&](QDialog& shown) {
        auto* note = child<QLabel>(shown, "Label8");
        QTest::mouseClick(note, Qt::LeftButton, {}, note->rect().center());
        EXPECT_TRUE(shown.isVisible());
        shown.close();
    };
    dialogs.showModal(form5.form());
    EXPECT_EQ(shell.opened, std::vector<std::string>{"mailto:" + settings.WireInfoEmail});
}

TEST_F(WindowsTest, TheRecordsWindowAsksForTheLogAndStepsThroughAnEmptyList)
{
    account::TransactionRecords form2(mainConnection, dialogs);
    view::RecordsWindow window(form2, dialogs);
    // Designed as 453 x 418 outside, frame included: the client area is what the form holds.
    expectBound(window, form2.form(), QSize(445, 384));

    // Set before the showing, since the request goes out as the window opens. A fresh fake
    // connection leads to a refusal and a window that closes itself.
    mainConnection.setActive(true);
    mainConnection.connected = true;
    answerer.onWindow = [&](QDialog& shown) {
        EXPECT_EQ(mainConnection.sent, std::vector<std::string>{"GET_LOG***"});
        // No reply to the request is fed in, so the list is empty and the first step forward
        // already meets the end.
        auto* next = child<QPushButton>(shown, "Button1");
        QTest::mouseClick(next, Qt::LeftButton);
        EXPECT_EQ(answerer.texts().back(), "You are at the last record!");
        EXPECT_FALSE(next->isEnabled());
        // Typing into the empty list's field.
        QTest::keyClicks(child<QComboBox>(shown, "cmbRecords")->lineEdit(), "1");
        EXPECT_EQ(answerer.texts().back(), "There are no records.");
        QTest::mouseClick(child(shown, "Button3"), Qt::LeftButton);
    };
    dialogs.showModal(form2.form());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowsTest, TheNewAccountWindowChecksTheFormAndCancelSwitchesItsConnectionOff)
{
    testing_support::FakeConnection own;
    account::NewAccountForm form4(form1, mainConnection, own, dialogs, settings);
    view::NewAccountWindow window(form4, dialogs);
    expectBound(window, form4.form(), QSize(503, 292));

    answerer.onWindow = [&](QDialog& shown) {
        EXPECT_TRUE(child(shown, "GroupBox1")->isVisible());
        EXPECT_FALSE(child(shown, "GroupBox2")->isVisible());
        EXPECT_EQ(child<QLineEdit>(shown, "pword1")->echoMode(), QLineEdit::Password);
        QTest::keyClicks(child(shown, "uname"), "dave");
        QTest::keyClicks(child(shown, "pword1"), "secret");
        // Differs from pword1 only in the case of the last letter, so a comparison that ignored
        // case would fail the test.
        QTest::keyClicks(child(shown, "pword2"), "secreT");
        QTest::mouseClick(child(shown, "btnSubmit"), Qt::LeftButton);
        EXPECT_EQ(answerer.texts().back(), "The re-typed password does not match the original.");
        EXPECT_EQ(shown.focusWidget(), child(shown, "pword1"));
        // Switched on just before Cancel: if it were already off, the check after the showing
        // would prove nothing.
        own.setActive(true);
        QTest::mouseClick(child(shown, "Button2"), Qt::LeftButton);
    };
    dialogs.showModal(form4.form());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(own.active());
    // The typed name reached the form's model and is still there after the window has closed.
    EXPECT_EQ(form4.form()["uname"].text(), "dave");
}

TEST_F(WindowsTest, TheAboutBoxNamesTheProduct)
{
    account::AboutBox about;
    view::AboutWindow window(about, dialogs);
    // Captions and the default button are set when the window is made, so no showing is needed.
    expectBound(window, about.form(), QSize(298, 213));
    EXPECT_EQ(child<QLabel>(window, "ProductName")->text(), "Quizmint");
    EXPECT_EQ(child<QLabel>(window, "Version")->text(), "Version 1.00.00.00");
    EXPECT_TRUE(child<QPushButton>(window, "OKButton")->isDefault());
}

// A wiring table is the window's own: a showing or closing wired under another window's name
// would never run, so the window refuses it when it is made.
TEST_F(WindowsTest, AShowingWiredUnderAnotherWindowsNameIsRefused)
{
    struct Logic {
        common::Form form{"Form9"};
        int shown = 0;
        void show() { ++shown; }
    } logic;
    struct Window final : view::ModalWindow {
        Window(Logic& logic, view::QtDialogs& dialogs, const char* windowName)
            : ModalWindow(logic.form, dialogs, nullptr)
        {
            const view::Wire<Logic> table[] = {{windowName, view::On::Show, &Logic::show}};
            finishSetup<Logic>(logic, table);
        }
    };
    // The logic's form is Form9, so a row for Form2 has to make the constructor throw.
    EXPECT_THROW(Window(logic, dialogs, "Form2"), std::logic_error);

    // The same logic serves a second window, so the refused one must not have kept hold of the
    // form.
    Window own(logic, dialogs, "Form9");
    answerer.onWindow = [](QDialog& shown) { shown.close(); };
    dialogs.showModal(logic.form);
    EXPECT_EQ(logic.shown, 1);
}

} // namespace
