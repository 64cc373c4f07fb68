#include "formbinder.h"

#include "common/handlerguard.h"
#include "itemlistmodel.h"
#include "linklabel.h"
#include "picture.h"
#include "text.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

namespace view {

namespace {

// What findChild<QObject*>(name) finds under `parent`, for every name there: the first of its
// children of that name, else the first found in each child's tree in turn.
void addByName(const QObject& parent, QHash<QString, QObject*>& named)
{
    const QObjectList& children = parent.children();
    for (QObject* child : children) {
        const QString name = child->objectName();
        if (!name.isEmpty() && !named.contains(name))
            named.insert(name, child);
    }
    for (QObject* child : children)
        addByName(*child, named);
}

QHash<QString, QObject*> objectsByName(const QObject& root)
{
    QHash<QString, QObject*> named;
    addByName(root, named);
    return named;
}

enum class Flag { Visible, Enabled };

// `object`'s "visible" or "enabled" set to `on`: straight through a widget's or an action's
// setter, which is what the property writes, without looking the property up by its name.
void setFlag(QObject& object, Flag flag, bool on)
{
    const bool visible = flag == Flag::Visible;
    if (auto* widget = qobject_cast<QWidget*>(&object))
        visible ? widget->setVisible(on) : widget->setEnabled(on);
    else if (auto* action = qobject_cast<QAction*>(&object))
        visible ? action->setVisible(on) : action->setEnabled(on);
    else
        object.setProperty(visible ? "visible" : "enabled", on);
}

QStringList itemTexts(const common::ItemList& items)
{
    QStringList texts;
    texts.reserve(items.count());
    for (int i = 0; i < items.count(); ++i)
        texts.push_back(fromBytes(items.at(i)));
    return texts;
}

// A window title as Qt shows it: "[*]" is Qt's placeholder for the modified mark and vanishes
// unless doubled, so a title that carries it (a room or player name) keeps it as sent.
QString windowTitleText(std::string_view bytes)
{
    QString title = fromBytes(bytes);
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return title;
}

// A tooltip as Qt shows it: a text that looks like markup would be drawn as rich text, so it
// is escaped and shown as written. Other texts stay as they are, wrapped as Qt wraps plain text.
QString toolTipText(std::string_view bytes)
{
    const QString text = fromBytes(bytes);
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

// An editable combo box's text, set only when it differs: every setting lays the field out
// anew and tells the completer and assistive technology, even of the text it already shows.
void setEditText(QComboBox& combo, const QString& text)
{
    if (combo.currentText() != text)
        combo.setEditText(text);
}

// A memo's whole text replaced, as QPlainTextEdit::setPlainText leaves it (the caret at the
// start, nothing to undo, the view at the top), laid out once (setPlainText lays it out to
// select it and again to give it the caret's character format) and shaped once: the old text
// is replaced in place, so the first block stays, and its layout keeps the glyphs it shaped
// for the caret and the paint, where a new block's layout drops them once laid out. It keeps
// them no longer: the paint that follows drops them, as it does a new block's.
void setMemoText(QPlainTextEdit& memo, const QString& text)
{
    QTextDocument* document = memo.document();
    document->firstBlock().layout()->setCacheEnabled(true);
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    // Selected from the start to the last position directly: select(Document) walks the
    // frames to find the end.
    QTextCursor all(document);
    all.setPosition(document->characterCount() - 1, QTextCursor::KeepAnchor);
    all.insertText(text);
    document->setUndoRedoEnabled(undo);
    memo.setTextCursor(QTextCursor(document));
    document->firstBlock().layout()->setCacheEnabled(false);
}

// Counts nested applying, so that widget signals raised by the program are told apart from
// the user's.
class Applying final {
public:
    explicit Applying(int& depth) : m_depth(depth) { ++m_depth; }
    ~Applying() { --m_depth; }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;

private:
    int& m_depth;
};

} // namespace

FormBinder::FormBinder(common::Form& form, QWidget& root, common::Dialogs& dialogs)
    : m_form(form), m_root(root), m_dialogs(dialogs)
{
}

FormBinder::~FormBinder()
{
    if (m_form.observer() == this)
        m_form.setObserver(nullptr);
}

void FormBinder::skip(std::string name)
{
    m_skipped.insert(std::move(name));
}

void FormBinder::hideHint(std::string name)
{
    m_hiddenHints.insert(std::move(name));
}

void FormBinder::bind()
{
    if (m_bound)
        throw std::logic_error("FormBinder::bind called twice for " + m_form.name());
    m_bound = true;

    Entry& self = m_entries[&m_form.self()];
    self.control = &m_form.self();
    self.object = &m_root;
    self.kind = Kind::Window;
    describe(self);

    // Every object's name once, rather than a search of the whole tree for each control.
    const QHash<QString, QObject*> named = objectsByName(m_root);
    for (const std::string& name : m_form.controlNames()) {
        if (m_skipped.count(name))
            continue;
        common::Control& control = m_form[name];
        QObject* object = named.value(QString::fromStdString(name));
        if (!object) {
            m_missing.push_back(name);
            continue;
        }
        Entry& entry = m_entries[&control];
        entry.control = &control;
        entry.object = object;
        entry.showHint = !m_hiddenHints.count(name);
        classify(entry);
        // The .ui holds the geometry. A model that names no place of its own (0, 0) learns the
        // designed one before it observes; a place the model names is pushed like the rest.
        if (auto* widget = qobject_cast<QWidget*>(object);
            widget && entry.kind != Kind::TabPage && entry.kind != Kind::Menu &&
            control.left() == 0 && control.top() == 0)
            control.setPosition(widget->x(), widget->y());
    }

    if (!m_missing.empty()) {
        std::string names;
        for (const auto& name : m_missing)
            names += (names.empty() ? "" : ", ") + name;
        throw std::logic_error("Window " + m_form.name() + " has no widget for " + names);
    }

    m_form.setObserver(this);
    for (auto& [control, entry] : m_entries) {
        applyAll(entry);
        connectInput(entry);
    }
}

QObject* FormBinder::object(std::string_view name) const
{
    if (name == m_form.name())
        return &m_root;
    if (!m_form.has(name))
        return nullptr;
    const auto it = m_entries.find(&m_form[name]);
    return it == m_entries.end() ? nullptr : it->second.object.data();
}

int FormBinder::textPushes(std::string_view name) const
{
    const common::Control* control =
        name == m_form.name() ? &m_form.self() : (m_form.has(name) ? &m_form[name] : nullptr);
    if (!control)
        return 0;
    const auto it = m_entries.find(control);
    return it == m_entries.end() ? 0 : it->second.textPushes;
}

void FormBinder::expectControl(std::string_view name) const
{
    // A handler under a name that no widget carries would never run: a misspelt wiring.
    if (!m_form.has(name) || m_skipped.count(name))
        throw std::logic_error("Window " + m_form.name() + " has no control " +
                               std::string(name) + " for a handler");
}

void FormBinder::onClick(std::string_view name, Handler handler)
{
    expectControl(name);
    m_clickHandlers[std::string(name)] = std::move(handler);
    // A label that answers a click is a link to assistive technology too (also when bound
    // before its handler came).
    if (Entry* e = entry(m_form[name]); e && e->kind == Kind::Label)
        showAsLink(*static_cast<QLabel*>(e->object.data()));
}

void FormBinder::onChange(std::string_view name, Handler handler)
{
    expectControl(name);
    m_changeHandlers[std::string(name)] = std::move(handler);
}

void FormBinder::onTimer(std::string_view name, Handler handler)
{
    expectControl(name);
    m_clickHandlers[std::string(name)] = std::move(handler);
}

void FormBinder::run(const Handler& handler)
{
    if (handler)
        common::runHandler(m_dialogs, handler);
}

FormBinder::Entry* FormBinder::entry(const common::Control& control)
{
    const auto it = m_entries.find(&control);
    if (it == m_entries.end() || !it->second.object)
        return nullptr;
    return &it->second;
}

void FormBinder::classify(Entry& entry)
{
    QObject* object = entry.object;
    if (qobject_cast<QTimer*>(object))
        entry.kind = Kind::Timer;
    else if (qobject_cast<QAction*>(object))
        entry.kind = Kind::Action;
    else if (qobject_cast<QMenu*>(object))
        entry.kind = Kind::Menu;
    else if (qobject_cast<Picture*>(object))
        entry.kind = Kind::Picture;
    else if (qobject_cast<QLabel*>(object))
        entry.kind = Kind::Label;
    else if (qobject_cast<QAbstractButton*>(object))
        entry.kind = Kind::Button;
    else if (qobject_cast<QLineEdit*>(object))
        entry.kind = Kind::LineEdit;
    else if (qobject_cast<QPlainTextEdit*>(object))
        entry.kind = Kind::PlainTextEdit;
    else if (qobject_cast<QListWidget*>(object))
        entry.kind = Kind::ListWidget;
    else if (qobject_cast<QListView*>(object))
        entry.kind = Kind::ListView;
    else if (qobject_cast<QComboBox*>(object))
        entry.kind = Kind::ComboBox;
    else if (qobject_cast<QGroupBox*>(object))
        entry.kind = Kind::GroupBox;
    else if (qobject_cast<QTabWidget*>(object))
        entry.kind = Kind::TabWidget;
    else if (auto* widget = qobject_cast<QWidget*>(object);
             widget && qobject_cast<QStackedWidget*>(widget->parent()) &&
             qobject_cast<QTabWidget*>(widget->parent()->parent()))
        entry.kind = Kind::TabPage;
    else
        entry.kind = Kind::Widget;

    describe(entry);

    if (entry.kind == Kind::Label) {
        // A label's text may come from the server or a file (a name, a balance, a log field):
        // shown as sent, never read as markup.
        static_cast<QLabel*>(object)->setTextFormat(Qt::PlainText);
    }
    if (entry.kind == Kind::Action) {
        // A menu item captioned "-" is a separator line. A separator keeps no text: some styles
        // draw a separator's text as a section title, which would show a stray "-".
        auto* action = static_cast<QAction*>(object);
        if (action->isSeparator() || entry.control->caption() == "-") {
            action->setSeparator(true);
            action->setText(QString());
            entry.caption = QMetaProperty();
        }
    }
    if (entry.kind == Kind::ListView) {
        auto* view = static_cast<QListView*>(object);
        entry.model = new ItemListModel(*entry.control, view);
        view->setModel(entry.model);
    }
    if (entry.kind == Kind::ComboBox) {
        // Typing must never add an entry to the designed list.
        auto* combo = static_cast<QComboBox*>(object);
        if (combo->isEditable())
            combo->setInsertPolicy(QComboBox::NoInsert);
        // The entries are read from the control's items, as a list view's are: a list of a
        // long history is filled with one reset rather than an item object per entry. Every
        // entry is one line of the same font, so the drop-down never measures them all.
        entry.model = new ItemListModel(*entry.control, combo);
        combo->setModel(entry.model);
        if (auto* popup = qobject_cast<QListView*>(combo->view()))
            popup->setUniformItemSizes(true);
    }
}

void FormBinder::describe(Entry& entry)
{
    QObject* object = entry.object;
    // Qt's own description of the object: its caption is its title or text (the window's title
    // for the window), its value the widget's USER property, its checked state that of the
    // user property or, for an action, its own.
    const ClassProperties& properties = classProperties(*object->metaObject());
    entry.state = object;
    if (entry.kind == Kind::Menu)
        entry.state = static_cast<QMenu*>(object)->menuAction();
    else if (entry.kind == Kind::Timer)
        entry.state = nullptr;
    const QMetaProperty& user = properties.user;
    if (entry.kind == Kind::Window) {
        entry.caption = properties.windowTitle;
    } else if (entry.kind != Kind::Picture && entry.kind != Kind::TabPage) {
        entry.caption = properties.title;
        if (!entry.caption.isValid() && properties.text.isValid() &&
            (!user.isValid() || std::string_view(user.name()) != "text"))
            entry.caption = properties.text;
    }
    // A combo box takes a typed value only when it is editable.
    if (user.isValid() && user.typeId() == QMetaType::QString &&
        !(entry.kind == Kind::ComboBox && !static_cast<QComboBox*>(object)->isEditable()))
        entry.value = user;
    if (user.isValid() && user.typeId() == QMetaType::Bool)
        entry.checked = user;
    else if (entry.kind == Kind::Action)
        entry.checked = properties.checked;
}

const FormBinder::ClassProperties& FormBinder::classProperties(const QMetaObject& meta)
{
    // Looked up by name and flag through the whole class chain: once per class, not once per
    // widget of the window.
    auto [it, added] = m_classProperties.try_emplace(&meta);
    if (added) {
        const auto named = [&meta](const char* name) {
            const int index = meta.indexOfProperty(name);
            return index < 0 ? QMetaProperty() : meta.property(index);
        };
        it->second = {meta.userProperty(), named("windowTitle"), named("title"), named("text"),
                      named("checked")};
    }
    return it->second;
}

void FormBinder::applyAll(Entry& entry)
{
    using P = common::Property;
    if (entry.kind == Kind::ListWidget || entry.kind == Kind::ListView ||
        entry.kind == Kind::ComboBox || entry.kind == Kind::TabWidget) {
        if (entry.kind != Kind::TabWidget)
            applyItems(entry);
        else
            applyItemIndex(entry);
    }
    for (P property : {P::Caption, P::Text, P::Hint, P::Enabled, P::Checked, P::Position}) {
        // The window's own enabled state and the timers' are not the designed look.
        if (property == P::Enabled && entry.kind == Kind::Window)
            continue;
        apply(entry, property);
    }
    if (entry.kind != Kind::Window)
        apply(entry, P::Visible);
    // Pushing the texts at bind time is not a redraw the benchmarks should count.
    entry.textPushes = 0;
}

void FormBinder::propertyChanged(common::Control& control, common::Property property)
{
    if (&control == m_fromUser)
        return;
    if (Entry* e = entry(control))
        apply(*e, property);
}

void FormBinder::apply(Entry& entry, common::Property property)
{
    using P = common::Property;
    const Applying applying(m_applying);
    common::Control& control = *entry.control;
    QObject* object = entry.object;
    auto* widget = qobject_cast<QWidget*>(object);

    switch (property) {
    case P::Caption:
    case P::Text:
        applyText(entry);
        break;
    case P::Visible:
        if (entry.kind == Kind::Window) {
            if (!control.visible() && m_hideRequest)
                m_hideRequest();
        } else if (entry.kind != Kind::TabPage && entry.state) {
            setFlag(*entry.state, Flag::Visible, control.visible());
        }
        break;
    case P::Enabled:
        if (entry.kind == Kind::Timer) {
            auto* timer = static_cast<QTimer*>(object);
            if (control.enabled() && !timer->isActive())
                timer->start();
            else if (!control.enabled())
                timer->stop();
        } else if (entry.state) {
            setFlag(*entry.state, Flag::Enabled, control.enabled());
        }
        break;
    case P::Checked:
        if (entry.checked.isValid() && entry.checked.read(object).toBool() != control.checked()) {
            // The control's own signals are blocked; an exclusive sibling that Qt unchecks
            // reports it, and its model follows without running a handler.
            const QSignalBlocker blocker(object);
            entry.checked.write(object, control.checked());
        }
        break;
    case P::Hint:
        if (entry.kind != Kind::Window && entry.kind != Kind::Timer)
            object->setProperty("toolTip",
                                entry.showHint ? toolTipText(control.hint()) : QString());
        break;
    case P::Position:
        if (widget && entry.kind != Kind::Window && entry.kind != Kind::TabPage &&
            entry.kind != Kind::Menu)
            widget->move(control.left(), control.top());
        break;
    case P::ItemIndex:
        applyItemIndex(entry);
        break;
    case P::Tag:
        break;
    }
}

void FormBinder::applyText(Entry& entry)
{
    common::Control& control = *entry.control;
    QObject* object = entry.object;
    if (entry.kind == Kind::TabPage) {
        auto* page = static_cast<QWidget*>(object);
        auto* tabs = static_cast<QTabWidget*>(page->parent()->parent());
        const QString text = fromBytes(control.caption());
        if (const int index = tabs->indexOf(page); tabs->tabText(index) != text) {
            tabs->setTabText(index, text);
            ++entry.textPushes;
        }
    } else if (entry.caption.isValid()) {
        const QString text = entry.kind == Kind::Window ? windowTitleText(control.caption())
                                                         : fromBytes(control.caption());
        if (entry.caption.read(object).toString() != text) {
            entry.caption.write(object, text);
            ++entry.textPushes;
        }
    } else if (entry.value.isValid() && entry.value.typeId() == QMetaType::QString) {
        // The widget's own value: what the user types, written without raising its signals.
        const bool multiLine = qobject_cast<QPlainTextEdit*>(object) != nullptr;
        const QString text =
            multiLine ? memoFromBytes(control.text()) : fromBytes(control.text());
        if (entry.value.read(object).toString() != text) {
            const QSignalBlocker blocker(object);
            if (multiLine)
                setMemoText(*static_cast<QPlainTextEdit*>(object), text);
            else
                entry.value.write(object, text);
            ++entry.textPushes;
        }
    }
}

void FormBinder::applyItems(Entry& entry)
{
    const Applying applying(m_applying);
    common::Control& control = *entry.control;
    if (entry.kind == Kind::ListWidget) {
        auto* list = static_cast<QListWidget*>(entry.object.data());
        const QSignalBlocker blocker(list);
        list->clear();
        list->addItems(itemTexts(control.items()));
    } else if (entry.kind == Kind::ListView) {
        entry.model->reset();
    } else if (entry.kind == Kind::ComboBox) {
        auto* combo = static_cast<QComboBox*>(entry.object.data());
        const QSignalBlocker blocker(combo);
        // A reset empties an editable field and then lays out the first entry in it; filling
        // an empty list (every showing of the records window) needs only the second.
        if (entry.model->empty())
            entry.model->filled();
        else
            entry.model->reset();
        if (combo->isEditable())
            setEditText(*combo, fromBytes(control.text()));
    }
    applyItemIndex(entry);
}

void FormBinder::applyItemIndex(Entry& entry)
{
    const Applying applying(m_applying);
    const int index = entry.control->itemIndex();
    switch (entry.kind) {
    case Kind::ListWidget: {
        auto* list = static_cast<QListWidget*>(entry.object.data());
        if (list->currentRow() == index)
            break;
        const QSignalBlocker blocker(list);
        if (index < 0) {
            list->setCurrentRow(-1);
            list->clearSelection();
        } else {
            list->setCurrentRow(index);
        }
        break;
    }
    case Kind::ListView: {
        auto* view = static_cast<QListView*>(entry.object.data());
        if (view->currentIndex().row() == index && (index >= 0 || !view->currentIndex().isValid()))
            break;
        QItemSelectionModel* selection = view->selectionModel();
        const QSignalBlocker blocker(selection);
        if (index < 0)
            selection->clear();
        else
            selection->setCurrentIndex(entry.model->index(index),
                                       QItemSelectionModel::ClearAndSelect);
        view->viewport()->update();
        break;
    }
    case Kind::ComboBox: {
        auto* combo = static_cast<QComboBox*>(entry.object.data());
        if (combo->currentIndex() == index)
            break;
        const QSignalBlocker blocker(combo);
        // An editable field keeps the model's text when nothing is selected.
        combo->setCurrentIndex(index);
        if (index < 0 && combo->isEditable())
            setEditText(*combo, fromBytes(entry.control->text()));
        break;
    }
    case Kind::TabWidget: {
        auto* tabs = static_cast<QTabWidget*>(entry.object.data());
        if (index >= 0 && index < tabs->count() && tabs->currentIndex() != index) {
            const QSignalBlocker blocker(tabs);
            tabs->setCurrentIndex(index);
        }
        break;
    }
    default:
        break;
    }
}

void FormBinder::itemInserted(common::Control& control, int index)
{
    Entry* e = entry(control);
    if (!e)
        return;
    const Applying applying(m_applying);
    if (e->kind == Kind::ListView) {
        e->model->inserted(index);
        return;
    }
    if (e->kind == Kind::ListWidget) {
        auto* list = static_cast<QListWidget*>(e->object.data());
        const QSignalBlocker blocker(list);
        list->insertItem(index, fromBytes(control.items().at(index)));
    } else if (e->kind == Kind::ComboBox) {
        auto* combo = static_cast<QComboBox*>(e->object.data());
        const QSignalBlocker blocker(combo);
        e->model->inserted(index);
    }
    // Qt selects the first entry put into an empty combo box; the model decides.
    applyItemIndex(*e);
}

void FormBinder::itemRemoved(common::Control& control, int index)
{
    Entry* e = entry(control);
    if (!e)
        return;
    const Applying applying(m_applying);
    if (e->kind == Kind::ListWidget) {
        auto* list = static_cast<QListWidget*>(e->object.data());
        const QSignalBlocker blocker(list);
        delete list->takeItem(index);
    } else if (e->kind == Kind::ListView) {
        e->model->removed(index);
    } else if (e->kind == Kind::ComboBox) {
        auto* combo = static_cast<QComboBox*>(e->object.data());
        const QSignalBlocker blocker(combo);
        e->model->removed(index);
    }
    applyItemIndex(*e);
}

void FormBinder::itemsReset(common::Control& control)
{
    if (Entry* e = entry(control))
        applyItems(*e);
}

void FormBinder::focusRequested(common::Control& control)
{
    if (Entry* e = entry(control)) {
        if (auto* widget = qobject_cast<QWidget*>(e->object.data()))
            widget->setFocus(Qt::OtherFocusReason);
    }
}

void FormBinder::closeRequested(common::Form&)
{
    if (m_closeRequest)
        m_closeRequest();
    else
        m_root.close();
}

template <typename Write> void FormBinder::fromUser(common::Control& control, Write&& write)
{
    const common::Control* outer = m_fromUser;
    m_fromUser = &control;
    try {
        write();
    } catch (...) {
        m_fromUser = outer;
        throw;
    }
    m_fromUser = outer;
}

void FormBinder::userChanged(const std::string& name)
{
    if (const auto it = m_changeHandlers.find(name); it != m_changeHandlers.end())
        run(it->second);
}

void FormBinder::connectInput(Entry& entry)
{
    common::Control* control = entry.control;
    const std::string name = control->name();
    auto click = [this, name] {
        if (const auto it = m_clickHandlers.find(name); it != m_clickHandlers.end())
            run(it->second);
    };

    switch (entry.kind) {
    case Kind::Timer:
        connect(static_cast<QTimer*>(entry.object.data()), &QTimer::timeout, this, click);
        break;
    case Kind::Action:
        connect(static_cast<QAction*>(entry.object.data()), &QAction::triggered, this, click);
        break;
    case Kind::Picture:
        connect(static_cast<Picture*>(entry.object.data()), &Picture::clicked, this, click);
        break;
    case Kind::Label:
        entry.object->installEventFilter(this);
        if (m_clickHandlers.count(name))
            showAsLink(*static_cast<QLabel*>(entry.object.data()));
        break;
    case Kind::Button: {
        auto* button = static_cast<QAbstractButton*>(entry.object.data());
        connect(button, &QAbstractButton::clicked, this, click);
        if (button->isCheckable()) {
            connect(button, &QAbstractButton::toggled, this, [this, control, name](bool on) {
                fromUser(*control, [&] { control->setChecked(on); });
                if (!m_applying)
                    userChanged(name);
            });
        }
        break;
    }
    case Kind::LineEdit: {
        auto* edit = static_cast<QLineEdit*>(entry.object.data());
        // A masked edit shows "*" for every character, whatever the style's own bullet is.
        if (edit->echoMode() == QLineEdit::Password)
            edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
        // Every change that is not the model's own: typed key by key, and also set whole by
        // assistive technology (the accessibility interface sets the text, which Qt does not
        // report as an edit), pasted, or undone. The model's own writes are signal-blocked.
        connect(edit, &QLineEdit::textChanged, this, [this, control, name](const QString& text) {
            if (m_applying)
                return;
            fromUser(*control, [&] { control->setText(toBytes(text)); });
            userChanged(name);
        });
        break;
    }
    case Kind::PlainTextEdit: {
        auto* memo = static_cast<QPlainTextEdit*>(entry.object.data());
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, control, name] {
            if (m_applying || memo->isReadOnly())
                return;
            fromUser(*control, [&] { control->setText(memoToBytes(memo->toPlainText())); });
            userChanged(name);
        });
        break;
    }
    case Kind::ListWidget: {
        auto* list = static_cast<QListWidget*>(entry.object.data());
        connect(list, &QListWidget::currentRowChanged, this, [this, control, name](int row) {
            if (m_applying || row >= control->items().count())
                return;
            fromUser(*control, [&] { control->setItemIndex(row); });
            userChanged(name);
        });
        break;
    }
    case Kind::ListView: {
        auto* view = static_cast<QListView*>(entry.object.data());
        connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, control, name](const QModelIndex& current) {
                    const int row = current.isValid() ? current.row() : -1;
                    if (m_applying || row >= control->items().count())
                        return;
                    fromUser(*control, [&] { control->setItemIndex(row); });
                    userChanged(name);
                });
        break;
    }
    case Kind::ComboBox: {
        auto* combo = static_cast<QComboBox*>(entry.object.data());
        connect(combo, &QComboBox::activated, this, [this, combo, control, name](int index) {
            if (m_applying || index >= control->items().count())
                return;
            fromUser(*control, [&] {
                control->setItemIndex(index);
                if (combo->isEditable())
                    control->setText(toBytes(combo->itemText(index)));
            });
            userChanged(name);
        });
        if (combo->isEditable() && combo->lineEdit()) {
            connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                    [this, combo, control, name](const QString& text) {
                        if (m_applying)
                            return;
                        fromUser(*control, [&] {
                            control->setText(toBytes(text));
                            if (combo->currentIndex() < control->items().count())
                                control->setItemIndex(combo->currentIndex());
                        });
                        userChanged(name);
                    });
        }
        break;
    }
    case Kind::TabWidget: {
        auto* tabs = static_cast<QTabWidget*>(entry.object.data());
        connect(tabs, &QTabWidget::currentChanged, this, [this, control, name](int index) {
            if (m_applying || index >= control->items().count())
                return;
            fromUser(*control, [&] { control->setItemIndex(index); });
            userChanged(name);
        });
        break;
    }
    default:
        break;
    }
}

bool FormBinder::eventFilter(QObject* watched, QEvent* event)
{
    // A label that answers a click is a link, which the form lets Tab reach: Enter or Space
    // presses it, as they would a button.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool pressKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                              key->key() == Qt::Key_Space;
        if (pressKey && !key->isAutoRepeat() &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const std::string name = watched->objectName().toStdString();
            if (const auto it = m_clickHandlers.find(name); it != m_clickHandlers.end()) {
                run(it->second);
                // Taken: Enter must not also press the window's default button.
                return true;
            }
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton && widget &&
            widget->rect().contains(mouse->position().toPoint())) {
            const std::string name = watched->objectName().toStdString();
            if (const auto it = m_clickHandlers.find(name); it != m_clickHandlers.end())
                run(it->second);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace view
