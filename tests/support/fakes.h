#pragma once

#include "account/balancesource.h"
#include "account/loginhandover.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "common/timer.h"
#include "net/connection.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// One box or modal window the logic asked for, in order.
struct Shown {
    enum Kind { Information, Confirm, Error, Modal } kind;
    std::string text; // the box's text, or the form's name
    friend bool operator==(const Shown&, const Shown&) = default;
};

// Boxes and modal windows without a display. Confirmations answer from a script (Yes when
// the script is empty); a hook can run "while the box is open" to deliver data nested.
class FakeDialogs final : public common::Dialogs {
public:
    void information(std::string_view text) override;
    bool confirm(std::string_view question) override;
    void error(std::string_view text) override;
    void showModal(common::Form& form) override;

    // Answers for the next confirmations, in order.
    std::deque<bool> answers;
    // Runs inside the next box (any kind) before it "closes"; cleared when used.
    std::function<void()> whileOpen;
    // Runs as the show handler of a form shown modally, by form name.
    std::map<std::string, std::function<void()>> onShow;

    std::vector<Shown> shown;
    std::vector<std::string> texts(Shown::Kind kind) const;

private:
    void runWhileOpen();
};

// The main window as the account windows reach it: the balance it shows, and its login panel,
// which records what it was handed.
class FakeMainWindow final : public account::BalanceSource, public account::LoginHandOver {
public:
    std::string balanceText() const override { return balance; }
    void showLoginPanel() override { ++loginPanelShown; }
    void fillLogin(std::string_view user, std::string_view pass) override
    {
        userName = user;
        password = pass;
    }

    std::string balance = "N/A";
    std::string userName;
    std::string password;
    int loginPanelShown = 0;
};

class RecordingShell final : public common::Shell {
public:
    void open(std::string_view address) override { opened.emplace_back(address); }
    std::vector<std::string> opened;
};

class FakeApplication final : public common::Application {
public:
    void requestTerminate() override { ++terminateRequests; }
    bool showHelpContents(std::string_view helpFile) override
    {
        helpShown.emplace_back(helpFile);
        return true;
    }
    int terminateRequests = 0;
    std::vector<std::string> helpShown;
};

// Notes what the logic asks of a form's window layer: closes and focus requests.
class FormRecorder final : public common::FormObserver {
public:
    explicit FormRecorder(common::Form& form) { form.setObserver(this); }
    void propertyChanged(common::Control& control, common::Property property) override;
    void itemInserted(common::Control&, int) override {}
    void itemRemoved(common::Control&, int) override {}
    void itemsReset(common::Control&) override {}
    void focusRequested(common::Control& control) override { focus.push_back(control.name()); }
    void closeRequested(common::Form& form) override { closed.push_back(form.name()); }

    std::vector<std::string> focus;
    std::vector<std::string> closed;
    // "control.Property" of every change, for tests that check nothing is redrawn needlessly.
    std::vector<std::string> changes;
};

// An in-memory connection for tests whose timing must be scripted; prefer a real socket
// (TcpConnection against a QTcpServer) where timing does not matter.
class FakeConnection final : public net::Connection {
public:
    bool active() const override { return m_active; }
    void setActive(bool active) override;
    const std::string& host() const override { return m_host; }
    void setHost(std::string host) override { m_host = std::move(host); }
    std::uint16_t port() const override { return m_port; }
    void setPort(std::uint16_t port) override { m_port = port; }
    void sendText(std::string_view text) override;
    std::string readAvailable() override;

    // Script the peer.
    void connect();                       // the attempt succeeds: onConnected
    void failConnect();                   // the attempt fails: onConnectFailed
    void receive(std::string_view bytes); // bytes arrive: onDataAvailable
    void peerClose();                     // onClose

    bool connected = false;
    std::vector<std::string> sent;
    std::vector<bool> activeHistory; // every effective change of Active

private:
    bool m_active = false;
    std::string m_host = "127.0.0.1";
    std::uint16_t m_port = 1250;
    std::string m_inbox;
};

// A timer whose due call runs when the test says so; it keeps the time the calls have waited.
class ScriptedTimer final : public common::Timer {
public:
    void start(std::chrono::milliseconds delay, std::function<void()> due) override;
    void stop() override { m_due = nullptr; }
    bool waiting() const override { return static_cast<bool>(m_due); }

    // Runs the waiting call; false when none waits.
    bool fire();
    // Fires until nothing waits any more or `until` holds; false when it never held.
    bool fireUntil(const std::function<bool()>& until, int limit = 1000);

    std::chrono::milliseconds delay{0};
    // The delays of all the calls fired so far, added up.
    std::chrono::milliseconds elapsed{0};

private:
    std::function<void()> m_due;
};

} // namespace testing_support
