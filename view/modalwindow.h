#pragma once

#include "view/formbinder.h"
#include "view/qtdialogs.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace view {

// What the four secondary windows share: a fixed-size dialog, centred whenever it is shown,
// hidden (never destroyed) when it closes, mirrored from its logic's model and shown modally
// through QtDialogs.
class ModalWindow : public QDialog {
    Q_OBJECT

public:
    ModalWindow(common::Form& form, QtDialogs& dialogs, QWidget* parent);
    ~ModalWindow() override;

    FormBinder& binder() { return *m_binder; }
    // Every close ends up here: the close box, Esc, a close asked for by the model.
    void done(int result) override;

protected:
    // After setupUi: fixes the size, binds the model and registers the window for showModal.
    void finishSetup(std::function<void()> onShow);
    // The window's close handler (FormClose), run by every way of closing.
    void onClosing(std::function<void()> handler) { m_onClosing = std::move(handler); }

    void showEvent(QShowEvent* event) override;

private:
    common::Form& m_form;
    QtDialogs& m_dialogs;
    std::unique_ptr<FormBinder> m_binder;
    std::function<void()> m_onClosing;
};

} // namespace view
