#include "game/dispatcher.h"

#include "common/text.h"
#include "game/loginpanel.h"
#include "game/otherwindows.h"
#include "game/playerlists.h"
#include "game/round.h"
#include "net/messages.h"

#include <algorithm>
#include <utility>

namespace game {

using net::Tag;

Dispatcher::Dispatcher(common::Dialogs& dialogs, common::Application& application,
                       LoginPanel& loginPanel, PlayerLists& players, Round& round)
    : m_dialogs(dialogs), m_application(application), m_loginPanel(loginPanel), m_players(players),
      m_round(round)
{
}

void Dispatcher::receive(std::string_view text)
{
    handleBatch(m_framer.feed(text));
}

void Dispatcher::receiveOwned(std::string&& text)
{
    handleBatch(m_framer.feedOwned(std::move(text)));
}

void Dispatcher::handleBatch(const net::MessageBatch& batch)
{
    // A crowded room's comings and goings arrive in long bursts, and each of them looks its
    // player up in lists far larger than the processor's caches: the lists are told of the
    // messages a few places ahead, so that those loads overlap instead of waiting in turn.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < std::min(kAhead, batch.size()); ++i)
        prefetchFor(batch[i]);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (i + kAhead < batch.size())
            prefetchFor(batch[i + kAhead]);
        if (!handleMessage(common::trimmed(batch[i])))
            return;
    }
}

void Dispatcher::prefetchFor(std::string_view message)
{
    // Only a hint: a message that turns out to be something else costs a wasted load.
    message = common::trimmed(message);
    using Move = PlayerLists::Move;
    for (const auto& [tag, move] : {std::pair{Tag::Competitor, Move::Compete},
                                   std::pair{Tag::Watcher, Move::Watch},
                                   std::pair{Tag::UserDelete, Move::Leave}})
        if (message.starts_with(net::tagText(tag))) {
            m_players.prefetch(net::payloadOf(message, tag), move);
            return;
        }
}

bool Dispatcher::handleMessage(std::string_view message)
{
    auto tag = net::findTag(message);
    if (!tag)
        return true;
    const auto payload = [&] { return net::payloadOf(message, *tag); };

    switch (*tag) {
    case Tag::SpecialMessage:
        m_round.setSpecialMessage(std::string(payload()));
        return true;
    case Tag::AlreadyLoggedIn:
        // The client's own login after a drop, refused while the server still holds the
        // session that dropped: no intruder, just too early. The batch is over: its connection
        // has gone.
        if (m_loginPanel.reconnectRefusedAsLoggedIn())
            return false;
        m_dialogs.information("Someone with this account is already logged in.  Your IP address "
                              "has been logged and this hack attempt has been reported our "
                              "security department.");
        m_application.requestTerminate();
        // The program ends after this receive; until then the message counts for what else
        // it carries, and the batch goes on.
        tag = net::findTag(message, Tag::NoPrizesLeft);
        if (!tag)
            return true;
        break;
    default:
        break;
    }

    switch (*tag) {
    case Tag::SpecialMessage:
    case Tag::AlreadyLoggedIn:
        break; // handled above
    case Tag::NoPrizesLeft:
        m_round.noPrizeLeft(payload());
        break;
    case Tag::UserDelete:
        m_players.remove(payload());
        break;
    case Tag::TooLate:
        m_round.tooLate();
        break;
    case Tag::LogFile:
        if (m_records)
            m_records->receiveLog(std::string(payload()));
        // The records window takes the log; what came after it in this receive is dropped.
        return false;
    case Tag::UpdateWinner:
    case Tag::UpdateLoser:
        m_players.updateEntry(payload());
        break;
    case Tag::NotEnoughCash:
        m_round.notEnoughCash();
        break;
    case Tag::LoginSuccessful:
        m_loginPanel.loginSucceeded();
        break;
    case Tag::PrizeCount:
        m_round.showPrizesLeft(payload());
        break;
    case Tag::CurrentBalance:
        m_round.showBalance(payload());
        break;
    case Tag::Competitor:
        m_players.addCompetitor(payload());
        m_round.competitorListed();
        break;
    case Tag::OddManOut:
        m_round.oddManOut();
        break;
    case Tag::Watcher:
        m_players.addWatcher(payload());
        m_round.showQuestion();
        break;
    case Tag::NotLoggedIn:
        m_loginPanel.notLoggedIn();
        break;
    case Tag::InvalidLogin:
        m_loginPanel.loginRejected();
        break;
    case Tag::Time:
        m_round.showTime(payload());
        break;
    case Tag::CurrentQuestion:
        m_round.openQuestion(payload());
        break;
    case Tag::Clear:
        m_round.timeUp();
        break;
    case Tag::Correct:
    case Tag::WrongAnswer:
        m_round.answerJudged(payload());
        break;
    }
    return true;
}

} // namespace game
