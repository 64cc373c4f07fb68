#include "view/qttimer.h"

namespace view {

QtTimer::QtTimer()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        // Taken out first: the call may start the timer again with a call of its own.
        auto due = std::move(m_due);
        m_due = nullptr;
        if (due)
            due();
    });
}

void QtTimer::start(std::chrono::milliseconds delay, std::function<void()> due)
{
    m_due = std::move(due);
    m_timer.start(delay);
}

void QtTimer::stop()
{
    m_timer.stop();
    m_due = nullptr;
}

} // namespace view
