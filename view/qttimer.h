#pragma once

#include "common/timer.h"

#include <QTimer>

namespace view {

// The logic's timer on a single-shot QTimer of the GUI thread.
class QtTimer final : public common::Timer {
public:
    QtTimer();
    void start(std::chrono::milliseconds delay, std::function<void()> due) override;
    void stop() override;
    bool waiting() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_due;
};

} // namespace view
