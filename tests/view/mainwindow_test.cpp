// The main window on real widgets (offscreen), driven through the window system as a user's
// mouse and keyboard would.

#define QTEST_QPA_MOUSE_HANDLING

#include "boxanswerer.h"
#include "game/mainwindowlogic.h"
#include "game/sodiumsecretstore.h"
#include "support/eventwait.h"
#include "support/fakes.h"
#include "support/modalwindows.h"
#include "view/mainwindow.h"
#include "view/picture.h"
#include "view/qtdialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "testapplication.h"

#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Shares one application object among the tests, created by the first call.
QApplication& app()
{
    return testing_support::testApplication();
}

using testing_support::BoxAnswerer;
using testing_support::kDeadlineMs;

// Puts the real window and its logic on top of fakes for the connection, the shell and the
// application, while the dialogs are the Qt ones. Each test gets its own folders, logic and
// window, so nothing is carried over from one test to the next.
class MainWindowTest : public ::testing::Test {
protected:
    // Builds the logic before the window, which takes a reference to it. The window is not shown
    // here, so a test can look at it before any event is handled.
    MainWindowTest()
    {
        // An empty remembered login: the first tick asks nothing.
        std::ofstream(folder() / "login.dat").flush();
        form1 = std::make_unique<game::MainWindowLogic>(game::MainWindowLogic::Dependencies{
            connection, dialogs, shell, quizmint, secrets, common::Settings{}, folder()});
        window = std::make_unique<view::MainWindow>(*form1, dialogs);
    }

    // toStdString gives UTF-8 text, from which the file system path is made.
    static std::filesystem::path pathOf(const QTemporaryDir& dir)
    {
        return std::filesystem::path(dir.path().toStdString());
    }
    std::filesystem::path folder() const { return pathOf(exeFolder); }

    // Finds a child by its object name. The result is null when no child has that name or when it
    // is of another type than W, so callers must ask for the right class.
    template <typename W = QWidget> W* widget(const char* name) const
    {
        return window->findChild<W*>(QString::fromUtf8(name));
    }

    // ASSERT leaves this helper only, not the test that called it. Callers that must stop on
    // failure wrap the call in ASSERT_NO_FATAL_FAILURE.
    void showWindow()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The ticker's first tick fills the panel from "login.dat"; typing or picking before it
    // would be overwritten.
    void waitForTheFirstTick()
    {
        // qWaitFor keeps the event loop turning so that the timer can fire. A tag above 0 on
        // Timer1 is the sign that a tick has run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form1->form()["Timer1"].tag() > 0; }));
    }

    // alice logs in to the free room and is listed as competing in an open question.
    void logInAndOpenQuestion()
    {
        // The order matters: the window must be exposed before it takes input, and the first tick
        // must be over before the name is typed.
        ASSERT_NO_FATAL_FAILURE(showWindow());
        ASSERT_NO_FATAL_FAILURE(waitForTheFirstTick());
        QTest::keyClicks(widget<QLineEdit>("txtUserName"), "alice");
        // Home selects entry 0 whatever was selected before, so one Down always ends on entry 1.
        widget("combobox1")->setFocus();
        QTest::keyClick(widget("combobox1"), Qt::Key_Home); // "<Select Room>"
        QTest::keyClick(widget("combobox1"), Qt::Key_Down); // "Free (Practice)"
        QTest::mouseClick(widget("Button4"), Qt::LeftButton);
        // The click makes the fake connection active and no more. The test then plays the server:
        // it completes the connection and feeds in the replies.
        ASSERT_TRUE(connection.active());
        connection.connect();
        // Three messages arrive in one piece, each ended by three asterisks, so the logic has to
        // split them itself.
        connection.receive("LOGIN_SUCCESSFUL***COMPETITOR alice***"
                           "CURRENT_QUESTION What is 2+2?  A) 3  B) 4  C) 5  D) 22***");
        // The tests that call this go on to move the mouse over the answer pictures, which works
        // only while both panels are visible.
        ASSERT_TRUE(widget("pnlQuestion")->isVisible());
        ASSERT_TRUE(widget("Panel4")->isVisible());
    }

    // In the widget's own coordinates, which is what the QTest mouse functions expect.
    static QPoint centre(QWidget* w) { return w->rect().center(); }

