// The whole client as main() builds it, offscreen, against a peer on a real loopback socket.

#include "app/client.h"
#include "boxanswerer.h"
#include "support/fakes.h"
#include "support/loopbackpeer.h"
#include "testapplication.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace {

using testing_support::BoxAnswerer;
using testing_support::kDeadlineMs;

std::filesystem::path pathOf(const QTemporaryDir& dir)
{
    return std::filesystem::path(dir.path().toStdString());
}

// Starting the client is a separate step from building the fixture, so that a test can first put
// files such as "ip.txt" into the executable folder. The base class brings the server socket and
// the calls that send to the client and wait for its messages.
class ClientTest : public ::testing::Test, public testing_support::LoopbackPeer {
protected:
    ClientTest()
    {
        // Port 0 lets the system pick a free port, which start() then reads back. EXPECT is used
        // because the ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        // An empty remembered login: no first-run question.
        std::ofstream(pathOf(exeFolder) / "login.dat").flush();
    }

    // No dialogs object is set in the options, so the client shows real Qt boxes and answerer has
    // to deal with them. A failed ASSERT in here ends this helper, not the test that called it.
    void start()
    {
        app::Client::Options options;
        options.port = server.serverPort();
        options.executableFolder = pathOf(exeFolder);
        options.configFolder = pathOf(configFolder);
        options.shell = &shell;
        client = std::make_unique<app::Client>(options);
        client->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&client->mainWindow(), kDeadlineMs));
    }

    // Looks a child up by its object name and gives null if there is none of that name and type.
    // QAction is not a QWidget, so menu items need the type spelled out.
    template <typename W = QWidget> W* widget(const char* name) const
    {
        return client->mainWindow().findChild<W*>(QString::fromUtf8(name));
    }

    // Leaves the client logged in as alice in the free practice room, with the messages of the
    // login already taken by the peer. Tests that call it can expect whatever comes next on the
    // connection to be their own doing.
    void logIn()
    {
        // The ticker's first tick fills the panel from "login.dat"; typing before it would be
        // overwritten.
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->form1().form()["Timer1"].tag() > 0; },
                                    kDeadlineMs));
        QTest::keyClicks(widget("txtUserName"), "alice");
        QTest::keyClicks(widget("txtPassword"), "s3cret");
        widget("combobox1")->setFocus();
        // Home first makes the result independent of the room selected so far; one step down from
        // the top entry is then the practice room, which the server knows as "$0.00/$0.00".
        QTest::keyClick(widget("combobox1"), Qt::Key_Home); // "<Select Room>"
        QTest::keyClick(widget("combobox1"), Qt::Key_Down); // "Free (Practice)"
        QTest::mouseClick(widget("Button4"), Qt::LeftButton);
        ASSERT_TRUE(peerReceives("LOGIN:alice:s3cret***"));
        peerSends("LOGIN_SUCCESSFUL***");
        // Success makes the client send two messages without further input, the question request
        // first and then the room chosen on the panel.
        ASSERT_TRUE(peerReceives("CURRENT_QUESTION?***JOIN_ROOM:$0.00/$0.00***"));
    }

    // Taken before the other members because Qt widgets need an existing QApplication. The client
    // comes last, so it is destroyed first, while the shell, the folders and the answerer it works
    // with still exist.
    QApplication& application = testing_support::testApplication();
    QTemporaryDir exeFolder;
    QTemporaryDir configFolder;
    testing_support::RecordingShell shell;
    BoxAnswerer answerer;
    std::unique_ptr<app::Client> client;
};

// The host file applies to the main connection alone, and its line end is not part of the host
// name. The new-account connection keeps the default from Settings, and showing the window opens
// no connection yet.
TEST_F(ClientTest, StartsOnTheLoginPanelWithTheMainHostFromIpTxtOnly)
{
    std::ofstream(pathOf(exeFolder) / "ip.txt") << "localhost\r\n";
    start();
    EXPECT_EQ(client->mainWindow().windowTitle(), "Welcome to Quizmint!");
    EXPECT_TRUE(widget("pnlLogin")->isVisible());
    EXPECT_FALSE(widget("pnlQuestion")->isVisible());
    EXPECT_EQ(client->mainConnection().host(), "localhost");
    EXPECT_EQ(client->newAccountConnection().host(), common::Settings{}.ServerHost);
    EXPECT_FALSE(client->mainConnection().active());
    EXPECT_EQ(client->form1().menus().helpFile(), pathOf(exeFolder) / "QUIZMINTHELPFILE.HLP");
}

