#pragma once

#include "itemlist.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace common {

class Control;
class Form;

enum class Property { Caption, Text, Visible, Enabled, Checked, Hint, ItemIndex, Position, Tag };

// What the window layer is told about a form's model. One observer per form: the widgets that
// mirror it.
class FormObserver {
public:
    virtual ~FormObserver() = default;
    virtual void propertyChanged(Control& control, Property property) = 0;
    virtual void itemInserted(Control& control, int index) = 0;
    virtual void itemRemoved(Control& control, int index) = 0;
    virtual void itemsReset(Control& control) = 0;
    virtual void focusRequested(Control& control) = 0;
    virtual void closeRequested(Form& form) = 0;
};

// One designed control of a window, by its designed name, with the properties the logic reads
// and sets. Texts are bytes in the Western code page; a memo's lines are joined by CR LF.
// A setter that leaves the value as it was tells nobody, so the view is not redrawn for nothing.
class Control final {
public:
    Control(Form& owner, std::string name);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return m_name; }
    Form& form() const { return m_owner; }

    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption);
    const std::string& text() const { return m_text; }
    void setText(std::string text);
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool checked() const { return m_checked; }
    void setChecked(bool checked);
    const std::string& hint() const { return m_hint; }
    void setHint(std::string hint);
    int left() const { return m_left; }
    int top() const { return m_top; }
    void setPosition(int left, int top);
    // The designed integer tag (a counter, a mark).
    int tag() const { return m_tag; }
    void setTag(int tag);

    // Items of a list or combo box; for a page control the item index is the page.
    const ItemList& items() const { return m_items; }
    void appendItem(std::string item);
    void insertItem(int index, std::string item);
    void removeItem(int index);
    void clearItems();
    void setItems(std::vector<std::string> items);
    // The items replaced and the one at `index` chosen, its text the control's text as a pick
    // in the list leaves it (-1 chooses none and leaves the text). Told as one reset (then the
    // text's change), so that a view lays out the list and its chosen entry once.
    void setItemsAndChoose(PackedItems items, int index);
    int itemIndex() const { return m_itemIndex; }
    // -1 selects nothing. A selection made here raises no change event.
    void setItemIndex(int index);
    // The selected item's text, or empty when nothing is selected.
    std::string selectedItem() const;

    void setFocus();

private:
    void changed(Property property);

    Form& m_owner;
    std::string m_name;
    std::string m_caption;
    std::string m_text;
    std::string m_hint;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_checked = false;
    int m_left = 0;
    int m_top = 0;
    int m_tag = 0;
    ItemList m_items;
    int m_itemIndex = -1;
};

// A window's model: its own caption and state (the control named like the form) and its
// designed controls by name.
class Form final {
public:
    explicit Form(std::string name);
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& name() const { return m_self->name(); }
    // The window itself: caption, visibility.
    Control& self() { return *m_self; }
    const Control& self() const { return *m_self; }

    Control& add(std::string name);
    bool has(std::string_view name) const;
    // Throws std::out_of_range naming the control when there is none of that name.
    Control& operator[](std::string_view name);
    const Control& operator[](std::string_view name) const;
    std::vector<std::string> controlNames() const;

    // Asks the window layer to close the window: ends a modal showing; for the main window it
    // goes through the close question.
    void close();
    // Name of the control that last asked for the keyboard focus.
    const std::string& focused() const { return m_focused; }

    void setObserver(FormObserver* observer) { m_observer = observer; }
    FormObserver* observer() const { return m_observer; }

private:
    friend class Control;

    std::unique_ptr<Control> m_self;
    std::map<std::string, std::unique_ptr<Control>, std::less<>> m_controls;
    FormObserver* m_observer = nullptr;
    std::string m_focused;
};

} // namespace common
