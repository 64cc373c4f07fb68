#pragma once

#include "common/dialogs.h"
#include "common/form.h"
#include "forms/mainwindowcontrols.h"
#include "game/attention.h"

#include <array>
#include <string>
#include <string_view>

namespace game {

class PlayerLists;
class Rooms;
class ServerSession;

enum class MouseButton { Left, Right, Middle };

// One round of the game in the current room: the balance, the time and the prizes left, the
// buy-in between two questions, the open question and its four answer pictures (the one under
// the mouse lit), the answer sent, and how the server judged the player.
class Round final {
public:
    Round(forms::MainWindowControls& controls, common::Dialogs& dialogs, ServerSession& session,
          Rooms& rooms, PlayerLists& players);

    // The balance as the window shows it: "$" and the amount, or "N/A" before the first.
    const std::string& balanceText() const { return m_controls.lblBalance.caption(); }
    bool competing() const { return !m_notCompeting; }
    bool notCompeting() const { return m_notCompeting; }
    bool questionActive() const { return m_questionActive; }
    const std::string& currentQuestion() const { return m_currentQuestion; }
    const std::string& specialMessage() const { return m_specialMessage; }

    // Back to a fresh start: not competing, no question open, no special message.
    void reset();
    // The player has gone to another room: its turns are new to them.
    void roomChanged() { m_attention.forgetTurn(); }
    // Calls the player back to the window when a question opens or the buy-in begins.
    Attention& attention() { return m_attention; }
    // The player takes no part in the open question any more, nor in one the room might say
    // was kept for them.
    void stopCompeting()
    {
        m_notCompeting = true;
        m_learningPlace = false;
    }
    // The connection is gone: no question is open for the player and the room's lists, time
    // and prizes left are stale, so that nothing of them holds the player in the room when the
    // session comes back, nor reads as a question still running.
    void connectionLost();
    // A login has succeeded and its room is about to describe itself. Until the player's own
    // name has come in one of its lists, that name among the competitors means the server kept
    // a buy-in made before the connection dropped (a login back within its grace period takes
    // the place over): the player competes on, as after a buy-in of this session's own. A
    // question whose answer was judged before the drop stays decided.
    void learnPlaceFromRoom() { m_learningPlace = true; }
    bool learningPlace() const { return m_learningPlace; }
    // The question whose answer the server has judged, until the time is up.
    const std::string& judgedQuestion() const { return m_judgedQuestion; }
    // The verdict shown on it came on a connection that has gone since: a server that kept
    // the place tells it again to the login back, and it is not shown twice.
    bool verdictBeforeDrop() const { return m_verdictBeforeDrop; }
    const std::string& verdictShown() const { return m_verdictShown; }
    // The question the player sent an answer to, and that answer, until the time is up.
    const std::string& answeredQuestion() const { return m_answeredQuestion; }
    // COMPETITOR: someone more among the competitors.
    void competitorListed();

    void buyIn();

    // The question text in the memo and the answer panel in front, while a question is open.
    void showQuestion();
    // The mouse over an answer picture: the lit picture covers it and carries its answer.
    void lightAnswer(const common::Control& picture);
    // The answer pictures, A to D.
    std::array<common::Control*, 4> answerPictures();
    // The mouse over the answer panels' bare background.
    void darkenAnswer();
    void pressAnswer(MouseButton button);
    void releaseAnswer(MouseButton button);
    void sendAnswer(std::string_view answer);
    // The key for answer `choice` (0 for A to 3 for D): lights that picture and sends its
    // answer as a click on it would, while the answer panel is up; otherwise nothing.
    void answerByKey(int choice);

    // What the server tells about the round.
    void setSpecialMessage(std::string message) { m_specialMessage = std::move(message); }
    void showBalance(std::string_view amount);
    void showPrizesLeft(std::string_view count);
    void showTime(std::string_view time);
    void openQuestion(std::string_view question);
    void timeUp();
    void tooLate();
    void notEnoughCash();
    void oddManOut();
    // "Correct", "WRONG_ANSWER:" (the player is out of the question) and "NO_PRIZES_LEFT:"
    // (only told): the verdict on the player's answer.
    void answerJudged(std::string_view verdict);
    void noPrizeLeft(std::string_view verdict);

private:
    // Shows the verdict, unless it is the one already shown for this question before a drop.
    void showVerdict(std::string_view verdict);
    bool questionJudged() const
    {
        return m_questionActive && !m_judgedQuestion.empty() &&
               m_judgedQuestion == m_currentQuestion;
    }
    void forgetQuestion();
    // While learning the place, the player's own competitor entry makes them competing.
    void keepListedPlace();

    forms::MainWindowControls& m_controls;
    common::Dialogs& m_dialogs;
    ServerSession& m_session;
    Rooms& m_rooms;
    PlayerLists& m_players;

    Attention m_attention;
    bool m_notCompeting = true;
    bool m_questionActive = false;
    bool m_learningPlace = false;
    std::string m_currentQuestion;
    std::string m_judgedQuestion;
    std::string m_verdictShown;
    bool m_verdictBeforeDrop = false;
    std::string m_answeredQuestion;
    std::string m_answerGiven;
    std::string m_specialMessage;
};

} // namespace game