TEST_F(ClientTest, TheMenusReachTheOtherWindows)
{
    start();
    // The secondary windows that exist, by name: built when first shown, once.
    const auto built = [&] {
        std::vector<std::string> names;
        for (const QDialog* window : client->mainWindow().findChildren<QDialog*>())
            names.push_back(window->objectName().toStdString());
        // Sorted so that the comparisons do not depend on the order in which the windows were
        // created.
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(built(), std::vector<std::string>{});
    std::vector<std::string> shown;
    std::vector<const QDialog*> windows;
    // Runs for each window that opens and closes it at once; without that a modal window would
    // keep trigger() from returning.
    answerer.onWindow = [&](QDialog& window) {
        shown.push_back(window.objectName().toStdString());
        windows.push_back(&window);
        window.close();
    };
    for (const char* item : {"AboutQuizmint1", "WithdrawlMoney1", "AddMoney1"})
        widget<QAction>(item)->trigger();
    QTest::mouseClick(widget("Button5"), Qt::LeftButton);
    EXPECT_EQ(shown, (std::vector<std::string>{"AboutBox", "Form5", "Form5", "Form4"}));
    ASSERT_EQ(windows.size(), 4u);
    // Adding and withdrawing money share one cashier window, so the second showing must reuse the
    // first one's object.
    EXPECT_EQ(windows[1], windows[2]);
    EXPECT_EQ(windows[0], &client->aboutWindow());
    EXPECT_EQ(windows[1], &client->cashierWindow());
    EXPECT_EQ(windows[3], &client->newAccountWindow());
    // Three names after four showings, and no records window, since nothing has asked for it up to
    // here.
    EXPECT_EQ(built(), (std::vector<std::string>{"AboutBox", "Form4", "Form5"}));
    // The records window asks for the log and, with no connection, closes with a notice.
    widget<QAction>("Viewyourhistory1")->trigger();
    EXPECT_EQ(answerer.texts().back(), "Not logged in - cannot get log.");
    EXPECT_FALSE(client->recordsWindow().isVisible());
}

// The page is turned with 1 - index before each close, so the window is left on the page that was
// not asked for. The second opening of each pair is the real proof: after AddMoney1 leaves it on
// page 1, AddMoney1 must bring back page 0, and WithdrawlMoney1 likewise page 1 after being left
// on 0.
TEST_F(ClientTest, TheCashierOpensOnThePageAskedForWhicheverItWasLeftOn)
{
    start();
    std::vector<int> pages;
    answerer.onWindow = [&](QDialog& window) {
        auto& page = client->cashier().form()["PageControl1"];
        pages.push_back(page.itemIndex());
        // The user turns to the other page before closing.
        page.setItemIndex(1 - page.itemIndex());
        window.close();
    };
    for (const char* item : {"AddMoney1", "AddMoney1", "WithdrawlMoney1", "WithdrawlMoney1"})
        widget<QAction>(item)->trigger();
    QTest::mouseClick(widget("Button6"), Qt::LeftButton);
    EXPECT_EQ(pages, (std::vector<int>{0, 0, 1, 1, 0}));
}

TEST_F(ClientTest, TheHistoryStartsFromAnEmptyListEachTime)
{
    start();
    // The client's own records window, shown through boxes the test scripts.
    testing_support::FakeDialogs dialogs;
    // A second opener over the client's own forms, differing in its dialogs: the fake records a
    // showing and runs a callback where the client would open a real window.
    app::WindowOpener windows(dialogs, client->records(), client->recordsExport(),
                              client->cashier(), client->newAccount(), client->about());
    auto& records = client->records().form();
    auto& list = records["cmbRecords"];
    // Each round first puts the window into a used state, with two entries, the second one
    // selected and both buttons disabled, so that the second showing is tested as strictly as the
    // first.
    for (int showing = 0; showing < 2; ++showing) {
        list.setItems({"01/02/2007 10:00:00", "02/02/2007 11:00:00"});
        list.setItemIndex(1);
        list.setText("02/02/2007 11:00:00");
        records["Button1"].setEnabled(false);
        records["Button2"].setEnabled(false);
        bool emptyWhenShown = false;
        bool enabledWhenShown = false;
        // Called during the showing, which is when the state counts. Both flags start as false, so
        // the expectations below also fail if the callback does not run.
        dialogs.onShow["Form2"] = [&] {
            emptyWhenShown = list.items().empty() && list.text().empty() && list.itemIndex() == -1;
            enabledWhenShown = records["Button1"].enabled() && records["Button2"].enabled();
        };
        windows.showTransactionRecords();
        EXPECT_TRUE(emptyWhenShown);
        EXPECT_TRUE(enabledWhenShown);
    }
    EXPECT_EQ(dialogs.texts(testing_support::Shown::Modal),
              (std::vector<std::string>{"Form2", "Form2"}));
}

TEST_F(ClientTest, ExportFromTheMenuWritesTheHistoryToTheFileChosenAndCountsIt)
{
    start();
    logIn();
    QTemporaryDir documents;
    const QString target = documents.filePath(QStringLiteral("my history.csv"));
    // An earlier file of that name: the dialog asks before replacing it, and the player agrees.
    std::ofstream(target.toStdString()) << "old";
    std::vector<std::string> dialogs;
    answerer.onWindow = [&](QDialog& window) {
        dialogs.push_back(window.objectName().toStdString());
        // The file dialog is a QDialog too and arrives through the same callback; other dialogs
        // are just closed. The ASSERTs below return from this lambda only, not from the test.
        if (auto* files = qobject_cast<QFileDialog*>(&window)) {
            EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(files->windowTitle(), "Export Transaction Records");
            // Typed as a player would, over the name the dialog proposes.
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->text(), "quizmint-history.csv");
            name->selectAll();
            // A full path typed into the name field decides the folder as well, so the dialog's
            // starting folder does not matter.
            QTest::keyClicks(name, target);
            auto* buttons = files->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            buttons->button(QDialogButtonBox::Save)->click();
        } else {
            window.close();
        }
    };
    widget<QAction>("Export1")->trigger();
    ASSERT_TRUE(peerReceives("GET_LOG***"));
    // The balances follow from the amounts: 100 - 2.2 + 4 = 101.8, then 101.8 - 2.2 = 99.6 for the
    // lost game, although its record names a prize too. The first question holds a comma and line
    // breaks, the second has quotes, a byte above ASCII and an empty answer, which are the cases
    // the file format has to handle.
    peerSends("LOG_FILE TIME:09:15:00;;;DATE:12/24/2026;;;QAMOUNT:$2.2;;;BALBEFORE:$100;;;"
              "BALAFTER:$101.8;;;QUESTION:Which is largest?\r\nA) Mars, the red one\r\nB) "
              "Jupiter;;;YANSWER:B;;;CANSWER:B;;;CORRECT:Y;;;PRIZE:$4;;;"
              "TIME:09:16:00;;;DATE:12/24/2026;;;QAMOUNT:$2.2;;;BALBEFORE:$101.8;;;"
              "BALAFTER:$99.6;;;QUESTION:Say \"caf\xe9\";;;YANSWER:;;;CANSWER:C;;;CORRECT:N;;;"
              "PRIZE:$4;;;***");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.boxes.empty(); }, kDeadlineMs));
    EXPECT_EQ(dialogs, std::vector<std::string>{"SaveFileDialog"});
    const std::string count = "2 records were exported to " + target.toStdString() + ".";
    // The dialog's own question before replacing the file, answered Yes, then the count.
    ASSERT_EQ(answerer.boxes.size(), 2u);
    EXPECT_TRUE(answerer.boxes[0].buttons & QMessageBox::Yes);
    EXPECT_EQ(answerer.boxes[1].text, count);
    EXPECT_EQ(answerer.boxes[1].caption, "Quizmint");

    QFile file(target);
    // Opened without QIODevice::Text, so line ends reach the comparison as they are in the file.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Dates turn from 12/24/2026 into 2026-12-24, and amounts lose the sign and get two decimals,
    // "$2.2" becoming 2.20. Fields with commas, quotes or line breaks are quoted, with inner
    // quotes doubled. The single byte e9 from the server is written as the UTF-8 pair c3 a9, and
    // the empty answer leaves nothing between its commas.
    EXPECT_EQ(file.readAll().toStdString(),
              "Date,Time,Buy-In Fee,Balance Before Buy-In,Final Balance,Prize,Prize Winner,"
              "Your Answer,Correct Answer,Question\r\n"
              "2026-12-24,09:15:00,2.20,100.00,101.80,4.00,Y,B,B,"
              "\"Which is largest?\r\nA) Mars, the red one\r\nB) Jupiter\"\r\n"
              "2026-12-24,09:16:00,2.20,101.80,99.60,4.00,N,,C,\"Say \"\"caf\xc3\xa9\"\"\"\r\n");
    // The records window holds the log it was exported from.
    ASSERT_TRUE(client->records().records());
    EXPECT_EQ(client->records().records()->size(), 2u);
}