    // The order of the members is the order of their lifetimes. The application comes before any
    // widget, and the window comes last, so it is destroyed while the logic and the dialogs it
    // refers to are still there.
    QApplication& application = app();
    QTemporaryDir exeFolder;
    QTemporaryDir configFolder;
    testing_support::FakeConnection connection;
    view::QtDialogs dialogs;
    BoxAnswerer answerer;
    testing_support::RecordingShell shell;
    testing_support::FakeApplication quizmint;
    // Initialised from the path of configFolder, which must therefore stay declared above it.
    game::SodiumSecretStore secrets{pathOf(configFolder)};
    // Held by pointer so that the constructor can write "login.dat" before either object exists.
    std::unique_ptr<game::MainWindowLogic> form1;
    std::unique_ptr<view::MainWindow> window;
};

TEST_F(MainWindowTest, TheClientAreaIs786By508BelowTheMenuBarAndFixed)
{
    showWindow();
    // Measured and not assumed, since the height of the menu bar depends on style and font. With a
    // bar of 22 pixels the window would have to be 786 by 530.
    const int menu = window->menuBar()->height();
    EXPECT_GT(menu, 0);
    EXPECT_EQ(window->clientArea()->geometry(),
              QRect(0, menu, view::MainWindow::kClientWidth, view::MainWindow::kClientHeight));
    EXPECT_EQ(window->size(), QSize(786, 508 + menu));
    // An equal minimum and maximum leave the user no size to drag the window to.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->windowTitle(), "Welcome to Quizmint!");
}

TEST_F(MainWindowTest, EveryDesignedControlHasItsWidgetAndTheLoginPanelIsInFront)
{
    EXPECT_TRUE(window->binder().missing().empty());
    for (const std::string& name : form1->form().controlNames())
        EXPECT_NE(window->findChild<QObject*>(QString::fromStdString(name)), nullptr) << name;

    // Before the event loop turns: the ticker's first tick would fill the panel from
    // "login.dat".
    EXPECT_EQ(widget<QComboBox>("combobox1")->count(), 19);
    EXPECT_EQ(widget<QComboBox>("combobox1")->currentText(), "<Select Room>");

    showWindow();
    EXPECT_TRUE(widget("pnlLogin")->isVisible());
    EXPECT_FALSE(widget("pnlQuestion")->isVisible());
    // The two panels cover the same area, so visibility alone decides which of them the user sees.
    EXPECT_EQ(widget("pnlLogin")->geometry(), widget("pnlQuestion")->geometry());
    EXPECT_EQ(widget("pnlLogin")->size(), QSize(689, 425));
    EXPECT_FALSE(widget("ComboBox2")->isVisible());
    EXPECT_FALSE(widget("Button1")->isVisible());
    EXPECT_EQ(widget("txtUserName")->toolTip(), "Please enter your username here");
    auto* password = widget<QLineEdit>("txtPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The mask character comes from the style, so the style is asked the same way the line edit
    // asks it.
    EXPECT_EQ(
        password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
        '*');

    // Every picture finds its artwork, at its designed size.
    const auto pictures = window->findChildren<view::Picture*>();
    // A lower bound, so further pictures do no harm, while an empty list cannot slip through the
    // loop below.
    EXPECT_GE(pictures.size(), 16 + 8);
    for (const view::Picture* picture : pictures)
        EXPECT_TRUE(picture->artLoaded()) << picture->objectName().toStdString();
    EXPECT_EQ(widget("imgAddButGif")->size(), QSize(62, 62));
    EXPECT_EQ(widget("imgNeon1d")->size(), QSize(105, 24));
    EXPECT_EQ(widget("imgLitButton")->size(), QSize(103, 21));

    // The question memo: read-only, on its designed colour, with the designed start text.
    auto* memo = widget<QPlainTextEdit>("Memo1");
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->palette().color(QPalette::Base), QColor(245, 238, 207));
    EXPECT_TRUE(memo->font().bold());
    EXPECT_EQ(memo->toPlainText(), "Welcome to Quizmint!  All questions will \n"
                                   "appear in this window.  To start, select an \n"
                                   "available room above.");

    // The answer pictures' hints are their answers, never tooltips; each has a name for
    // screen readers.
    const char* answers[] = {"imgNeon1d", "Image6", "Image7", "Image8"};
    // Runs parallel to the array above: entry i is the spoken name of picture i.
    const char* spoken[] = {"Answer A", "Answer B", "Answer C", "Answer D"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(widget(answers[i])->toolTip().isEmpty());
        EXPECT_EQ(widget(answers[i])->accessibleName(), spoken[i]);
    }
    EXPECT_EQ(widget("txtUserName")->accessibleName(), "User name");
    EXPECT_EQ(widget("lstCompete")->accessibleName(), "Players competing");
}

