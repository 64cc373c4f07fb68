// quizmint_screenshots OUTPUT_FOLDER: a test tool, not part of the product. It builds the whole
// client as main() does, plays a scripted server on a loopback socket, walks the windows
// through their main states and saves a picture of each (QWidget::grab), so that the look can
// be reviewed without a person at the keyboard. Run it on a real display or under xvfb-run.

#include "app/client.h"
#include "view/appstyle.h"
#include "support/fakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>

namespace {

// One reply carrying two records: fields end in ";;;" and "***" closes the whole. The balances
// chain: $100 less the $2.2 entry plus the $4 prize is $101.8, where the second record starts, and
// $101.8 less $2.2 with no prize is $99.6.
const char* const kLog =
    "LOG_FILE TIME:20:15:02;;;DATE:12/21/2026;;;QAMOUNT:$2.2;;;BALBEFORE:$100;;;"
    "BALAFTER:$101.8;;;QUESTION:Which element has the chemical symbol Fe?;;;"
    "YANSWER:B;;;CANSWER:B;;;CORRECT:Y;;;PRIZE:$4;;;"
    "TIME:20:16:40;;;DATE:12/21/2026;;;QAMOUNT:$2.2;;;BALBEFORE:$101.8;;;"
    "BALAFTER:$99.6;;;QUESTION:How many strings does a standard violin have?;;;"
    "YANSWER:C;;;CANSWER:A;;;CORRECT:N;;;PRIZE:$0;;;***";

// The question open in the tour's room.
const char* const kQuestion = "CURRENT_QUESTION Which planet has the largest number of known "
                              "moons?\r\nA) Jupiter\r\nB) Saturn\r\nC) Uranus\r\nD) Neptune***";

// Client and scripted server share one thread, so each wait has to run the event loop or neither
// side would move. The steps keep one fixed order, each starting from the state the last one left.
// Whatever answers a modal window is armed before the action that opens it.
class Tour {
public:
    explicit Tour(QString folder) : m_folder(std::move(folder)) {}

