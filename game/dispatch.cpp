// The server's messages on the main connection and the two player lists.
//
// receive splits a whole receive into messages before it handles the first: a box opened
// by one message keeps the event loop turning, and a receive arriving meanwhile runs a nested
// receive, which must find the carried-over text complete. Each call walks its own batch,
// so the nested messages are handled at once and the rest of the interrupted batch afterwards.

#include "game/mainwindowlogic.h"

#include "common/text.h"
#include "net/messages.h"
#include "net/requests.h"

namespace game {

using net::Tag;

namespace {

constexpr std::string_view kTimeUpNotice =
    "Time is up!  You have until the time expires (look to the left or above this window under "
    "Time:) to Buy-In for the next question.  Click the \"Buy-In\" button below to compete in "
    "the next question.";

} // namespace

void MainWindowLogic::receive(std::string_view text)
{
    const net::MessageBatch batch = m_framer.feed(text);
    for (std::size_t i = 0; i < batch.size(); ++i)
        if (!handleMessage(common::trimmed(batch[i])))
            return;
}

int MainWindowLogic::playerIndex(const common::Control& list, std::string_view name) const
{
    return list.items().indexOfNamePart(name);
}

bool MainWindowLogic::handleMessage(std::string_view message)
{
    auto tag = net::findTag(message);
    if (!tag)
        return true;
    const auto payload = [&] { return net::payloadOf(message, *tag); };
    auto& dialogs = m_deps.dialogs;

    switch (*tag) {
    case Tag::SpecialMessage:
        m_specialMessage = payload();
        return true;
    case Tag::AlreadyLoggedIn:
        dialogs.information("Someone with this account is already logged in.  Your IP address has "
                            "been logged and this hack attempt has been reported our security "
                            "department.");
        m_deps.application.requestTerminate();
        // The program ends after this receive; until then the message counts for what else
        // it carries, and the batch goes on.
        tag = net::findTag(message, Tag::NoPrizesLeft);
        if (!tag)
            return true;
        break;
    default:
        break;
    }

    auto& lstCompete = control("lstCompete");
    auto& lstWatch = control("lstWatch");

    switch (*tag) {
    case Tag::SpecialMessage:
    case Tag::AlreadyLoggedIn:
        break; // handled above
    case Tag::NoPrizesLeft:
        dialogs.information(payload());
        break;
    case Tag::UserDelete: {
        const std::string name = common::trim(payload());
        if (const int i = playerIndex(lstCompete, name); i >= 0)
            lstCompete.removeItem(i);
        if (const int i = playerIndex(lstWatch, name); i >= 0)
            lstWatch.removeItem(i);
        break;
    }
    case Tag::TooLate:
        m_notCompeting = true;
        dialogs.information("You tried to buy-in for this tournament too late.  Please try again "
                            "on the next question.");
        break;
    case Tag::LogFile:
        if (m_peers.records)
            m_peers.records->receiveLog(std::string(payload()));
        // The records window takes the log; what came after it in this receive is dropped.
        return false;
    case Tag::UpdateWinner:
    case Tag::UpdateLoser:
        updatePlayerEntry(payload());
        break;
    case Tag::NotEnoughCash:
        m_notCompeting = true;
        dialogs.information("You do not have enough in your account to complete this "
                            "transaction.  Please add some more.");
        break;
    case Tag::LoginSuccessful:
        loginSuccessful();
        break;
    case Tag::PrizeCount:
        control("Label16").setCaption(std::string(payload()));
        break;
    case Tag::CurrentBalance:
        control("lblBalance").setCaption(common::appendZeros("$" + std::string(payload())));
        break;
    case Tag::Competitor: {
        const std::string_view name = payload();
        if (playerIndex(lstCompete, name) < 0)
            lstCompete.appendItem(common::trim(name));
        if (const int i = lstWatch.items().indexOfIgnoringCase(name); i >= 0)
            lstWatch.removeItem(i);
        showQuestion();
        break;
    }
    case Tag::OddManOut:
        m_notCompeting = true;
        dialogs.information(
            "There was an odd number of players, and you were the last person to buy-in for this "
            "question. Please wait until the next question to compete.  It would not be fair to "
            "you to allow you to compete, when there is less than 1 prize for every two players.  "
            "Your account has been credited.");
        showQuestion();
        break;
    case Tag::Watcher: {
        const std::string_view name = payload();
        if (lstWatch.items().indexOfIgnoringCase(name) < 0)
            lstWatch.appendItem(common::trim(name));
        if (const int i = playerIndex(lstCompete, name); i >= 0)
            lstCompete.removeItem(i);
        showQuestion();
        break;
    }
    case Tag::NotLoggedIn:
        m_notCompeting = true;
        m_deps.connection.setActive(false);
        dialogs.information("You have not yet logged in.  Please do so.");
        // The login panel covers the question panel; the status keeps its caption.
        control("pnlLogin").setVisible(true);
        control("Button4").setEnabled(true);
        break;
    case Tag::InvalidLogin:
        invalidLogin();
        break;
    case Tag::Time: {
        const std::string time(payload());
        control("Label7").setCaption(time);
        control("lblCurrentRoom").setCaption("Current Room: " + m_currentRoom + " - Time: " + time);
        break;
    }
    case Tag::CurrentQuestion:
        m_questionActive = true;
        m_currentQuestion = payload();
        showQuestion();
        break;
    case Tag::Clear:
        timeUp();
        break;
    case Tag::Correct:
        m_notCompeting = true;
        dialogs.information(payload());
        break;
    case Tag::WrongAnswer:
        m_notCompeting = true;
        dialogs.information(payload());
        break;
    }
    return true;
}

void MainWindowLogic::loginSuccessful()
{
    control("ComboBox2").setVisible(true);
    control("Button1").setVisible(true);
    control("Label17").setVisible(true);
    control("lblStatus").setCaption("Login Successful!");
    m_form.self().setCaption("Quizmint - Welcome User " + m_userName +
                             "/Current Room: " + control("combobox1").selectedItem());
    control("lblCurrentRoom").setCaption("Current Room: " + m_currentRoom);
    m_deps.connection.sendText(net::CurrentQuestionQuery());
    changeRoom(control("Button4"));
    showMainPanel(control("pnlQuestion"));
    // The Login button stays disabled: the user is in.
}

void MainWindowLogic::invalidLogin()
{
    m_notCompeting = true;
    m_deps.connection.setActive(false);
    control("lblStatus").setCaption("Idle.");
    control("Button4").setEnabled(true);
    control("txtUserName").setFocus();
    showMainPanel(control("pnlLogin"));
    if (m_deps.dialogs.confirm(
            "You have entered an invalid login. Would you like to open a new account?"))
        showNewAccount();
}

void MainWindowLogic::updatePlayerEntry(std::string_view payload)
{
    // The entry replaces the player's item and moves to the top; a player not competing here
    // is left alone.
    auto& lstCompete = control("lstCompete");
    std::string entry = common::trim(payload);
    const int i = playerIndex(lstCompete, common::namePart(entry));
    if (i < 0)
        return;
    lstCompete.removeItem(i);
    lstCompete.insertItem(0, std::move(entry));
}

void MainWindowLogic::timeUp()
{
    m_notCompeting = true;
    m_questionActive = false;
    std::string text(kTimeUpNotice);
    if (!m_specialMessage.empty()) {
        // A line of its own that starts with a line break: an empty line, then the message.
        text += "\r\n\r\n";
        text += m_specialMessage;
    }
    control("Memo1").setText(std::move(text));
    control("Panel4").setVisible(false);
    control("Label1").setVisible(false);
    control("Panel2").setVisible(true);
}

} // namespace game
