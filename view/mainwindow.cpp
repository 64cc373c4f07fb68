#include "mainwindow.h"

#include "game/mainwindowlogic.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace view {

namespace {

// The four answer pictures, lit by the mouse; their hints are the answer texts.
constexpr const char* kAnswerImages[] = {"imgNeon1d", "Image6", "Image7", "Image8"};

std::optional<game::MouseButton> gameButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return game::MouseButton::Left;
    case Qt::RightButton:
        return game::MouseButton::Right;
    case Qt::MiddleButton:
        return game::MouseButton::Middle;
    default:
        return std::nullopt;
    }
}

} // namespace

MainWindow::MainWindow(game::MainWindowLogic& logic, common::Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_logic(logic), m_ui(std::make_unique<Ui::Form1>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    m_ui->N1->setSeparator(true);
    // Fixed at the client area plus whatever height the menu bar takes in this style.
    m_ui->centralwidget->setFixedSize(kClientWidth, kClientHeight);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(50);

    m_binder = std::make_unique<FormBinder>(logic.form(), *this, dialogs);
    for (const char* name : kAnswerImages)
        m_binder->hideHint(name);
    m_binder->hideHint("imgLitButton");
    for (const char* component : {"fndTCPClient1", "MainMenu1"}) {
        if (logic.form().has(component) && !findChild<QObject*>(QString::fromUtf8(component)))
            m_binder->skip(component);
    }
    m_binder->bind();

    wireHandlers();
    wireAnswerPanel();
    adjustSize();
    centerOnScreen();
}

MainWindow::~MainWindow()
{
    endCapture();
}

QWidget* MainWindow::clientArea() const
{
    return m_ui->centralwidget;
}

void MainWindow::centerOnScreen()
{
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize frame = frameGeometry().size();
        move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
}

void MainWindow::wireHandlers()
{
    FormBinder& b = *m_binder;
    game::MainWindowLogic& f = m_logic;
    // The designed names do not always match their handlers: Button4 is the Login button
    // (logIn) and Button1 the "Go!" button (changeRoom).
    b.onClick("Button4", [&f] { f.logIn(); });
    b.onClick("Button1", [&f] { f.changeRoom(f.form()["Button1"]); });
    b.onClick("Button3", [&f] { f.buyIn(); });
    b.onChange("combobox1", [&f] { f.loginRoomPicked(); });
    b.onChange("ComboBox2", [&f] { f.roomRowPicked(); });
    b.onTimer("Timer1", [&f] { f.tickLoginPrompt(); });

    b.onClick("Exit1", [&f] { f.exit(); });
    b.onClick("AddMoney1", [&f] { f.addMoney(); });
    b.onClick("WithdrawlMoney1", [&f] { f.withdrawMoney(); });
    b.onClick("AutoUpdate1", [&f] { f.checkForUpdates(); });
    b.onClick("Viewyourhistory1", [&f] { f.viewHistory(); });
    b.onClick("QuizmintHelp1", [&f] { f.showHelp(); });
    b.onClick("EmailSupport1", [&f] { f.emailSupport(); });
    b.onClick("AboutQuizmint1", [&f] { f.showAbout(); });
    b.onClick("btnWhatIs", [&f] { f.explainQuizmint(); });
    b.onClick("Button5", [&f] { f.openNewAccount(); });
    b.onClick("Button6", [&f] { f.addMoneyFromHelpBox(); });
    b.onClick("imgAddButGif", [&f] { f.addMoneyFromPicture(); });
}

void MainWindow::wireAnswerPanel()
{
    for (const char* name : kAnswerImages) {
        auto* image = findChild<Picture*>(QString::fromUtf8(name));
        common::Control& control = m_logic.form()[name];
        connect(image, &Picture::mouseMoved, this, [this, &control] {
            m_binder->run([this, &control] { m_logic.lightAnswer(control); });
        });
    }

    // The panels report moves over their bare background only: a move over one of their
    // pictures, labels or buttons belongs to that control.
    for (QWidget* panel :
         {static_cast<QWidget*>(m_ui->Panel2), static_cast<QWidget*>(m_ui->Panel4)}) {
        panel->setMouseTracking(true);
        panel->installEventFilter(this);
    }

    connect(m_ui->imgLitButton, &Picture::pressed, this, [this](Qt::MouseButton button) {
        const auto pressed = gameButton(button);
        if (!pressed)
            return;
        // Captured before the handler runs: the handler hides the picture, and the release
        // must still come back here.
        if (*pressed == game::MouseButton::Left)
            startCapture();
        m_binder->run([this, pressed] { m_logic.pressAnswer(*pressed); });
    });
    // Only the captured left button's release is the picture's; the right and the middle
    // button capture nothing, so their releases land on the control under the pointer.
}

void MainWindow::startCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    qApp->installEventFilter(this);
}

void MainWindow::endCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    qApp->removeEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_capturing) {
        // The release is taken where it first arrives, at the window: with the picture hidden
        // by its press handler, Qt would hand it to no widget at all.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            endCapture();
            m_binder->run([this] { m_logic.releaseAnswer(game::MouseButton::Left); });
            return true;
        }
        // Until then the mouse is imgLitButton's, which has no move handler.
        if (watched->isWidgetType() &&
            (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress ||
             event->type() == QEvent::MouseButtonRelease ||
             event->type() == QEvent::MouseButtonDblClick))
            return true;
    }
    if (event->type() == QEvent::MouseMove &&
        (watched == m_ui->Panel2 || watched == m_ui->Panel4)) {
        auto* panel = static_cast<QWidget*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (!panel->childAt(at))
            m_binder->run([this] { m_logic.darkenAnswer(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    bool canClose = false;
    m_binder->run([this, &canClose] { canClose = m_logic.mayClose(); });
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    QMainWindow::closeEvent(event);
    emit closed();
}

} // namespace view
