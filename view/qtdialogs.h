#pragma once

#include "common/dialogs.h"
#include "common/form.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <unordered_map>

class QDialog;
class QWidget;

namespace view {

// The boxes and modal windows over Qt. Each box runs its own event loop, so connection events
// go on being handled, nested, while it is open.
class QtDialogs final : public common::Dialogs {
public:
    // `parent` returns the window the boxes belong to (the main window once it exists).
    explicit QtDialogs(std::function<QWidget*()> parent = {});

    void information(std::string_view text) override;
    bool confirm(std::string_view question) override;
    void error(std::string_view text) override;
    // Shows the window registered for `form`: marks it visible, shows it, runs its show
    // handler and, unless that asked to close it, waits in its event loop until it closes.
    void showModal(common::Form& form) override;

    // A modal window and its show handler (run at the handler boundary).
    void registerWindow(common::Form& form, QDialog& dialog, std::function<void()> onShow);
    void unregisterWindow(common::Form& form);
    // How to build the window of `form` when it is first shown: `build` must register it.
    // A window that is never shown costs nothing at start-up.
    void registerBuilder(common::Form& form, std::function<void()> build);

private:
    struct Window {
        QPointer<QDialog> dialog;
        std::function<void()> onShow;
    };

    QWidget* parentWidget() const;

    std::function<QWidget*()> m_parent;
    std::unordered_map<const common::Form*, Window> m_windows;
    std::unordered_map<const common::Form*, std::function<void()>> m_builders;
};

} // namespace view
