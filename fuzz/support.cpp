/*
 * Plays the network peer and the user for the code under test, and aborts the process when a check
 * fails. A driver queues bytes with arrive, then calls raiseDataAvailable; the sink fetches them
 * through readAvailable, and its replies collect in sent. Boxes record their text first and then
 * run a hook, which may raise further events while the box counts as open. MirrorView copies the
 * controls once, updates the copies from notifications alone, and check compares them with the
 * live form.
 */
#include "support.h"

#include "common/text.h"

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace fuzzing {

void fail(std::string_view what)
{
    // A string_view need not end in a null byte, so its length goes in as the precision, which
    // printf takes as an int.
    std::fprintf(stderr, "\n*** invariant broken: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::abort();
}

std::string printable(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        // Plain char may be signed: a byte such as 0xe9 would turn negative, and the shift below
        // would index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so an escape cannot be confused with literal text: a line
        // feed gives \x0a, a backslash \x5c.
        if (byte >= 32 && byte < 127 && byte != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

namespace {

std::filesystem::path memoryFileSystem()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::path();
}

} // namespace

TempFolder::TempFolder() : m_folder(memoryFileSystem()) {}

void ScriptedConnection::setActive(bool active)
{
    // The hook comes before both checks, so it also runs when the connection is already active or
    // when the missing host makes the call throw.
    if (active && onOpening)
        onOpening();
    // Repeating the current state must leave m_connected alone, or asking again would drop a live
    // connection.
    if (active == m_active)
        return;
    if (active && m_host.empty())
        throw net::HostNotSetError();
    m_active = active;
    // Opening only makes the connection active; sends are refused until raiseConnected.
    m_connected = false;
}

void ScriptedConnection::sendText(std::string_view text)
{
    if (m_sendsFail || !connected())
        throw net::NotConnectedError(notConnectedText());
    sent.emplace_back(text);
}

std::string ScriptedConnection::readAvailable()
{
    std::string text = std::move(m_inbox);
    // A moved-from string has unspecified contents, hence the clear. The inbox is emptied before
    // onRead, so bytes the hook adds wait for the next read.
    m_inbox.clear();
    if (onRead)
        onRead(text);
    return text;
}

void ScriptedConnection::raiseConnected()
{
    if (!m_active)
        return;
    // Set before the sink is told, because a handler may send its login from within onConnected
    // and sendText would otherwise throw.
    m_connected = true;
    if (auto* sink = events())
        sink->onConnected();
}

void ScriptedConnection::raiseConnectFailed()
{
    if (!m_active)
        return;
    m_connected = false;
    if (auto* sink = events())
        sink->onConnectFailed();
}

void ScriptedConnection::raiseDataAvailable()
{
    // Raised whatever the state; with nothing queued, the reader gets an empty string.
    if (auto* sink = events())
        sink->onDataAvailable();
}

void ScriptedConnection::raiseClose()
{
    if (!connected())
        return;
    // Cleared first, so a send from within onClose is refused. m_active stays true until the logic
    // calls setActive(false).
    m_connected = false;
    if (auto* sink = events())
        sink->onClose();
}

void ScriptedDialogs::open()
{
    // The outermost box reports depth 1, and a box opened from its hook reports 2, which lets a
    // hook limit its own nesting.
    ++m_depth;
    if (whileOpen)
        whileOpen(m_depth);
    --m_depth;
}

void ScriptedDialogs::information(std::string_view text)
{
    informations.emplace_back(text);
    open();
}

bool ScriptedDialogs::confirm(std::string_view question)
{
    confirmations.emplace_back(question);
    open();
    // Drawn after the box has closed, so input used by nested events comes first. A fixed answer
    // uses up no input, and exhausted input answers false.
    return fixedAnswer ? *fixedAnswer : m_input.ConsumeBool();
}

void ScriptedDialogs::error(std::string_view text)
{
    errors.emplace_back(text);
    open();
}

void ScriptedDialogs::showModal(common::Form& form)
{
    modals.push_back(form.name());
    // The form is visible before onShow runs and stays so through the hook, as both act on an open
    // window.
    form.self().setVisible(true);
    if (onShow)
        onShow(form);
    open();
    form.self().setVisible(false);
}

void checkItemList(const common::ItemList& items, std::string_view name)
{
    const std::vector<std::string> all = items.toVector();
    // Returns a callable, so the text is built only on failure. It holds views, which is enough
    // because require calls it at once.
    const auto what = [name](std::string_view check, std::string_view text = {}) {
        return [=] {
            return std::string(name) + ": " + std::string(check) + " '" + printable(text) + "'";
        };
    };
    require(static_cast<int>(all.size()) == items.count(), what("count"));
    std::map<std::string, int> byNamePart;
    std::map<std::string, int> byFolded;
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        require(items.at(i) == all[static_cast<std::size_t>(i)], what("at"));
        // emplace keeps the first index of a repeated key, so lookups must return the first match:
        // with equal keys at 0 and 2, the expected answer is 0.
        byNamePart.emplace(std::string(common::namePart(all[static_cast<std::size_t>(i)])), i);
        byFolded.emplace(common::foldCase(all[static_cast<std::size_t>(i)]), i);
    }
    for (const auto& [part, first] : byNamePart)
        require(items.indexOfNamePart(part) == first, what("name-part lookup", part));
    for (const auto& item : all) {
        const auto it = byFolded.find(common::foldCase(item));
        require(items.indexOfIgnoringCase(item) == it->second, what("whole-item lookup", item));
    }
    // Names that are no item's name part are found nowhere.
    for (const auto& item : all) {
        const std::string longer = item + "\x01";
        // The lengthened text may itself be another item's name part; then finding it is right and
        // the check is skipped.
        if (!byNamePart.count(longer))
            require(items.indexOfNamePart(longer) == -1, what("phantom name", longer));
    }
}

MirrorView::MirrorView(common::Form& form) : m_form(form)
{
    // The window itself is mirrored beside its controls. Entries are keyed by address, so the form
    // and its controls must outlive this view.
    m_shown.emplace_back(&form.self(), read(form.self()));
    for (const auto& name : form.controlNames())
        m_shown.emplace_back(&form[name], read(form[name]));
    form.setObserver(this);
}

MirrorView::~MirrorView()
{
    // Without this the form would go on notifying a destroyed observer.
    m_form.setObserver(nullptr);
}

MirrorView::Shown MirrorView::read(const common::Control& c)
{
    return {c.caption(), c.text(), c.hint(), c.visible(),   c.enabled(),         c.checked(),
            c.left(),    c.top(),  c.tag(),  c.itemIndex(), c.items().toVector()};
}

MirrorView::Shown& MirrorView::shown(const common::Control& control)
{
    for (auto& [c, s] : m_shown)
        if (c == &control)
            return s;
    fail("a notification about a control the window does not have: " + control.name());
}

void MirrorView::propertyChanged(common::Control& c, common::Property property)
{
    Shown& s = shown(c);
    // The model already holds the new value when it notifies, while the mirror still holds the old
    // one; equal values mean a needless notification.
    const auto changed = [&](auto& mirrored, const auto& now) {
        require(mirrored != now,
                [&] { return "told of a change that changed nothing: " + c.name(); });
        mirrored = now;
    };
    using common::Property;
    switch (property) {
    case Property::Caption:
        changed(s.caption, c.caption());
        break;
    case Property::Text:
        changed(s.text, c.text());
        break;
    case Property::Visible:
        changed(s.visible, c.visible());
        break;
    case Property::Enabled:
        changed(s.enabled, c.enabled());
        break;
    case Property::Checked:
        changed(s.checked, c.checked());
        break;
    case Property::Hint:
        changed(s.hint, c.hint());
        break;
    case Property::ItemIndex:
        changed(s.itemIndex, c.itemIndex());
        break;
    case Property::Position:
        // One notification covers both coordinates, so a change in either is enough: from 10,20 to
        // 10,25 passes.
        require(s.left != c.left() || s.top != c.top(), "told of a move that moved nothing");
        s.left = c.left();
        s.top = c.top();
        break;
    case Property::Tag:
        changed(s.tag, c.tag());
        break;
    }
}

void MirrorView::itemInserted(common::Control& c, int index)
{
    Shown& s = shown(c);
    // An index equal to the size appends: with three items, 3 is accepted and 4 fails. Checked
    // before the iterator is formed, which would be undefined beyond the end.
    require(index >= 0 && index <= static_cast<int>(s.items.size()), [&] {
        return "told of an insertion at " + std::to_string(index) + " into " + c.name();
    });
    s.items.emplace(s.items.begin() + index, c.items().at(index));
    // As the window layer does: after an item change it shows the model's selection.
    s.itemIndex = c.itemIndex();
}

void MirrorView::itemRemoved(common::Control& c, int index)
{
    Shown& s = shown(c);
    require(index >= 0 && index < static_cast<int>(s.items.size()),
            [&] { return "told of a removal at " + std::to_string(index) + " from " + c.name(); });
    s.items.erase(s.items.begin() + index);
    // Removing an item can shift the selection, so it is read again here without waiting for an
    // ItemIndex notification.
    s.itemIndex = c.itemIndex();
}

void MirrorView::itemsReset(common::Control& c)
{
    Shown& s = shown(c);
    s.items = c.items().toVector();
    s.itemIndex = c.itemIndex();
}

void MirrorView::check() const
{
    // In place, without copies: this runs after every step.
    for (const auto& entry : m_shown) {
        const common::Control& c = *entry.first;
        const Shown& s = entry.second;
        bool same = s.caption == c.caption() && s.text == c.text() && s.hint == c.hint() &&
                    s.visible == c.visible() && s.enabled == c.enabled() &&
                    s.checked == c.checked() && s.left == c.left() && s.top == c.top() &&
                    s.tag == c.tag() && s.itemIndex == c.itemIndex() &&
                    static_cast<int>(s.items.size()) == c.items().count();
        // The counts were compared above, so a mismatch stops this loop before it asks the model
        // for an item it lacks.
        for (std::size_t i = 0; same && i < s.items.size(); ++i)
            same = s.items[i] == c.items().at(static_cast<int>(i));
        require(same, [&] { return "the view was not told of a change of " + c.name(); });
    }
}

} // namespace fuzzing
