#include "fakes.h"

#include <utility>

namespace testing_support {

void FakeDialogs::runWhileOpen()
{
    if (whileOpen) {
        auto hook = std::move(whileOpen);
        // Cleared before the call, so a box opened by the hook does not run it again, and the hook
        // may set another for the next box.
        whileOpen = nullptr;
        hook();
    }
}

void FakeDialogs::information(std::string_view text)
{
    shown.push_back({Shown::Information, std::string(text)});
    runWhileOpen();
}

bool FakeDialogs::confirm(std::string_view question)
{
    shown.push_back({Shown::Confirm, std::string(question)});
    runWhileOpen();
    // Answers are taken after the hook: with {false, true}, a confirmation nested in the hook gets
    // false and this one true.
    if (answers.empty())
        return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void FakeDialogs::error(std::string_view text)
{
    shown.push_back({Shown::Error, std::string(text)});
    runWhileOpen();
}

void FakeDialogs::showModal(common::Form& form)
{
    shown.push_back({Shown::Modal, form.name()});
    form.self().setVisible(true);
    // Unlike whileOpen, the handler stays in the map and runs at every showing of that form.
    if (const auto it = onShow.find(form.name()); it != onShow.end() && it->second)
        it->second();
    runWhileOpen();
    form.self().setVisible(false);
}

std::vector<std::string> FakeDialogs::texts(Shown::Kind kind) const
{
    std::vector<std::string> out;
    for (const auto& s : shown)
        if (s.kind == kind)
            out.push_back(s.text);
    return out;
}

namespace {

const char* propertyName(common::Property property)
{
    switch (property) {
    case common::Property::Caption: return "Caption";
    case common::Property::Text: return "Text";
    case common::Property::Visible: return "Visible";
    case common::Property::Enabled: return "Enabled";
    case common::Property::Checked: return "Checked";
    case common::Property::Hint: return "Hint";
    case common::Property::ItemIndex: return "ItemIndex";
    case common::Property::Position: return "Position";
    case common::Property::Tag: return "Tag";
    }
    return "?";
}

} // namespace

void FormRecorder::propertyChanged(common::Control& control, common::Property property)
{
    changes.push_back(control.name() + "." + propertyName(property));
}

void FakeConnection::setActive(bool active)
{
    if (active == m_active)
        return;
    // Checked before anything changes, so a throw leaves the state and the history as they were.
    if (active && m_host.empty())
        throw net::HostNotSetError();
    m_active = active;
    connected = false;
    m_inbox.clear();
    activeHistory.push_back(active);
}

void FakeConnection::sendText(std::string_view text)
{
    if (!m_active || !connected)
        throw net::NotConnectedError(notConnectedText());
    sent.emplace_back(text);
}

std::string FakeConnection::readAvailable()
{
    return std::exchange(m_inbox, std::string());
}

void FakeConnection::connect()
{
    connected = true;
    if (auto* sink = events())
        sink->onConnected();
}

void FakeConnection::failConnect()
{
    connected = false;
    if (auto* sink = events())
        sink->onConnectFailed();
}

void FakeConnection::receive(std::string_view bytes)
{
    // Unread bytes add up: "ab" then "cd" reads as "abcd".
    m_inbox.append(bytes);
    if (auto* sink = events())
        sink->onDataAvailable();
}

void FakeConnection::peerClose()
{
    // Active and the inbox stay untouched, so the close handler can still read the last bytes.
    connected = false;
    if (auto* sink = events())
        sink->onClose();
}

void ScriptedTimer::start(std::chrono::milliseconds delay_, std::function<void()> due)
{
    delay = delay_;
    m_due = std::move(due);
}

bool ScriptedTimer::fire()
{
    if (!m_due)
        return false;
    // Added before the call, which may overwrite delay by starting again.
    elapsed += delay;
    // Taken out first: the call may start the timer again.
    auto due = std::exchange(m_due, nullptr);
    due();
    return true;
}

bool ScriptedTimer::fireUntil(const std::function<bool()>& until, int limit)
{
    for (int i = 0; i < limit; ++i) {
        if (until())
            return true;
        if (!fire())
            return false;
    }
    // The last permitted call may have fulfilled the condition.
    return until();
}

} // namespace testing_support
