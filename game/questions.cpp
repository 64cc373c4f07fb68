// The open question, the lit answer button and sending an answer.

#include "game/mainwindowlogic.h"

#include "net/requests.h"

namespace game {

void MainWindowLogic::showQuestion()
{
    if (!m_questionActive)
        return;
    // Built whole and set once: the memo is redrawn once, and not at all when the text is
    // what it was (every player-list message calls this).
    std::string text;
    if (playerIndex(control("lstCompete"), m_userName) < 0)
        text = "You must wait until the next question to compete. You will be prompted to do so "
               "when time for this question expires.\r\n\r\n";
    text += m_currentQuestion;
    control("Memo1").setText(std::move(text));
    control("Panel4").setVisible(true);
    control("Label1").setVisible(true);
    control("Panel2").setVisible(false);
}

void MainWindowLogic::lightAnswer(common::Control& sender)
{
    lightUp(sender);
}

void MainWindowLogic::lightUp(common::Control& image)
{
    auto& lit = control("imgLitButton");
    lit.setPosition(image.left(), image.top());
    lit.setVisible(true);
    lit.setHint(image.hint());
}

void MainWindowLogic::darkenAnswer()
{
    darken();
}

void MainWindowLogic::darken()
{
    auto& lit = control("imgLitButton");
    if (lit.visible())
        lit.setVisible(false);
}

void MainWindowLogic::pressAnswer(MouseButton)
{
    // The unlit picture shows through: the pressed look, for any button.
    control("imgLitButton").setVisible(false);
}

void MainWindowLogic::releaseAnswer(MouseButton button)
{
    // Only the left button captures the mouse, so only its release comes back here; the
    // others land on the unlit picture underneath, which does not answer.
    if (button != MouseButton::Left)
        return;
    auto& lit = control("imgLitButton");
    lit.setVisible(true);
    sendAnswer(lit.hint());
}

void MainWindowLogic::sendAnswer(std::string_view answerText)
{
    // A copy: a box below lets server messages run, and they may move the light.
    const std::string answer(answerText);
    if (answer.empty())
        return;
    if (control("lstCompete").items().indexOfIgnoringCase(m_userName) < 0) {
        m_deps.dialogs.information("You cannot send an answer to the question unless you are "
                                   "competing in this room.  You have either already won or "
                                   "lost.");
        return;
    }
    if (control("radYes").checked() &&
        !m_deps.dialogs.confirm("You have answered " + answer +
                                ".  Are you sure this is the answer you want to submit?"))
        return;
    m_deps.connection.sendText(net::AnswerRequest(answer));
}

} // namespace game
