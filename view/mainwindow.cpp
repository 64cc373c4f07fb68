#include "mainwindow.h"

#include "game/mainwindowlogic.h"
#include "gamekeys.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace view {

namespace {

using Logic = game::MainWindowLogic;
using game::MouseButton;

// What the user did to a control, as a row of the wiring table takes it.
enum class Event { Click, Change, Timer, MouseMove, MouseDown, MouseUp, CloseQuery };

struct Input {
    // The control the event happened on.
    const common::Control* sender = nullptr;
    MouseButton button = MouseButton::Left;
    // CloseQuery: whether the window may close.
    bool* canClose = nullptr;
};

using Call = void (*)(Logic& logic, const Input& input);

struct Wiring {
    const char* control;
    Event event;
    Call call;
};

// The part of the logic a method belongs to.
template <typename Part> Part& partOf(Logic& logic);
template <> game::LoginPanel& partOf(Logic& logic)
{
    return logic.loginPanel();
}
template <> game::LoginPrompt& partOf(Logic& logic)
{
    return logic.loginPrompt();
}
template <> game::Rooms& partOf(Logic& logic)
{
    return logic.rooms();
}
template <> game::Round& partOf(Logic& logic)
{
    return logic.round();
}
template <> game::MenuCommands& partOf(Logic& logic)
{
    return logic.menus();
}

template <typename Method> struct MethodOf;
template <typename Part, typename Result, typename... Args>
struct MethodOf<Result (Part::*)(Args...)> {
    using PartType = Part;
    using ResultType = Result;
    static constexpr std::size_t arity = sizeof...(Args);
};

// Calls a logic method with what the event carries: the sender for a picture's move, the
// button for a press or a release, the answer for a close query.
template <auto Method> void run(Logic& logic, const Input& input)
{
    using M = MethodOf<decltype(Method)>;
    auto& part = partOf<typename M::PartType>(logic);
    if constexpr (std::is_same_v<typename M::ResultType, bool>) {
        *input.canClose = (part.*Method)();
    } else if constexpr (M::arity == 0) {
        (part.*Method)();
    } else if constexpr (std::is_invocable_v<decltype(Method), typename M::PartType&,
                                             const common::Control&>) {
        (part.*Method)(*input.sender);
    } else {
        (part.*Method)(input.button);
    }
}

// Calls a logic method with a fixed argument.
template <auto Method, auto Argument> void runWith(Logic& logic, const Input&)
{
    (partOf<typename MethodOf<decltype(Method)>::PartType>(logic).*Method)(Argument);
}

using game::LoginPanel;
using game::LoginPrompt;
using game::MenuCommands;
using game::Rooms;
using game::Round;

// Each designed control and event, and the logic that answers it; the comment names the
// designed handler. Controls that share a handler in the design say so on their later rows.
// clang-format off
constexpr Wiring kWiring[] = {
    // Login panel and its help box.
    {"Button4",          Event::Click,      run<&LoginPanel::logIn>},            // Button1Click
    {"combobox1",        Event::Change,     run<&Rooms::loginRoomPicked>},       // combobox1Change
    {"btnWhatIs",        Event::Click,      run<&MenuCommands::showHelp>},       // btnWhatIsClick
    {"Button5",          Event::Click,      run<&MenuCommands::openNewAccount>}, // Button5Click
    {"Button6",          Event::Click,      run<&MenuCommands::addMoney>},       // Button6Click
    {"Timer1",           Event::Timer,      run<&LoginPrompt::tick>},            // Timer1Timer

    // Left column and the room row.
    {"imgAddButGif",     Event::Click,      run<&MenuCommands::addMoney>},       // imgAddButGifClick
    {"ComboBox2",        Event::Change,     run<&Rooms::roomRowPicked>},         // ComboBox2Change
    {"Button1",          Event::Click,
     runWith<&Rooms::changeRoom, game::RoomPicker::RoomRow>},                    // button2click

    // Question panel.
    {"Button3",          Event::Click,      run<&Round::buyIn>},                 // Button3Click
    {"imgNeon1d",        Event::MouseMove,  run<&Round::lightAnswer>},           // Image2MouseMove
    {"Image6",           Event::MouseMove,  run<&Round::lightAnswer>},           // as imgNeon1d
    {"Image7",           Event::MouseMove,  run<&Round::lightAnswer>},           // as imgNeon1d
    {"Image8",           Event::MouseMove,  run<&Round::lightAnswer>},           // as imgNeon1d
    {"Panel2",           Event::MouseMove,  run<&Round::darkenAnswer>},          // Panel2MouseMove
    {"Panel4",           Event::MouseMove,  run<&Round::darkenAnswer>},          // as Panel2
    {"imgLitButton",     Event::MouseDown,  run<&Round::pressAnswer>},           // imgLitButtonMouseDown
    {"imgLitButton",     Event::MouseUp,    run<&Round::releaseAnswer>},         // imgLitButtonMouseUp

    // Menu bar.
    {"Exit1",            Event::Click,      run<&MenuCommands::exit>},           // Exit1Click
    {"AddMoney1",        Event::Click,      run<&MenuCommands::addMoney>},       // AddMoney1Click
    {"WithdrawlMoney1",  Event::Click,      run<&MenuCommands::withdrawMoney>},  // WithdrawlMoney1Click
    {"AutoUpdate1",      Event::Click,      run<&MenuCommands::checkForUpdates>},// AutoUpdate1Click
    {"Viewyourhistory1", Event::Click,      run<&MenuCommands::viewHistory>},    // Viewyourhistory1Click
    {"Export1",          Event::Click,      run<&MenuCommands::exportHistory>},  // Export1Click
    {"QuizmintHelp1",    Event::Click,      run<&MenuCommands::showHelp>},       // QuizmintHelp1Click
    {"EmailSupport1",    Event::Click,      run<&MenuCommands::emailSupport>},   // EmailSupport1Click
    {"AboutQuizmint1",   Event::Click,      run<&MenuCommands::showAbout>},      // AboutQuizmint1Click

    // The window itself.
    {"Form1",            Event::CloseQuery, run<&MenuCommands::mayClose>},       // FormCloseQuery

    // Wired in the logic itself, so that they also run without a window; listed to be found.
    // Form1 created:                 MainWindowLogic's constructor        // FormCreate
    // fndTCPClient1 connected:       ServerSession::sendLogin             // fndTCPClient1Connected
    // fndTCPClient1 connect failed:  ServerSession::reportServerUnavailable // fndTCPClient1ConnectFailed
    // fndTCPClient1 data available:  ServerSession::receiveAvailable      // fndTCPClient1DataAvailable
    // fndTCPClient1 closed:          ServerSession::connectionClosed      // fndTCPClient1Close
};
// clang-format on

const Wiring& wiring(std::string_view control, Event event)
{
    for (const Wiring& w : kWiring)
        if (w.control == control && w.event == event)
            return w;
    throw std::logic_error("The main window wires no " + std::string(control) + " event.");
}

std::optional<MouseButton> gameButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return MouseButton::Left;
    case Qt::RightButton:
        return MouseButton::Right;
    case Qt::MiddleButton:
        return MouseButton::Middle;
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
    // The answer pictures carry their answer texts as hints.
    for (const char* name : {"imgNeon1d", "Image6", "Image7", "Image8", "imgLitButton"})
        m_binder->hideHint(name);
    for (const char* component : {"fndTCPClient1", "MainMenu1"}) {
        if (logic.form().has(component) && !findChild<QObject*>(QString::fromUtf8(component)))
            m_binder->skip(component);
    }
    m_binder->bind();

