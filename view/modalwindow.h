#pragma once

#include "view/formbinder.h"
#include "view/qtdialogs.h"
#include "view/wiring.h"

#include <QDialog>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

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
    // After setupUi: wires each row of the window's table to its logic, fixes the size, binds
    // the model and registers the window for showModal.
    template <typename Logic> void finishSetup(Logic& logic, std::span<const Wire<Logic>> table)
    {
        std::function<void()> onShow;
        for (const Wire<Logic>& row : table) {
            auto call = [&logic, method = row.method] { (logic.*method)(); };
            switch (row.event) {
            case On::Click:
                m_binder->onClick(row.control, std::move(call));
                break;
            case On::Change:
                m_binder->onChange(row.control, std::move(call));
                break;
            case On::Show:
            case On::Close:
                if (row.control != m_form.name())
                    throw std::logic_error(std::string("Only the window ") + m_form.name() +
                                           " is shown and closed, not " + row.control + ".");
                if (row.event == On::Show)
                    onShow = std::move(call);
                else
                    m_onClosing = std::move(call);
                break;
            }
        }
        finishSetup(std::move(onShow));
    }

    void showEvent(QShowEvent* event) override;

private:
    void finishSetup(std::function<void()> onShow);

    common::Form& m_form;
    QtDialogs& m_dialogs;
    std::unique_ptr<FormBinder> m_binder;
    std::function<void()> m_onClosing;
};

} // namespace view