TEST_F(ClientTest, LogsInAndShowsTheRoomAsTheServerDescribesIt)
{
    start();
    logIn();
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget("pnlQuestion")->isVisible(); }, kDeadlineMs));
    EXPECT_FALSE(widget("pnlLogin")->isVisible());
    EXPECT_EQ(client->mainWindow().windowTitle(),
              "Quizmint - Welcome User alice/Current Room: Free (Practice)");
    EXPECT_TRUE(widget("ComboBox2")->isVisible());
    EXPECT_TRUE(widget("Button1")->isVisible());
    EXPECT_EQ(widget<QComboBox>("ComboBox2")->currentText(), "Free (Practice)");

    peerSends("COMPETITOR alice***WATCHER bob***CURRENT_BALANCE 12.5***PRIZE_COUNT 3***"
              "CURRENT_QUESTION Which planet is largest?***Time:25***");
    auto* memo = widget<QPlainTextEdit>("Memo1");
    // The time is the last message of the batch, so once it shows, the messages before it have
    // been handled and the checks below need no waits of their own.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return widget<QLabel>("Label7")->text() == "25"; }, kDeadlineMs));
    EXPECT_EQ(memo->toPlainText(), "Which planet is largest?");
    EXPECT_EQ(widget<QLabel>("lblBalance")->text(), "$12.50");
    EXPECT_EQ(widget<QLabel>("Label16")->text(), "3");
    EXPECT_EQ(widget<QLabel>("lblCurrentRoom")->text(), "Current Room: Free (Practice) - Time: 25");
    const auto rows = [](QListView* list) {
        QStringList texts;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            texts << list->model()->index(r, 0).data().toString();
        return texts;
    };
    EXPECT_EQ(rows(widget<QListView>("lstCompete")), QStringList{"alice"});
    EXPECT_EQ(rows(widget<QListView>("lstWatch")), QStringList{"bob"});
    EXPECT_TRUE(widget("Panel4")->isVisible());

    // The answer goes out on the same connection.
    auto* answerB = widget("Image6");
    // Hovering over the answer's image brings up the lit button, and the click must go to that
    // one: it is what sends the answer, here "b".
    QTest::mouseMove(answerB, answerB->rect().center());
    auto* lit = widget("imgLitButton");
    ASSERT_TRUE(lit->isVisible());
    QTest::mouseClick(lit, Qt::LeftButton, {}, lit->rect().center());
    EXPECT_TRUE(peerReceives("answer:b***"));
}

TEST_F(ClientTest, AnotherLoginElsewhereEndsTheProgramAfterItsNotice)
{
    start();
    logIn();
    bool ended = false;
    // A zero timer fires once exec() is running, so the messages arrive inside the event loop that
    // they are expected to end.
    QTimer::singleShot(0, [&] { peerSends("ALREADY_LOGGED_IN***CURRENT_BALANCE 3***"); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If the client does not quit by itself, the loop ends with code 1 at the deadline, and the
    // test fails on the code instead of hanging.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(kDeadlineMs);
    const int code = QApplication::exec();
    ended = client->application().terminateRequested();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(answerer.texts().front(),
              "Someone with this account is already logged in.  Your IP address has been logged "
              "and this hack attempt has been reported our security department.");
    // The rest of the receive was still handled.
    EXPECT_EQ(widget<QLabel>("lblBalance")->text(), "$3.00");
}

} // namespace