    // Gives the process's exit code: 0 at the end of the tour, 1 at the first step that fails.
    int run()
    {
        // Port 0 lets the system pick a free one; listening comes first because the client's
        // options need the number.
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return fail("cannot listen");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the client is built.
        std::ofstream(path(m_exe) / "login.dat") << "alice\r\n\r\n$2.20/$4.00\r\n";
        QFile::copy(QCoreApplication::applicationDirPath() + "/../../app/QUIZMINTHELPFILE.HLP",
                    m_exe.path() + "/QUIZMINTHELPFILE.HLP");

        app::Client::Options options;
        options.port = m_server.serverPort();
        options.executableFolder = path(m_exe);
        options.configFolder = path(m_config);
        options.shell = &m_shell;
        m_client = std::make_unique<app::Client>(options);
        m_client->show();
        if (!QTest::qWaitForWindowExposed(&m_client->mainWindow()))
            return fail("the main window never showed");
        QTest::qWait(900); // the login prompt types itself
        shoot(m_client->mainWindow(), "main_login");

        // Login with the remembered name and room.
        typeInto("txtPassword", "alice");
        click("Button4");
        if (!welcome())
            return fail("no login");
        // A whole room in one write, each message ended by "***". Alice is named among the
        // competitors, which the closing question further down depends on.
        send(std::string(
                 "CURRENT_BALANCE 97.8***PRIZE_COUNT 2***COMPETITOR alice***COMPETITOR bob***"
                 "COMPETITOR carol***WATCHER dave***WATCHER erin***UPDATE_WINNER bob "
                 "+$4.00***") +
             kQuestion + "Time:17***");
        QTest::qWait(300);
        shoot(m_client->mainWindow(), "main_question");

        hover("Image6");
        QTest::qWait(100);
        shoot(m_client->mainWindow(), "main_answer_lit");

        // The connection drops under the question: the window tries again by itself, logs in
        // with the login it holds, and the room says it kept alice's place among the competitors.
        m_peer->abort();
        // With no peer held, peerReceives() takes the next connection that comes in.
        m_peer = nullptr;
        // Otherwise the first login, still in the text, would satisfy welcome() before the client
        // had logged in again.
        m_received.clear();
        // The new connection gets no answer until welcome() below, so the picture catches the
        // client still waiting.
        QTest::qWait(300);
        shoot(m_client->mainWindow(), "main_reconnecting");
        if (!welcome())
            return fail("no login after the drop");
        send(std::string("CURRENT_BALANCE 97.8***") + kQuestion +
             "COMPETITOR alice***COMPETITOR bob***COMPETITOR carol***WATCHER dave***"
             "WATCHER erin***PRIZE_COUNT 2***CURRENT_BALANCE 97.8***" +
             kQuestion + "Time:9***");
        QTest::qWait(300);
        shoot(m_client->mainWindow(), "main_back_competing");
        // Still competing: closing asks first, and No keeps the window.
        onNextBox("box_close_competing", QMessageBox::No);
        m_client->mainWindow().close();

        // "Clear!!!" ends the open question, which brings back the buy-in button clicked below.
        send("SPECIAL_MESSAGE Double prizes in the $11/$20 room tonight!***Clear!!!***Time:30***");
        QTest::qWait(300);
        shoot(m_client->mainWindow(), "main_buyin");

        // The buy-in's question, photographed while it is open, then answered No.
        onNextBox("box_buyin", QMessageBox::No);
        click("Button3");

        // An information box.
        onNextBox("box_room_change", QMessageBox::Ok);
        m_client->form1().form()["ComboBox2"].setItemIndex(0);
        click("Button1");

        // The secondary windows, each photographed while it is shown modally.
        onNextWindow("about", [](QDialog& d) { d.close(); });
        trigger("AboutQuizmint1");

        onNextWindow("cashier_deposit", [this](QDialog& d) {
            // The wire-transfer note reached from the keyboard, after the deposit button.
            d.activateWindow();
            if (QTest::qWaitForWindowActive(&d)) {
                // Focus starts on the deposit button so that a single Tab lands on the note. If
                // the window never becomes active, this picture is left out and the tour goes on.
                d.findChild<QWidget*>(QStringLiteral("Button2"))->setFocus(Qt::TabFocusReason);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QTest::qWait(100);
                shootNow(d, "cashier_note_focused");
            }
            d.close();
        });
        trigger("AddMoney1");
        onNextWindow("cashier_withdraw", [](QDialog& d) {
            auto* amount = d.findChild<QLineEdit*>("Edit1");
            amount->setText("25");
            d.findChild<QComboBox*>("ComboBox1")->setCurrentIndex(1);
            QTimer::singleShot(0, &d, [&d] { d.close(); });
        });
        trigger("WithdrawlMoney1");

        onNextWindow(
            "records",
            [this](QDialog& d) {
                // The records arrive only now, with the window already open; that is why this call
                // passes false and takes its own picture after the wait.
                send(kLog);
                QTest::qWait(300);
                shootNow(d, "records");
                d.close();
            },
            false);
        trigger("Viewyourhistory1");

        // The Transaction Records menu, open.
        if (auto* menu =
                m_client->mainWindow().findChild<QMenu*>(QStringLiteral("ransactionRecords1"))) {
            // popup() returns at once, unlike a modal window, so the menu can be photographed from
            // here without a poll.
            menu->popup(m_client->mainWindow().mapToGlobal(QPoint(200, 20)));
            QTest::qWait(200);
            shootNow(*menu, "menu_records");
            menu->hide();
        }

        // The export: the history downloaded afresh, the save dialog, then the count.
        const QString exported = m_exe.filePath(QStringLiteral("history.csv"));
        onNextWindow("export_dialog", [this, exported](QDialog& d) {
            if (auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(exported);
            // Armed before Save is clicked, since the count may come up while that click is still
            // being handled.
            onNextBox("box_export_count", QMessageBox::Ok);
            if (auto* buttons = d.findChild<QDialogButtonBox*>())
                buttons->button(QDialogButtonBox::Save)->click();
        });
        m_received.clear();
        trigger("Export1");
        if (!peerReceives("GET_LOG***"))
            return fail("no log asked for by the export");
        send(kLog);
        // The file alone is not the end: the count box follows it, and has to be gone before the
        // next window is opened.
        if (!QTest::qWaitFor(
                [&] { return QFile::exists(exported) && !QApplication::activeModalWidget(); },
                5000))
            return fail("the export wrote no file");

        m_client->form1().loginPanel().show();
        onNextWindow("newaccount", [](QDialog& d) { d.close(); });
        click("Button5");

        onNextWindow("help", [](QDialog& d) { d.close(); });
        trigger("QuizmintHelp1");

        std::printf("%d pictures in %s\n", m_count, qPrintable(m_folder));
        return 0;
    }

private:
    static std::filesystem::path path(const QTemporaryDir& dir) { return dir.path().toStdString(); }

    int fail(const char* why)
    {
        std::fprintf(stderr, "screenshots: %s\n", why);
        return 1;
    }

    // Null for a name the window does not hold; the callers use the result directly, so names must
    // match the object names exactly.
    QWidget* widget(const char* name)
    {
        return m_client->mainWindow().findChild<QWidget*>(QString::fromUtf8(name));
    }

    void shoot(QWidget& w, const char* name) { shootNow(w, name); }

    void shootNow(QWidget& w, const char* name)
    {
        // The suffix selects the PNG format. Only pictures really saved are counted, so a failed
        // save shows as a lower total at the end and does not stop the tour.
        const QString file = m_folder + "/" + name + ".png";
        if (w.grab().save(file))
            ++m_count;
    }

    void typeInto(const char* name, const char* text)
    {
        QTest::keyClicks(widget(name), QString::fromUtf8(text));
    }

    void click(const char* name) { QTest::mouseClick(widget(name), Qt::LeftButton); }

    void trigger(const char* action)
    {
        m_client->mainWindow().findChild<QAction*>(QString::fromUtf8(action))->trigger();
    }

    void hover(const char* name)
    {
        QWidget* target = widget(name);
        const QPointF at = target->rect().center();
        // Sent to the widget by hand; the real pointer stays where it is.
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }

    // The client's login taken: the welcome, and the join that follows it.
    bool welcome()
    {
        // The two waits may take 5 seconds each. The first also accepts the connection, so there
        // is a peer to send the reply to.
        if (!peerReceives("LOGIN:alice:alice***"))
            return false;
        send("LOGIN_SUCCESSFUL***");
        return peerReceives("JOIN_ROOM:$2.20/$4.00***");
    }

    void send(const std::string& text)
    {
        if (m_peer) {
            m_peer->write(text.data(), static_cast<qint64>(text.size()));
            m_peer->flush();
            // Lets the client read and act on the text before the caller goes on. A modal window
            // opened by it runs inside this wait.
            QTest::qWait(50);
        }
    }

    bool peerReceives(const std::string& expected)
    {
        // Searches all text since the last clear, so a message split over two reads, "LOGIN:al"
        // and "ice:alice***", is still found, and one that came earlier counts at once.
        return QTest::qWaitFor(
            [&] {
                if (!m_peer && m_server.hasPendingConnections())
                    m_peer = m_server.nextPendingConnection();
                if (m_peer)
                    m_received += m_peer->readAll().toStdString();
                return m_received.find(expected) != std::string::npos;
            },
            5000);
    }

    // The next message box: photographed, then answered.
    void onNextBox(const char* name, QMessageBox::StandardButton answer)
    {
        const std::string shot = name;
        poll([this, shot, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // False keeps the poll going: no modal window yet, one of another kind, or a box not
            // shown yet.
            if (!box || !box->isVisible())
                return false;
            QTest::qWait(50);
            shootNow(*box, shot.c_str());
            // The answer must be one of the box's own buttons, as button() gives null for others.
            box->button(answer)->click();
            return true;
        });
    }

    // The next modal window: photographed (unless the action does it), then handed on.
    void onNextWindow(const char* name, std::function<void(QDialog&)> then, bool shootFirst = true)
    {
        const std::string shot = name;
        poll([this, shot, then, shootFirst] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A message box is a QDialog too; it is left to onNextBox().
            if (!dialog || !dialog->isVisible() || qobject_cast<QMessageBox*>(dialog))
                return false;
            // Deferred so that the poll finishes before the window is worked on. With the dialog
            // as context, the call is dropped if the dialog is destroyed first.
            QTimer::singleShot(0, dialog, [this, dialog, shot, then, shootFirst] {
                QTest::qWait(100);
                if (shootFirst)
                    shootNow(*dialog, shot.c_str());
                // This has to get the dialog closed, or the action that opened it never returns.
                then(*dialog);
            });
            return true;
        });
    }

