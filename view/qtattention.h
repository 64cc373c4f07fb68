#pragma once

#include "game/attention.h"

#include <QObject>

class QWidget;

namespace view {

// The desktop's side of the window's calls for attention. The request is Qt's own
// (QApplication::alert: the urgency hint and _NET_WM_STATE_DEMANDS_ATTENTION under X11, a
// flashing task-bar button on Windows), lasting until the player comes back. The notification
// goes to org.freedesktop.Notifications on the session bus, without waiting for its answer:
// no bus, no such service or a service that never answers costs the game nothing.
class QtAttention final : public QObject, public game::AttentionPort {
    Q_OBJECT

public:
    explicit QtAttention(QWidget& window);

    bool windowActive() const override;
    void requestAttention() override;
    void notify(std::string_view summary) override;

private:
    QWidget& m_window;
    // The desktop's id of the last notification: the next one takes its place, so that a
    // player away for several turns finds the latest, not a pile.
    uint m_lastNotification = 0;
};

} // namespace view
