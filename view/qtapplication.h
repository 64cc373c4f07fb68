#pragma once

#include "common/dialogs.h"

#include <functional>

class QWidget;

namespace view {

// What the logic asks of the running program.
class QtApplication final : public common::Application {
public:
    // `parent` returns the window the help viewer belongs to.
    explicit QtApplication(std::function<QWidget*()> parent = {});

    // Every event loop is told to end, a box's as well as the main one: the event being handled
    // runs to its end, any box it still opens returns at once, and then main() returns.
    void requestTerminate() override;
    // The help viewer, modal, on the file's first page; false when the file cannot be read.
    bool showHelpContents(std::string_view helpFile) override;

    bool terminateRequested() const { return m_terminateRequested; }

private:
    std::function<QWidget*()> m_parent;
    bool m_terminateRequested = false;
};

} // namespace view
