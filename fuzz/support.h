#pragma once

// Doubles for the fuzz targets: the client's ports driven by the fuzzer's input, a temporary
// folder, and the check that turns a broken invariant into a finding. The shell and the
// application are the tests' recording doubles (tests/support/fakes.h).

#include "common/dialogs.h"
#include "common/form.h"
#include "net/connection.h"
#include "tests/support/fakes.h"
#include "tests/support/tempfolder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace fuzzing {

// A broken invariant ends the run like a crash, so libFuzzer keeps the input.
[[noreturn]] void fail(std::string_view what);
inline void require(bool holds, const char* what)
{
    if (!holds)
        fail(what);
}
// The message is built only when the invariant is broken.
template <typename Message>
requires std::is_invocable_r_v<std::string, Message>
inline void require(bool holds, Message&& what)
{
    if (!holds)
        fail(what());
}
// Shows a text with its control bytes escaped, for failure messages.
std::string printable(std::string_view text);

// A fresh folder on a memory file system where there is one (the login file is synced at
// every write), removed with its contents.
class TempFolder final {
public:
    TempFolder();
    const std::filesystem::path& path() const { return m_folder.path(); }

private:
    testing_support::TempFolder m_folder;
};

// The main connection as the fuzzer plays it. It behaves like the real one towards the
// logic (Active, the host check, the send refused unless connected), but the peer is the
// driver: it puts bytes in, raises the events, and sees every read.
class ScriptedConnection final : public net::Connection {
public:
    // `sendsFail`: every send is refused, as on a connection that has just dropped.
    explicit ScriptedConnection(bool sendsFail = false) : m_sendsFail(sendsFail) {}

    bool active() const override { return m_active; }
    void setActive(bool active) override;
    const std::string& host() const override { return m_host; }
    void setHost(std::string host) override { m_host = std::move(host); }
    std::uint16_t port() const override { return m_port; }
    void setPort(std::uint16_t port) override { m_port = port; }
    void sendText(std::string_view text) override;
    std::string readAvailable() override;

    // The peer's side.
    void arrive(std::string_view bytes) { m_inbox.append(bytes); }
    void raiseConnected();
    void raiseConnectFailed();
    void raiseDataAvailable();
    void raiseClose();

    bool connected() const { return m_active && m_connected; }
    std::string notConnected() const { return notConnectedText(); }

    std::vector<std::string> sent;
    // Called with every text the logic reads, in the order it reads them.
    std::function<void(const std::string&)> onRead;
    // Called whenever the logic asks for a connection: a new one starts with nothing carried
    // over from the last.
    std::function<void()> onOpening;

private:
    bool m_sendsFail;
    bool m_active = false;
    bool m_connected = false;
    std::string m_host = "127.0.0.1";
    std::uint16_t m_port = 1250;
    std::string m_inbox;
};

// Boxes and modal windows answered from the input. Every box may keep "the event loop
// turning": the hook runs while it is open and may deliver a nested receive.
class ScriptedDialogs final : public common::Dialogs {
public:
    explicit ScriptedDialogs(FuzzedDataProvider& input) : m_input(input) {}

    void information(std::string_view text) override;
    bool confirm(std::string_view question) override;
    void error(std::string_view text) override;
    void showModal(common::Form& form) override;

    // Runs inside every box; `depth` counts the boxes open, this one included.
    std::function<void(int depth)> whileOpen;
    // Runs as the show handler of a window shown modally, by window name.
    std::function<void(common::Form&)> onShow;
    // When set, every confirmation gets this answer rather than one from the input.
    std::optional<bool> fixedAnswer;

    std::vector<std::string> informations;
    std::vector<std::string> confirmations;
    std::vector<std::string> errors;
    std::vector<std::string> modals;

private:
    void open();

    FuzzedDataProvider& m_input;
    int m_depth = 0;
};

// The lookups of a list agree with a plain search over its items, and its items read back
// the same through every accessor.
void checkItemList(const common::ItemList& items, std::string_view name);

// A window layer that knows the model only from its notifications, as the real one does:
// it must be told of every change, item by item, and of nothing that did not change.
// check() compares what it was told with the model.
class MirrorView final : public common::FormObserver {
public:
    explicit MirrorView(common::Form& form);
    ~MirrorView() override;
    MirrorView(const MirrorView&) = delete;
    MirrorView& operator=(const MirrorView&) = delete;

    void propertyChanged(common::Control& control, common::Property property) override;
    void itemInserted(common::Control& control, int index) override;
    void itemRemoved(common::Control& control, int index) override;
    void itemsReset(common::Control& control) override;
    void focusRequested(common::Control&) override { ++focusRequests; }
    void closeRequested(common::Form&) override { ++closeRequests; }

    void check() const;

    int focusRequests = 0;
    int closeRequests = 0;

private:
    struct Shown {
        std::string caption, text, hint;
        bool visible = false, enabled = false, checked = false;
        int left = 0, top = 0, tag = 0, itemIndex = -1;
        std::vector<std::string> items;
    };
    static Shown read(const common::Control& control);
    Shown& shown(const common::Control& control);

    common::Form& m_form;
    std::vector<std::pair<const common::Control*, Shown>> m_shown;
};

} // namespace fuzzing
