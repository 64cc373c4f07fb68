#include "game/round.h"

#include "common/money.h"
#include "common/text.h"
#include "game/playerlists.h"
#include "game/rooms.h"
#include "game/serversession.h"
#include "net/requests.h"
#include "net/rooms.h"

namespace game {

namespace {

constexpr std::string_view kTimeUpNotice =
    "Time is up!  You have until the time expires (look to the left or above this window under "
    "Time:) to Buy-In for the next question.  Click the \"Buy-In\" button below to compete in "
    "the next question.";

} // namespace

Round::Round(forms::MainWindowControls& controls, common::Dialogs& dialogs, ServerSession& session,
             Rooms& rooms, PlayerLists& players)
    : m_controls(controls), m_dialogs(dialogs), m_session(session), m_rooms(rooms),
      m_players(players)
{
    // The answer pictures carry their answer texts as hints (data, never a tooltip), and the
    // lit picture moves onto whichever is under the mouse.
    struct Answer {
        common::Control& picture;
        const char* answer;
        int left;
    };
    for (const Answer& a :
         {Answer{m_controls.imgNeon1d, "answer:a", 14}, Answer{m_controls.Image6, "answer:b", 127},
          Answer{m_controls.Image7, "answer:c", 240}, Answer{m_controls.Image8, "answer:d", 354}}) {
        a.picture.setHint(a.answer);
        a.picture.setPosition(a.left, 9);
    }
    m_controls.imgLitButton.setPosition(14, 9);
}

void Round::reset()
{
    m_notCompeting = true;
    m_specialMessage.clear();
    forgetQuestion();
    m_questionActive = false;
    m_learningPlace = false;
    m_attention.forgetTurn();
}

void Round::forgetQuestion()
{
    m_judgedQuestion.clear();
    m_verdictShown.clear();
    m_verdictBeforeDrop = false;
    m_answeredQuestion.clear();
    m_answerGiven.clear();
}

void Round::connectionLost()
{
    m_notCompeting = true;
    if (!m_judgedQuestion.empty())
        m_verdictBeforeDrop = true;
    m_questionActive = false;
    m_learningPlace = false;
    m_players.clear();
    // The time and the prizes left were the room's, and the room tells nothing any more: they
    // read as before the first word from a server, and the room's state after a login back
    // brings them again.
    m_controls.Label7.setCaption("0");
    m_controls.Label16.setCaption("0");
    m_controls.lblCurrentRoom.setCaption("Current Room: " + m_rooms.current());
}

void Round::competitorListed()
{
    keepListedPlace();
    showQuestion();
}

void Round::keepListedPlace()
{
    // The whole entry, as for answers and room changes: an entry the server has rewritten with
    // a result is a question already decided, and so is one whose verdict came before the drop
    // (the room lists its competitors by the bare name until it ends).
    const bool judged = !m_judgedQuestion.empty() && m_judgedQuestion == m_currentQuestion;
    if (m_learningPlace && !judged && m_players.listsCompetitor(m_session.userName()))
        m_notCompeting = false;
}

void Round::buyIn()
{
    if (!m_notCompeting) {
        m_dialogs.information("You have already bought in.");
        return;
    }
    if (net::isFreeRoom(m_rooms.current())) {
        if (!m_dialogs.confirm("You will not be charged for this entry. In money rooms, a "
                               "confirmation dialog such as this will appear before we charge "
                               "your account, informing you of both the cost and potential "
                               "charge for each question.  Would you like to continue with the "
                               "free tournament?"))
            return;
    } else {
        // The caption is "$" and the amount; "N/A" before the first balance does not convert,
        // and the click then does nothing at all.
        const std::string_view caption = m_controls.lblBalance.caption();
        const auto balance = common::parseAmount(caption.empty() ? caption : caption.substr(1));
        if (!balance)
            return;
        const common::Money cost = m_rooms.cost();
        if (*balance < cost) {
            m_dialogs.information("You do not have enough money to process this transaction.  "
                                  "Please add some more.");
            return;
        }
        std::string fee = common::printAmount(cost);
        if (common::contains(fee, "."))
            fee += "0";
        const std::string prize = common::printAmount(m_rooms.prize());
        if (!m_dialogs.confirm("Your account will be charged $" + fee +
                               " for this entry.  If you win (by answering the question "
                               "correctly before of the prizes in the room are taken), you will "
                               "be awarded $" +
                               prize + ".  Would you like to continue?"))
            return;
    }
    // Competing only once the buy-in has gone out: a connection lost meanwhile leaves the
    // player free to change rooms and to close without the competing question.
    if (m_session.send(net::OptInRequest()))
        m_notCompeting = false;
}

void Round::showQuestion()
{
    if (!m_questionActive)
        return;
    // Built whole and set once: the memo is redrawn once, and not at all when the text is
    // what it was (every player-list message calls this).
    std::string text;
    if (m_players.competitorIndex(m_session.userName()) < 0)
        text = "You must wait until the next question to compete. You will be prompted to do so "
               "when time for this question expires.\r\n\r\n";
    text += m_currentQuestion;
    m_controls.Memo1.setText(std::move(text));
    m_controls.Panel4.setVisible(true);
    m_controls.Label1.setVisible(true);
    m_controls.Panel2.setVisible(false);
}

void Round::lightAnswer(const common::Control& picture)
{
    auto& lit = m_controls.imgLitButton;
    lit.setPosition(picture.left(), picture.top());
    lit.setVisible(true);
    lit.setHint(picture.hint());
}

void Round::darkenAnswer()
{
    auto& lit = m_controls.imgLitButton;
    if (lit.visible())
        lit.setVisible(false);
}

void Round::pressAnswer(MouseButton)
{
    // The unlit picture shows through: the pressed look, for any button.
    m_controls.imgLitButton.setVisible(false);
}

void Round::releaseAnswer(MouseButton button)
{
    // Only the left button captures the mouse, so only its release comes back here; the
    // others land on the unlit picture underneath, which does not answer.
    if (button != MouseButton::Left)
        return;
    auto& lit = m_controls.imgLitButton;
    lit.setVisible(true);
    sendAnswer(lit.hint());
}

void Round::sendAnswer(std::string_view answerText)
{
    // A copy: a box below lets server messages run, and they may move the light.
    const std::string answer(answerText);
    if (answer.empty())
        return;
    // Judged is decided, even while the room lists the player by the bare name (as it does to
    // a login back until the question ends): a second answer would only be ignored.
    if (!m_players.listsCompetitor(m_session.userName()) || questionJudged()) {
        m_dialogs.information("You cannot send an answer to the question unless you are "
                              "competing in this room.  You have either already won or "
                              "lost.");
        return;
    }
    if (m_controls.radYes.checked() &&
        !m_dialogs.confirm("You have answered " + answer +
                           ".  Are you sure this is the answer you want to submit?"))
        return;
    if (m_session.send(net::AnswerRequest(answer)) && m_questionActive) {
        m_answeredQuestion = m_currentQuestion;
        m_answerGiven = answer;
    }
}

std::array<common::Control*, 4> Round::answerPictures()
{
    return {&m_controls.imgNeon1d, &m_controls.Image6, &m_controls.Image7, &m_controls.Image8};
}

void Round::answerByKey(int choice)
{
    // The pictures can be clicked only while the answer panel shows; a key gets no more.
    if (!m_questionActive || !m_controls.Panel4.visible() || choice < 0 || choice > 3)
        return;
    common::Control& picture = *answerPictures()[static_cast<std::size_t>(choice)];
    lightAnswer(picture);
    sendAnswer(picture.hint());
}

void Round::showBalance(std::string_view amount)
{
    m_controls.lblBalance.setCaption(common::appendZeros('$' + std::string(amount)));
}

void Round::showPrizesLeft(std::string_view count)
{
    m_controls.Label16.setCaption(std::string(count));
}

void Round::showTime(std::string_view payload)
{
    const std::string time(payload);
    m_controls.Label7.setCaption(time);
    m_controls.lblCurrentRoom.setCaption("Current Room: " + m_rooms.current() + " - Time: " + time);
    // The room's description of itself ends with the time. A tick that comes before it (the
    // room's clock reaches a place taken over before its player has asked to join) finds the
    // player in neither list, and the place is still to be learnt.
    if (m_learningPlace && m_players.listsAnywhere(m_session.userName()))
        m_learningPlace = false;
}

void Round::openQuestion(std::string_view question)
{
    m_questionActive = true;
    m_currentQuestion = question;
    showQuestion();
    // Back in a question answered before a drop: the light on the answer given, as it was
    // left by the click.
    if (!m_answeredQuestion.empty() && m_answeredQuestion == m_currentQuestion) {
        for (common::Control* picture : answerPictures())
            if (picture->hint() == m_answerGiven)
                lightAnswer(*picture);
    }
    m_attention.questionOpened(m_rooms.current(), m_currentQuestion);
}

void Round::timeUp()
{
    m_notCompeting = true;
    m_questionActive = false;
    forgetQuestion();
    std::string text(kTimeUpNotice);
    if (!m_specialMessage.empty()) {
        // A line of its own that starts with a line break: an empty line, then the message.
        text += "\r\n\r\n";
        text += m_specialMessage;
    }
    m_controls.Memo1.setText(std::move(text));
    m_controls.Panel4.setVisible(false);
    m_controls.Label1.setVisible(false);
    m_controls.Panel2.setVisible(true);
    // A place taken over in the buy-in phase: the room lists the player among the competitors
    // and then puts the window in the buy-in view, which is no end of that buy-in.
    keepListedPlace();
    m_attention.buyInStarted(m_rooms.current());
}

void Round::tooLate()
{
    m_notCompeting = true;
    m_dialogs.information("You tried to buy-in for this tournament too late.  Please try again "
                          "on the next question.");
}

void Round::notEnoughCash()
{
    m_notCompeting = true;
    m_dialogs.information("You do not have enough in your account to complete this "
                          "transaction.  Please add some more.");
}

void Round::oddManOut()
{
    m_notCompeting = true;
    m_dialogs.information(
        "There was an odd number of players, and you were the last person to buy-in for this "
        "question. Please wait until the next question to compete.  It would not be fair to "
        "you to allow you to compete, when there is less than 1 prize for every two players.  "
        "Your account has been credited.");
    showQuestion();
}

void Round::showVerdict(std::string_view verdict)
{
    if (m_verdictBeforeDrop && questionJudged() && verdict == m_verdictShown) {
        m_verdictBeforeDrop = false;
        return;
    }
    if (m_questionActive) {
        m_judgedQuestion = m_currentQuestion;
        m_verdictShown = verdict;
        m_verdictBeforeDrop = false;
    }
    m_dialogs.information(verdict);
}

void Round::answerJudged(std::string_view verdict)
{
    m_notCompeting = true;
    showVerdict(verdict);
}

void Round::noPrizeLeft(std::string_view verdict)
{
    showVerdict(verdict);
}

} // namespace game
