/*
 * Keeps the state of a window and its controls apart from whatever displays them. A setter stores
 * the new value first and then tells the form's observer, if there is one, so the observer can
 * read the new state from the control. Changes to a list keep the selected index on the same item
 * or clear it. The form owns its controls and finds them by name, and has one more Control that
 * stands for itself.
 */
#include "form.h"

#include <stdexcept>

namespace common {

// The control refers back to its form for the observer and the focus, so the form must outlive it.
Control::Control(Form& owner, std::string name) : m_owner(owner), m_name(std::move(name)) {}

void Control::changed(Property property)
{
    if (auto* observer = m_owner.observer())
        observer->propertyChanged(*this, property);
}

namespace {

// True only when the value really changed. Setting an equal value sends no notice, so an observer
// that writes back what it was just told does not start a loop.
template <typename T>
bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

void Control::setCaption(std::string caption)
{
    if (assign(m_caption, std::move(caption)))
        changed(Property::Caption);
}

void Control::setText(std::string text)
{
    if (assign(m_text, std::move(text)))
        changed(Property::Text);
}

void Control::setVisible(bool visible)
{
    if (assign(m_visible, visible))
        changed(Property::Visible);
}

void Control::setEnabled(bool enabled)
{
    if (assign(m_enabled, enabled))
        changed(Property::Enabled);
}

void Control::setChecked(bool checked)
{
    if (assign(m_checked, checked))
        changed(Property::Checked);
}

void Control::setHint(std::string hint)
{
    if (assign(m_hint, std::move(hint)))
        changed(Property::Hint);
}

// Compared by hand so that a move in both directions sends one notice, after both coordinates are
// stored.
void Control::setPosition(int left, int top)
{
    if (m_left == left && m_top == top)
        return;
    m_left = left;
    m_top = top;
    changed(Property::Position);
}

void Control::setTag(int tag)
{
    if (assign(m_tag, tag))
        changed(Property::Tag);
}

void Control::appendItem(std::string item)
{
    m_items.append(std::move(item));
    if (auto* observer = m_owner.observer())
        observer->itemInserted(*this, m_items.count() - 1);
}

void Control::insertItem(int index, std::string item)
{
    m_items.insert(index, std::move(item));
    // The selected item moves down when the new one lands at or before it: with 2 selected,
    // inserting at 2 selects 3. No ItemIndex notice follows; itemInserted is the only sign.
    if (m_itemIndex >= index)
        ++m_itemIndex;
    if (auto* observer = m_owner.observer())
        observer->itemInserted(*this, index);
}

void Control::removeItem(int index)
{
    m_items.removeAt(index);
    // Removing the selected item leaves nothing selected; removing an earlier one moves the index
    // up, from 3 to 2. The observer hears only itemRemoved.
    if (m_itemIndex == index)
        m_itemIndex = -1;
    else if (m_itemIndex > index)
        --m_itemIndex;
    if (auto* observer = m_owner.observer())
        observer->itemRemoved(*this, index);
}

void Control::clearItems()
{
    if (m_items.empty() && m_itemIndex == -1)
        return;
    m_items.clear();
    m_itemIndex = -1;
    if (auto* observer = m_owner.observer())
        observer->itemsReset(*this);
}

// Sends a reset even when the new list equals the old, and always drops the selection; the text
// stays.
void Control::setItems(std::vector<std::string> items)
{
    m_items.assign(std::move(items));
    m_itemIndex = -1;
    if (auto* observer = m_owner.observer())
        observer->itemsReset(*this);
}

// Replaces list, selection and text together, so the observer never sees the new list with the old
// index. With index -1 the text stays as it was.
void Control::setItemsAndChoose(PackedItems items, int index)
{
    // Checked before anything is stored, so a throw leaves the control unchanged. An empty list
    // accepts only -1.
    if (index < -1 || (index >= 0 && static_cast<std::size_t>(index) >= items.count()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    bool textChanged = false;
    if (index >= 0) {
        // A view into items: it has to be compared and copied before the list is moved away below.
        const std::string_view text = items.at(static_cast<std::size_t>(index));
        textChanged = text != m_text;
        m_text.assign(text);
    }
    m_items.assign(std::move(items));
    m_itemIndex = index;
    // The reset comes first: a view that shows the text with the list has it then, and the
    // text's own notice finds it shown.
    if (auto* observer = m_owner.observer())
        observer->itemsReset(*this);
    if (textChanged)
        changed(Property::Text);
}

// Accepts -1 for no selection up to the last item: -1 to 2 for three items. The text is not
// touched.
void Control::setItemIndex(int index)
{
    if (index < -1 || index >= m_items.count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    if (assign(m_itemIndex, index))
        changed(Property::ItemIndex);
}

std::string Control::selectedItem() const
{
    return m_itemIndex < 0 ? std::string() : std::string(m_items.at(m_itemIndex));
}

// The form remembers the name even without an observer. A repeated call asks again, unlike the
// setters.
void Control::setFocus()
{
    m_owner.m_focused = m_name;
    if (auto* observer = m_owner.observer())
        observer->focusRequested(*this);
}

// The form's own Control is kept outside the map, so has and controlNames do not find it through
// this.
Form::Form(std::string name) : m_self(std::make_unique<Control>(*this, std::move(name))) {}

// The reference stays good while further controls are added, because the map holds a pointer to
// the control.
Control& Form::add(std::string name)
{
    auto control = std::make_unique<Control>(*this, name);
    auto& ref = *control;
    if (!m_controls.emplace(std::move(name), std::move(control)).second)
        throw std::logic_error("Control added twice: " + ref.name());
    return ref;
}

bool Form::has(std::string_view name) const
{
    return m_controls.find(name) != m_controls.end();
}

// An unknown name throws; ask has first when a control may be absent.
Control& Form::operator[](std::string_view name)
{
    const auto it = m_controls.find(name);
    if (it == m_controls.end())
        throw std::out_of_range("No control named " + std::string(name) + " in " + this->name());
    return *it->second;
}

// The lookup changes nothing, so the cast only shares the code, and the result is const again.
const Control& Form::operator[](std::string_view name) const
{
    return const_cast<Form&>(*this)[name];
}

std::vector<std::string> Form::controlNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, control] : m_controls)
        names.push_back(name);
    return names;
}

// Only passes the request on: the form changes nothing itself, and without an observer nothing
// happens.
void Form::close()
{
    if (m_observer)
        m_observer->closeRequested(*this);
}

} // namespace common
