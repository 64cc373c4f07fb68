#pragma once

#include "common/dialogs.h"
#include "common/form.h"

#include <QMetaProperty>
#include <QObject>
#include <QPointer>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QWidget;

namespace view {

class ItemListModel;

// Mirrors one window's model into the widgets whose objectNames are the designed control
// names, and carries what the user does back into the model and on to the named handler.
//
// - Model to widgets: every property of every control at bind time (the model holds the
//   designed texts; the .ui holds geometry, which is read into the model's positions), then
//   each change as the model reports it. Applying the model raises no change handler.
// - Widgets to model: typing, picking and toggling are written into the model without being
//   echoed back, then the handler registered for that control runs.
// - List boxes: a QListWidget gets each insertion and removal as its own; a plain QListView
//   (the player lists, which can hold a whole room) shows the items through an ItemListModel.
// - Every handler call is a handler boundary (common::runHandler): an error that escapes it
//   is shown in the standard error box.
class FormBinder final : public QObject, public common::FormObserver {
public:
    using Handler = std::function<void()>;

    FormBinder(common::Form& form, QWidget& root, common::Dialogs& dialogs);
    ~FormBinder() override;
    FormBinder(const FormBinder&) = delete;
    FormBinder& operator=(const FormBinder&) = delete;

    // Before bind(): a model control the view draws no widget for (a connection component).
    void skip(std::string name);
    // Before bind(): a control whose hint is data, never shown as a tooltip.
    void hideHint(std::string name);

    // Finds every control's widget, pushes the model into the widgets and starts mirroring.
    // A model control without a widget of its name is a defect of the window: bind() throws
    // std::logic_error naming them all, in every build; see missing().
    void bind();
    // Designed names of model controls that have no widget (empty once bound correctly).
    const std::vector<std::string>& missing() const { return m_missing; }

    // Handlers by designed control name. onClick: buttons, menu items, pictures, labels.
    // onChange: edits (typed), combo boxes (picked or typed), radio buttons (toggled by the
    // user), page controls. onTimer: the QTimer named like the timer control.
    // A name that matches no control of the model (or a skipped one) throws std::logic_error.
    void onClick(std::string_view name, Handler handler);
    void onChange(std::string_view name, Handler handler);
    void onTimer(std::string_view name, Handler handler);
    // What a close request of the model does; the default closes the root widget.
    void onCloseRequest(Handler handler) { m_closeRequest = std::move(handler); }
    // What the model's hiding of the window itself does (the default: nothing).
    void onHideRequest(Handler handler) { m_hideRequest = std::move(handler); }

    // Runs a handler at a handler boundary: for events the window wires itself.
    void run(const Handler& handler);

    common::Form& form() { return m_form; }
    // The widget (or action, menu, timer) bound to a control.
    QObject* object(std::string_view name) const;
    // How often a control's caption or text has been pushed into its widget since bind():
    // lets benchmarks and tests show that unchanged texts are not redrawn.
    int textPushes(std::string_view name) const;

    // FormObserver.
    void propertyChanged(common::Control& control, common::Property property) override;
    void itemInserted(common::Control& control, int index) override;
    void itemRemoved(common::Control& control, int index) override;
    void itemsReset(common::Control& control) override;
    void focusRequested(common::Control& control) override;
    void closeRequested(common::Form& form) override;

protected:
    // Clicks on labels, which have no click signal of their own, and the keys that press them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind {
        Window,
        Label,
        Picture,
        Button,
        LineEdit,
        PlainTextEdit,
        ListWidget,
        ListView,
        ComboBox,
        GroupBox,
        TabWidget,
        TabPage,
        Action,
        Menu,
        Timer,
        Widget
    };
    struct Entry {
        common::Control* control = nullptr;
        QPointer<QObject> object;
        Kind kind = Kind::Widget;
        bool showHint = true;
        // Where its caption, its typed value and its checked state live (invalid: nowhere).
        QMetaProperty caption;
        QMetaProperty value;
        QMetaProperty checked;
        // What is shown, hidden, enabled and disabled: the object, or a menu's action.
        QPointer<QObject> state;
        // A plain list view and a combo box show the control's items through this model.
        ItemListModel* model = nullptr;
        int textPushes = 0;
    };

    // The properties describe() reads, of one class.
    struct ClassProperties {
        QMetaProperty user;
        QMetaProperty windowTitle;
        QMetaProperty title;
        QMetaProperty text;
        QMetaProperty checked;
    };
    const ClassProperties& classProperties(const QMetaObject& meta);

    Entry* entry(const common::Control& control);
    void expectControl(std::string_view name) const;
    void classify(Entry& entry);
    void describe(Entry& entry);
    void connectInput(Entry& entry);
    void applyAll(Entry& entry);
    void apply(Entry& entry, common::Property property);
    void applyText(Entry& entry);
    void applyItems(Entry& entry);
    void applyItemIndex(Entry& entry);
    void userChanged(const std::string& name);
    // Writes into the model what the user did to `control`, without echo.
    template <typename Write> void fromUser(common::Control& control, Write&& write);

    common::Form& m_form;
    QWidget& m_root;
    common::Dialogs& m_dialogs;
    std::set<std::string, std::less<>> m_skipped;
    std::set<std::string, std::less<>> m_hiddenHints;
    std::unordered_map<const common::Control*, Entry> m_entries;
    std::unordered_map<const QMetaObject*, ClassProperties> m_classProperties;
    std::unordered_map<std::string, Handler> m_clickHandlers;
    std::unordered_map<std::string, Handler> m_changeHandlers;
    std::vector<std::string> m_missing;
    Handler m_closeRequest;
    Handler m_hideRequest;
    bool m_bound = false;
    // The control whose model value is being written from its widget (not echoed back).
    const common::Control* m_fromUser = nullptr;
    // Depth of model-to-widget applying: widget signals raised meanwhile are not the user's.
    int m_applying = 0;
};

} // namespace view
