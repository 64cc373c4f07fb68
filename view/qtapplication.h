#pragma once

#include "common/dialogs.h"
#include "view/helpviewer.h"

#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace view {

// What the logic asks of the running program.
class QtApplication final : public common::Application {
public:
    // `parent` returns the window the help viewer belongs to.
    explicit QtApplication(std::function<QWidget*()> parent = {});
    ~QtApplication() override;
    QtApplication(const QtApplication&) = delete;
    QtApplication& operator=(const QtApplication&) = delete;

    // Every event loop is told to end, a box's as well as the main one: the event being handled
    // runs to its end, any box it still opens returns at once, and then main() returns.
    void requestTerminate() override;
    // The help viewer beside the game, on the file's first page; returns at once. Asked again,
    // the one viewer comes to the front. False when the file cannot be read.
    bool showHelpContents(std::string_view helpFile) override;

    bool terminateRequested() const { return m_terminateRequested; }
    // The viewer once help has been asked for (null before, or after its window went).
    HelpViewer* helpViewer() const { return m_helpViewer; }

private:
    std::function<QWidget*()> m_parent;
    // Owned by its parent window when it has one, else by m_ownHelpViewer.
    QPointer<HelpViewer> m_helpViewer;
    std::unique_ptr<HelpViewer> m_ownHelpViewer;
    bool m_terminateRequested = false;
};

} // namespace view