TEST_F(MainWindowTest, TheMenuBarCarriesTheFiveMenusWithTheirAccelerators)
{
    // The texts keep their ampersands, so comparing them checks the accelerators as well as the
    // order of the menus.
    QStringList titles;
    for (QAction* action : window->menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles,
              (QStringList{"&File", "&Cashier", "&Updates", "Transaction Records", "Help"}));
    auto* help = widget<QMenu>("Help1");
    QStringList items;
    for (QAction* action : help->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, (QStringList{"Quizmint &Help", "Email &Support", "-", "&About Quizmint"}));
    // The export comes after the designed item.
    items.clear();
    for (QAction* action : widget<QMenu>("ransactionRecords1")->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"View your history", "Export..."}));

    // The shell is a recorder: the address is noted and no mail program starts.
    widget<QAction>("EmailSupport1")->trigger();
    EXPECT_EQ(shell.opened, std::vector<std::string>{"mailto:support@quizmint.com"});
}

// Each menu command and login-panel button, as the user reaches it, and what it must open.
struct Command {
    const char* control;
    bool menuItem;                         // a menu action, else a widget clicked
    const char* window;                    // shown modally, or nullptr
    std::optional<game::CashierPage> page; // the cashier's page asked for
    const char* address;                   // handed to the shell, or nullptr
    bool help;                             // the help file shown
    // Has a default so that rows may leave it out; only the export row sets it.
    bool exported = false;                 // the records exported
};

// Goes through a table with one row per command. Each row is checked against every kind of effect,
// so a command that does its own job and something else besides fails too.
TEST_F(MainWindowTest, EachCommandReachesWhatItNames)
{
    using game::CashierPage;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a command asks for it.
    std::ofstream(folder() / "QUIZMINTHELPFILE.HLP") << "help";
    // Separate from the fixture's Qt dialogs: it records which windows would be shown modally, and
    // the test reads the names from it.
    testing_support::FakeDialogs windowDialogs;
    testing_support::ModalWindows windows(windowDialogs);
    struct : game::LogReceiver {
        // The connection of the windows needs a log receiver, but no command here depends on what
        // it gets, so it drops the text.
        void receiveLog(std::string) override {}
    } records;
    form1->connectWindows(windows, records);
    showWindow();
    // Both strings are named variables because the table keeps pointers into them; a temporary
    // would be gone before the loop ran. They come from default settings, the same ones the
    // fixture gave the logic.
    const std::string web = "http://" + common::Settings{}.WebSiteHost + "/updates.html";
    const std::string mail = "mailto:" + common::Settings{}.SupportEmail;
    for (const Command& c : {
             Command{"AddMoney1", true, "Form5", CashierPage::Deposit, nullptr, false},
             Command{"WithdrawlMoney1", true, "Form5", CashierPage::Withdrawal, nullptr, false},
             Command{"Button6", false, "Form5", CashierPage::Deposit, nullptr, false},
             Command{"imgAddButGif", false, "Form5", CashierPage::Deposit, nullptr, false},
             Command{"Button5", false, "Form4", std::nullopt, nullptr, false},
             Command{"AboutQuizmint1", true, "AboutBox", std::nullopt, nullptr, false},
             Command{"Viewyourhistory1", true, "Form2", std::nullopt, nullptr, false},
             Command{"Export1", true, nullptr, std::nullopt, nullptr, false, true},
             Command{"AutoUpdate1", true, nullptr, std::nullopt, web.c_str(), false},
             Command{"EmailSupport1", true, nullptr, std::nullopt, mail.c_str(), false},
             Command{"QuizmintHelp1", true, nullptr, std::nullopt, nullptr, true},
             Command{"btnWhatIs", false, nullptr, std::nullopt, nullptr, true},
         }) {
        SCOPED_TRACE(c.control);
        // Every record is emptied before each row, so what is found afterwards was caused by this
        // command alone.
        windowDialogs.shown.clear();
        windows.cashierPages.clear();
        windows.exports = 0;
        shell.opened.clear();
        quizmint.helpShown.clear();
        // A menu item is a QAction and not a widget, so it cannot be clicked directly and is
        // triggered instead.
        if (c.menuItem)
            widget<QAction>(c.control)->trigger();
        else
            QTest::mouseClick(widget(c.control), Qt::LeftButton);
        // A null window name stands for an empty list, so the row then demands that nothing was
        // opened.
        EXPECT_EQ(windowDialogs.texts(testing_support::Shown::Modal),
                  c.window ? std::vector<std::string>{c.window} : std::vector<std::string>{});
        EXPECT_EQ(windows.cashierPages,
                  c.page ? std::vector<CashierPage>{*c.page} : std::vector<CashierPage>{});
        EXPECT_EQ(shell.opened,
                  c.address ? std::vector<std::string>{c.address} : std::vector<std::string>{});
        EXPECT_EQ(quizmint.helpShown.size(), c.help ? 1u : 0u);
        EXPECT_EQ(windows.exports, c.exported ? 1 : 0);
    }
    // Checked once after the loop, as the boxes are not cleared between rows: none of the commands
    // may have raised one.
    EXPECT_TRUE(answerer.boxes.empty());
}

