#pragma once

#include "view/formbinder.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class QTimer;

namespace Ui {
class Form1;
}

namespace game {
class MainWindowLogic;
}

namespace view {

class GameKeys;

// The main window, "Welcome to Quizmint!": the designed mainwindow.ui mirrored from MainWindowLogic's
// model, with every widget event handed to the logic through the wiring table in mainwindow.cpp.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    // The client area is 786 by 508 below the menu bar; the window cannot be resized.
    static constexpr int kClientWidth = 786;
    static constexpr int kClientHeight = 508;

    MainWindow(game::MainWindowLogic& logic, common::Dialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    FormBinder& binder() { return *m_binder; }
    game::MainWindowLogic& logic() { return m_logic; }
    // The area below the menu bar.
    QWidget* clientArea() const;
    void centerOnScreen();

signals:
    // The window has closed (its close question allowed it): the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The answer panels' bare background, and the left button's capture by imgLitButton.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Every row of the wiring table, each to its widget's signal or to the window's own events.
    void wireHandlers();
    void wireMouseMove(const std::string& name,
                       const std::function<void(const common::Control*)>& call);
    void wireAnswerPress();
    void startCapture();
    void endCapture();

    game::MainWindowLogic& m_logic;
    std::unique_ptr<Ui::Form1> m_ui;
    QTimer* m_timer1 = nullptr;
    std::unique_ptr<FormBinder> m_binder;
    // The keyboard's way through the game (answers, Buy-In, Login).
    GameKeys* m_keys = nullptr;
    // A left press on imgLitButton holds the mouse until its release, wherever that is.
    bool m_capturing = false;
    // The panels whose bare background darkens the lit answer.
    std::unordered_map<QObject*, FormBinder::Handler> m_panelMoves;
};

} // namespace view
