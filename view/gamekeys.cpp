#include "gamekeys.h"

#include "game/mainwindowlogic.h"
#include "mainwindow.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>

namespace view {

GameKeys::GameKeys(MainWindow& window) : QObject(&window), m_window(window)
{
    for (const char* field : {"txtUserName", "txtPassword"}) {
        if (auto* edit = window.findChild<QLineEdit*>(QString::fromUtf8(field)))
            connect(edit, &QLineEdit::returnPressed, this, [this] { press("Button4"); });
    }
    for (int choice = 0; choice < 4; ++choice) {
        for (const int key : {Qt::Key_A + choice, Qt::Key_1 + choice}) {
            // The window's own keys: none while a box or another window is in front.
            auto* shortcut = new QShortcut(QKeySequence(key), &window);
            shortcut->setContext(Qt::WindowShortcut);
            shortcut->setAutoRepeat(false);
            connect(shortcut, &QShortcut::activated, this, [this, choice] { answer(choice); });
        }
    }
    auto* buyIn = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), &window);
    buyIn->setContext(Qt::WindowShortcut);
    buyIn->setAutoRepeat(false);
    connect(buyIn, &QShortcut::activated, this, [this] { press("Button3"); });
}

void GameKeys::press(const char* name)
{
    // Only a button the player could click: shown (its panel in front) and enabled.
    auto* button = m_window.findChild<QAbstractButton*>(QString::fromUtf8(name));
    if (button && button->isVisible() && button->isEnabled())
        button->click();
}

void GameKeys::answer(int choice)
{
    m_window.binder().run([this, choice] { m_window.logic().round().answerByKey(choice); });
}

} // namespace view