TEST_F(MainWindowTest, LoginWithoutARoomShowsTheBoxAndFocusesTheRoomList)
{
    showWindow();
    QTest::mouseClick(widget("Button4"), Qt::LeftButton);
    EXPECT_EQ(answerer.texts(),
              std::vector<std::string>{"You must select an initial room to enter.  There is no "
                                       "charge to enter any room."});
    EXPECT_EQ(answerer.boxes.at(0).caption, "Quizmint");
    // The refused login must leave the button usable, so that the player can pick a room and try
    // again.
    EXPECT_TRUE(widget("Button4")->isEnabled());
    EXPECT_FALSE(connection.active());
    // The focus may move only when the event loop turns, so the test waits for it up to the
    // deadline.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->focusWidget() == widget("combobox1"); }, kDeadlineMs));
}

TEST_F(MainWindowTest, PickingARoomOnTheLoginPanelMirrorsItIntoTheRoomRow)
{
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_NO_FATAL_FAILURE(waitForTheFirstTick());
    widget("combobox1")->setFocus();
    QTest::keyClick(widget("combobox1"), Qt::Key_Home); // "<Select Room>"
    QTest::keyClick(widget("combobox1"), Qt::Key_Down);
    QTest::keyClick(widget("combobox1"), Qt::Key_Down);
    // Two steps down from entry 0 give entry 2. Both the widget and the form's own model must show
    // it.
    EXPECT_EQ(widget<QComboBox>("ComboBox2")->currentText(), "$2.20/$4.00");
    EXPECT_EQ(form1->form()["ComboBox2"].itemIndex(), 2);
}

TEST_F(MainWindowTest, ALeftPressOnTheLitAnswerSendsItWhereverTheButtonIsReleased)
{
    logInAndOpenQuestion();
    auto* lit = widget<view::Picture>("imgLitButton");
    auto* answerA = widget("imgNeon1d");
    // Dark at first, so the move below is what lights it.
    ASSERT_FALSE(lit->isVisible());

    // One lit picture serves all the answers: it is moved onto the one under the mouse, which is
    // why the positions must agree.
    QTest::mouseMove(answerA, centre(answerA));
    ASSERT_TRUE(lit->isVisible());
    EXPECT_EQ(lit->pos(), answerA->pos());

    // Compared by count later, so that a press and its release together must send exactly one
    // message.
    const auto sentBefore = connection.sent.size();
    QTest::mousePress(lit, Qt::LeftButton, {}, centre(lit));
    EXPECT_FALSE(lit->isVisible()); // the pressed look: the unlit picture shows through
    // Released far from the picture, outside the answer panel, over the left column.
    QTest::mouseRelease(widget("lblBalance"), Qt::LeftButton, {}, centre(widget("lblBalance")));
    // Qt delivers the release to the widget that took the press, even when the pointer has moved
    // elsewhere. That is how the lit picture still gets it here.
    ASSERT_EQ(connection.sent.size(), sentBefore + 1);
    EXPECT_EQ(connection.sent.back(), "answer:a***");
    EXPECT_TRUE(lit->isVisible());

    // A second click sends a second answer.
    QTest::mouseMove(widget("Image7"), centre(widget("Image7")));
    QTest::mousePress(lit, Qt::LeftButton, {}, centre(lit));
    QTest::mouseRelease(lit, Qt::LeftButton, {}, centre(lit));
    EXPECT_EQ(connection.sent.back(), "answer:c***");
}