    wireHandlers();
    m_keys = new GameKeys(*this);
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
    for (const Wiring& w : kWiring) {
        const auto call = w.call;
        const std::string name = w.control;
        switch (w.event) {
        case Event::Click:
            m_binder->onClick(name, [this, call] { call(m_logic, {}); });
            break;
        case Event::Change:
            m_binder->onChange(name, [this, call] { call(m_logic, {}); });
            break;
        case Event::Timer:
            m_binder->onTimer(name, [this, call] { call(m_logic, {}); });
            break;
        case Event::MouseMove:
            wireMouseMove(name,
                          [this, call](const common::Control* sender) { call(m_logic, {sender}); });
            break;
        case Event::MouseDown:
        case Event::MouseUp:
        case Event::CloseQuery:
            break; // taken where the window handles those events itself
        }
    }
    wireAnswerPress();
}

void MainWindow::wireMouseMove(const std::string& name,
                               const std::function<void(const common::Control*)>& call)
{
    const QString objectName = QString::fromStdString(name);
    if (auto* picture = findChild<Picture*>(objectName)) {
        const common::Control* control = &m_logic.form()[name];
        connect(picture, &Picture::mouseMoved, this,
                [this, call, control] { m_binder->run([call, control] { call(control); }); });
        return;
    }
    // A panel reports moves over its bare background only: a move over one of its pictures,
    // labels or buttons belongs to that control.
    auto* panel = findChild<QWidget*>(objectName);
    if (!panel)
        throw std::logic_error("The main window has no widget " + name + ".");
    panel->setMouseTracking(true);
    panel->installEventFilter(this);
    m_panelMoves.emplace(panel, [call] { call(nullptr); });
}

void MainWindow::wireAnswerPress()
{
    const auto press = wiring("imgLitButton", Event::MouseDown).call;
    connect(m_ui->imgLitButton, &Picture::pressed, this, [this, press](Qt::MouseButton button) {
        const auto pressed = gameButton(button);
        if (!pressed)
            return;
        // Captured before the handler runs: the handler hides the picture, and the release
        // must still come back here.
        if (*pressed == MouseButton::Left)
            startCapture();
        m_binder->run([this, press, pressed] { press(m_logic, {nullptr, *pressed}); });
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
            const auto release = wiring("imgLitButton", Event::MouseUp).call;
            m_binder->run([this, release] { release(m_logic, {nullptr, MouseButton::Left}); });
            return true;
        }
        // Until then the mouse is imgLitButton's, which has no move handler.
        if (watched->isWidgetType() &&
            (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress ||
             event->type() == QEvent::MouseButtonRelease ||
             event->type() == QEvent::MouseButtonDblClick))
            return true;
    }
    if (event->type() == QEvent::MouseMove) {
        if (const auto move = m_panelMoves.find(watched); move != m_panelMoves.end()) {
            auto* panel = static_cast<QWidget*>(watched);
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (!panel->childAt(at)) {
                m_binder->run(move->second);
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    bool canClose = false;
    const auto query = wiring("Form1", Event::CloseQuery).call;
    m_binder->run([this, query, &canClose] { query(m_logic, {nullptr, {}, &canClose}); });
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    QMainWindow::closeEvent(event);
    emit closed();
}

} // namespace view