    // Runs `step` from the event loop until it reports done.
    void poll(std::function<bool()> step)
    {
        // Owned by the main window, so a poll whose window never comes goes with it. Until then it
        // would take the next window of its kind, whatever name it was given.
        auto* timer = new QTimer(&m_client->mainWindow());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
            // A step may itself run the event loop for longer than the 10 ms interval; a running
            // timer would then enter the same step again.
            timer->stop();
            if (step())
                timer->deleteLater();
            else
                timer->start();
        });
        timer->start();
    }

    QString m_folder;
    QTemporaryDir m_exe;
    QTemporaryDir m_config;
    QTcpServer m_server;
    // Belongs to m_server, which deletes its sockets.
    QTcpSocket* m_peer = nullptr;
    std::string m_received;
    testing_support::RecordingShell m_shell;
    // Declared after the folders, server and shell it uses, so it is destroyed before them.
    std::unique_ptr<app::Client> m_client;
    int m_count = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Wraps the platform's own style by name, before any window is built; the application takes
    // ownership.
    QApplication::setStyle(new view::AppStyle(QApplication::style()->name()));
    QApplication::setApplicationName(QStringLiteral("Quizmint"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/art/app_icon.svg")));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    // Declared after the application, so its windows are gone before the application is. There is
    // no exec(): the tour's waits run the event loop.
    Tour tour(folder);
    return tour.run();
}