TEST_F(MainWindowTest, OnlyTheLeftButtonAnswers)
{
    logInAndOpenQuestion();
    auto* lit = widget<view::Picture>("imgLitButton");
    const auto sentBefore = connection.sent.size();
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        // Has to be repeated for each button, because the round before left the light out and a
        // hidden picture cannot be pressed.
        QTest::mouseMove(widget("Image6"), centre(widget("Image6")));
        ASSERT_TRUE(lit->isVisible());
        QTest::mousePress(lit, button, {}, centre(lit));
        // These buttons put the light out just as the left one does. The difference shows at the
        // release, which neither relights the picture nor sends an answer.
        EXPECT_FALSE(lit->isVisible());
        QTest::mouseRelease(lit, button, {}, centre(lit));
        // The light stays out until the mouse moves over an answer again.
        EXPECT_FALSE(lit->isVisible());
    }
    // Checked after both rounds, so neither the right nor the middle button may have sent
    // anything.
    EXPECT_EQ(connection.sent.size(), sentBefore);
}

TEST_F(MainWindowTest, TheLightGoesOutOverThePanelsBareBackgroundOnly)
{
    logInAndOpenQuestion();
    auto* lit = widget("imgLitButton");
    auto* panel = widget("Panel4");
    QTest::mouseMove(widget("Image8"), centre(widget("Image8")));
    ASSERT_TRUE(lit->isVisible());
    // Over the letter under the picture: still lit.
    QTest::mouseMove(widget("Label15"), centre(widget("Label15")));
    EXPECT_TRUE(lit->isVisible());
    // Straight onto the next answer: the light moves.
    QTest::mouseMove(widget("Image7"), centre(widget("Image7")));
    EXPECT_EQ(lit->pos(), widget("Image7")->pos());
    // Over the panel itself, between the pictures: dark.
    QTest::mouseMove(panel, QPoint(5, 5));
    EXPECT_FALSE(lit->isVisible());
}

TEST_F(MainWindowTest, ClosingWhileCompetingAsksAndNoKeepsTheWindow)
{
    logInAndOpenQuestion();
    form1->round().buyIn(); // the free room's buy-in, confirmed
    ASSERT_FALSE(form1->round().notCompeting());
    // Empties the record so that the counts below begin with the question about closing.
    answerer.boxes.clear();

    QSignalSpy closed(window.get(), &view::MainWindow::closed);
    // The reply is set before the close, because the box opens and must be answered inside the
    // call to close().
    answerer.answers = {QMessageBox::No};
    window->close();
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].text, "You are currently competing.  If you quit now, you will "
                                      "not win a prize.  Are you sure you want to quit?");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(connection.active());
    // A refused close must not send the signal, or listeners would take the window for gone.
    EXPECT_EQ(closed.count(), 0);

    // The menu's Exit goes through the same question; Yes closes and ends the connection.
    answerer.answers = {QMessageBox::Yes};
    widget<QAction>("Exit1")->trigger();
    // The total since the record was emptied: one box from the first attempt and one from this.
    EXPECT_EQ(answerer.boxes.size(), 2u);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(connection.active());
    EXPECT_EQ(closed.count(), 1);
}

// The counterpart of the test above: without a buy-in there is no prize to lose, so the window
// closes at once and still reports it exactly once.
TEST_F(MainWindowTest, ClosingWithoutABuyInAsksNothing)
{
    showWindow();
    QSignalSpy closed(window.get(), &view::MainWindow::closed);
    window->close();
    EXPECT_TRUE(answerer.boxes.empty());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, TheTickerTypesThePromptAndThenFocusesTheUserName)
{
    showWindow();
    auto* prompt = widget<QLabel>("Label4");
    // The text grows with the ticks, so the test waits for the finished sentence and ignores the
    // partial ones.
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompt->text() == "Please login."; }, kDeadlineMs));
    // A second wait with its own deadline, since the focus may follow the last letter only after
    // further ticks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->focusWidget() == widget("txtUserName"); },
                                kDeadlineMs));
}

} // namespace
