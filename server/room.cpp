/*
 * Runs one game room as a cycle of buy-in and question, driven by a phase timer while a second
 * timer repeats the time left. The first join wakes the room, finishPhase moves it from one phase
 * to the next, and the last leave puts it to sleep. The member and competitor lists hold pointers
 * to sessions the room does not own, and the room, competing and answered fields of a session have
 * to change together with those lists. In a paid room a buy-in is charged once and then either
 * refunded or settled once, by whichever of answer, leave or the phase change gets there first.
 */
#include "room.h"

#include "common/text.h"
#include "net/messages.h"
#include "net/rooms.h"

#include <QDateTime>

#include <algorithm>

namespace server {

using common::Money;
using net::Tag;

Room::Room(std::string_view label, const QuestionBank& bank, std::uint32_t seed,
           const ServerConfig& config, Connections& connections, Cashier& cashier,
           const ServerLog& log)
    : m_label(label), m_code(net::FormatRoomName(label)), m_fee(net::roomCost(label)),
      m_prize(net::roomPrize(label)), m_free(net::isFreeRoom(label)), m_deck(bank, seed),
      m_config(config), m_connections(connections), m_cashier(cashier), m_log(log)
{
    // One shot, because each phase starts it again with its own length; the tick timer keeps
    // repeating.
    m_phaseTimer.setSingleShot(true);
    m_phaseTimer.setTimerType(Qt::PreciseTimer);
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_phaseTimer, &QTimer::timeout, &m_phaseTimer,
                     [this] { m_connections.guarded([this] { finishPhase(); }); });
    QObject::connect(&m_tickTimer, &QTimer::timeout, &m_tickTimer,
                     [this] { m_connections.guarded([this] { tick(); }); });
}

void Room::broadcast(std::string_view bytes, const Session* except)
{
    // Remote members are left to the link, or they would get the bytes twice.
    for (Session* m : m_members)
        if (m != except && !m->remote)
            send(*m, bytes);
    if (m_link)
        m_link->broadcast(*this, bytes, except);
}

void Room::join(Session& s)
{
    m_members.push_back(&s);
    s.room = this;
    standDown(s);
    m_log.event("join", {{"account", s.name}, {"conn", s.id}, {"room", m_code}});
    sendPlayersAndQuestion(s);
    broadcast(net::serverMessage(Tag::Watcher, s.name), &s);
    if (m_phase == Phase::Sleeping)
        startBuyIn(); // its first "Time:" reaches the joiner too
    else
        send(s, net::serverMessage(Tag::Time, std::to_string(secondsLeft())));
}

void Room::sendPlayersAndQuestion(Session& s)
{
    if (!m_config.notice.empty())
        send(s, net::serverMessage(Tag::SpecialMessage, m_config.notice));
    for (Session* c : m_competitors)
        send(s, net::serverMessage(Tag::Competitor, c->name));
    // Competitors were listed above and are skipped here, so each member appears once, the joiner
    // included.
    for (Session* m : m_members)
        if (!m->competing)
            send(s, net::serverMessage(Tag::Watcher, m->name));
    send(s, net::serverMessage(Tag::PrizeCount, std::to_string(m_prizesLeft)));
    m_cashier.sendBalance(s);
    // Without an open question the client still shows whatever it showed before (the
    // welcome text, or another room's question); "Clear!!!" puts it in the buy-in view.
    if (m_phase == Phase::Answer)
        send(s, net::serverMessage(Tag::CurrentQuestion, m_questionText));
    else
        send(s, net::serverMessage(Tag::Clear));
}

void Room::sendState(Session& s)
{
    sendPlayersAndQuestion(s);
    send(s, net::serverMessage(Tag::Time, std::to_string(secondsLeft())));
    if (s.verdictOwed) {
        // The client learns the room first, so that the verdict finds the question it is on.
        s.verdictOwed = false;
        m_log.event("verdict_again", {{"account", s.name}, {"conn", s.id}, {"room", m_code}});
        send(s, s.verdict);
    }
}

void Room::standDown(Session& s)
{
    // Touches only the session. A caller that ends a competitor's place must also take it out of
    // m_competitors.
    s.competing = false;
    s.answered = false;
    s.verdict.clear();
    s.verdictOwed = false;
}

void Room::handOver(Session& from, Session& to)
{
    if (from.room != this || to.room)
        return;
    // Replaced where it stands, so the new connection keeps its position in the buy-in order,
    // which decides who is the odd man out.
    std::replace(m_members.begin(), m_members.end(), &from, &to);
    std::replace(m_competitors.begin(), m_competitors.end(), &from, &to);
    to.room = this;
    to.competing = from.competing;
    to.answered = from.answered;
    // Whether the old connection still got the verdict out to its client is unknown: the new
    // one is told again.
    to.verdict = std::move(from.verdict);
    to.verdictOwed = !to.verdict.empty();
    to.resumed = true;
    // With no room set, a later leave() of the old connection returns at once and cannot refund or
    // settle the buy-in that has moved on.
    from.room = nullptr;
    standDown(from);
    m_log.event("take_place", {{"account", to.name},
                               {"conn", to.id},
                               {"room", m_code},
                               {"from_conn", from.id},
                               {"from_account", from.name}});
    if (to.name != from.name) {
        // The lists show the name as each login typed it.
        broadcast(net::serverMessage(Tag::UserDelete, from.name), &to);
        broadcast(net::serverMessage(to.competing ? Tag::Competitor : Tag::Watcher, to.name), &to);
    }
}

void Room::leave(Session& s)
{
    if (s.room != this)
        return;
    m_members.erase(std::find(m_members.begin(), m_members.end(), &s));
    std::string_view buyIn;
    if (s.competing) {
        m_competitors.erase(std::find(m_competitors.begin(), m_competitors.end(), &s));
        if (!m_free) {
            // A paid place ends in one of three ways: refunded before the question, settled as a
            // loss during it, or left alone because answer() has already settled it. In the last
            // case the log's buyin field stays empty.
            if (m_phase == Phase::BuyIn) {
                m_cashier.refundBuyIn(s);
                buyIn = "refunded";
            } else if (!s.answered) {
                m_cashier.settle(s, Money{}, recordFor("", false));
                buyIn = "lost";
            }
        }
    }
    standDown(s);
    m_log.event("leave", {{"account", s.name},
                          {"conn", s.id},
                          {"room", m_code},
                          {"buyin", buyIn},
                          {"refund", buyIn == "refunded" ? common::printDollarsWithCents(m_fee)
                                                         : std::string()}});
    s.room = nullptr;
    broadcast(net::serverMessage(Tag::UserDelete, s.name));
    if (m_members.empty())
        sleep();
}

void Room::buyIn(Session& s)
{
    // Tested before competing: a competitor who asks again during a question is told it is too
    // late, while during the buy-in a repeat is ignored and not charged twice.
    if (m_phase == Phase::Answer) {
        m_log.event("buyin", {{"result", "refused"},
                              {"reason", "too_late"},
                              {"account", s.name},
                              {"room", m_code}});
        send(s, net::serverMessage(Tag::TooLate));
        return;
    }
    if (s.competing)
        return;
    // A free room never gets as far as the charge. A refused charge returns before the competitor
    // list changes.
    if (!m_free && !m_cashier.chargeBuyIn(s, m_code, m_fee)) {
        m_log.event("buyin", {{"result", "refused"},
                              {"reason", "not_enough_cash"},
                              {"account", s.name},
                              {"room", m_code}});
        send(s, net::serverMessage(Tag::NotEnoughCash));
        return;
    }
    standDown(s);
    s.competing = true;
    m_competitors.push_back(&s);
    m_log.event("buyin", {{"result", "ok"}, {"account", s.name}, {"room", m_code}, {"fee", m_fee}});
    m_cashier.sendBalance(s);
    broadcast(net::serverMessage(Tag::Competitor, s.name));
}

// Reads m_question, so it may be called only while a question is open. Time and date are those of
// the question's start, the same for all its records.
net::LogRecord Room::recordFor(std::string yourAnswer, bool won) const
{
    net::LogRecord r;
    r.time = m_questionTime;
    r.date = m_questionDate;
    r.question = m_questionText;
    r.yourAnswer = std::move(yourAnswer);
    r.rightAnswer = std::string(1, m_question->answerLetter());
    r.won = won;
    r.prize = m_prize;
    return r;
}

void Room::answer(Session& s, char given)
{
    if (m_phase != Phase::Answer || !s.competing)
        return;
    if (s.answered) {
        // Only the first answer counts; the client has its verdict (or is sent it again when
        // it comes back on another connection).
        m_log.event("ignored", {{"account", s.name},
                                {"conn", s.id},
                                {"what", "answer_again"},
                                {"room", m_code}});
        return;
    }
    s.answered = true;
    const bool right = given == m_question->answerLetter();
    // With 4 competitors in a paid room there are 2 prizes: the first two right answers win, and a
    // third right one is settled at zero.
    const bool wins = right && m_prizesLeft > 0;
    // Settled at once, win or lose; answered is already set, which keeps endQuestion() and leave()
    // from settling it again.
    if (!m_free)
        m_cashier.settle(s, wins ? m_prize : Money{}, recordFor(std::string(1, given), wins));
    if (wins) {
        --m_prizesLeft;
        m_log.event("answer", {{"account", s.name},
                               {"room", m_code},
                               {"given", std::string_view(&given, 1)},
                               {"result", "won"},
                               {"prize", m_prize}});
        judged(s, net::correctAnswerMessage(m_free ? std::nullopt : std::optional<Money>(m_prize)));
        broadcast(
            net::serverMessage(Tag::UpdateWinner, net::winnerEntry(s.name, m_prize)));
        broadcast(net::serverMessage(Tag::PrizeCount, std::to_string(m_prizesLeft)));
        m_cashier.sendBalance(s);
        return;
    }
    m_log.event("answer", {{"account", s.name},
                           {"room", m_code},
                           {"given", std::string_view(&given, 1)},
                           {"result", right ? "no_prize_left" : "wrong"}});
    if (right)
        judged(s, net::serverMessage(Tag::NoPrizesLeft, net::kNoPrizeLeftText));
    else
        judged(s, net::serverMessage(Tag::WrongAnswer,
                                     net::wrongAnswerText(m_question->answerLetter())));
    broadcast(net::serverMessage(Tag::UpdateLoser, net::loserEntry(s.name, m_fee)));
}

void Room::judged(Session& s, std::string verdict)
{
    // Sent before the move, which takes the text out of the parameter. The kept verdict is what
    // handOver() passes to a new connection.
    send(s, verdict);
    s.verdict = std::move(verdict);
    s.verdictOwed = false;
}

void Room::sendOpenQuestion(Session& s)
{
    if (m_phase == Phase::Answer)
        send(s, net::serverMessage(Tag::CurrentQuestion, m_questionText));
}

int Room::secondsLeft() const
{
    const auto left = m_deadline - m_config.now();
    if (left <= Clock::duration::zero())
        return 0;
    // Rounds up, so the last part of a second still shows as 1: 1500 ms gives 2499 / 1000 = 2, and
    // 1 ms gives 1.
    return static_cast<int>(
        (std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 999) / 1000);
}

void Room::startTimers(std::chrono::milliseconds phase)
{
    // Without timers the phase ends only when finishPhase() is called.
    if (!m_config.timers)
        return;
    m_phaseTimer.start(phase);
    m_tickTimer.start(m_config.tick);
}

void Room::startBuyIn()
{
    m_phase = Phase::BuyIn;
    // Set before the broadcast, because secondsLeft() counts towards this deadline, whether or not
    // timers run.
    m_deadline = m_config.now() + m_config.buyInPhase;
    startTimers(m_config.buyInPhase);
    broadcast(net::serverMessage(Tag::Time, std::to_string(secondsLeft())));
}

void Room::startQuestion()
{
    // Paid rooms play in even numbers. With 5 competitors the last to buy in is refunded and goes
    // back to watching, and 4 play for 2 prizes; a single competitor is sent back too, and the
    // question runs with no prize.
    if (!m_free && m_competitors.size() % 2 == 1) {
        Session* last = m_competitors.back();
        m_competitors.pop_back();
        last->competing = false;
        m_cashier.refundBuyIn(*last);
        m_log.event("odd_man_out", {{"account", last->name}, {"room", m_code}, {"refund", m_fee}});
        send(*last, net::serverMessage(Tag::OddManOut));
        m_cashier.sendBalance(*last);
        broadcast(net::serverMessage(Tag::Watcher, last->name));
    }
    const int competitors = static_cast<int>(m_competitors.size());
    // In a free room there is a prize for each competitor, so no right answer comes too late.
    m_prizesLeft = m_free ? competitors : competitors / 2;
    // Points into the bank, not at a copy, so the bank must stay unchanged while the question is
    // open.
    m_question = &m_deck.next();
    m_questionText = m_question->wireText();
    const QDateTime now = QDateTime::currentDateTime();
    m_questionTime = now.toString(QStringLiteral("HH:mm:ss")).toStdString();
    m_questionDate = now.toString(QStringLiteral("MM/dd/yyyy")).toStdString();
    m_phase = Phase::Answer;
    m_deadline = m_config.now() + m_config.answerPhase;
    startTimers(m_config.answerPhase);
    m_log.event("question",
                {{"room", m_code}, {"competitors", competitors}, {"prizes", m_prizesLeft}});
    broadcast(net::serverMessage(Tag::CurrentQuestion, m_questionText));
    broadcast(net::serverMessage(Tag::PrizeCount, std::to_string(m_prizesLeft)));
    broadcast(net::serverMessage(Tag::Time, std::to_string(secondsLeft())));
}

void Room::endQuestion()
{
    // Those who answered were settled in answer(). This has to run before standDown() clears
    // answered and before m_question is reset, since recordFor() reads it.
    for (Session* c : m_competitors) {
        if (c->answered)
            continue;
        if (!m_free)
            m_cashier.settle(*c, Money{}, recordFor("", false));
        m_log.event("answer", {{"account", c->name}, {"room", m_code}, {"result", "none"}});
        broadcast(
            net::serverMessage(Tag::UpdateLoser, net::loserEntry(c->name, m_fee)));
    }
    m_log.event("question_over", {{"room", m_code}});
    broadcast(net::serverMessage(Tag::Clear));
    for (Session* c : m_competitors) {
        broadcast(net::serverMessage(Tag::Watcher, c->name));
        // Its verdict too: after the question it would read as one on whatever the client
        // shows next.
        standDown(*c);
    }
    m_competitors.clear();
    m_question = nullptr;
    m_questionText.clear();
}

// A question leads straight into the next buy-in, and it runs even if nobody bought in. Asleep,
// the call does nothing.
void Room::finishPhase()
{
    if (m_phase == Phase::BuyIn) {
        startQuestion();
    } else if (m_phase == Phase::Answer) {
        endQuestion();
        startBuyIn();
    }
}

void Room::tick()
{
    const int left = secondsLeft();
    // Zero is not sent; the phase that follows broadcasts its own time.
    if (m_phase != Phase::Sleeping && left > 0)
        broadcast(net::serverMessage(Tag::Time, std::to_string(left)));
}

bool Room::rewind()
{
    if (!m_members.empty())
        return false;
    sleep();
    // Returns at once if nothing was dealt since the last restart.
    m_deck.restart();
    return true;
}

// Drops the competitors without refunds, so it must run only on an empty room: leave() and
// rewind() both test m_members first.
void Room::sleep()
{
    m_phaseTimer.stop();
    m_tickTimer.stop();
    m_phase = Phase::Sleeping;
    m_competitors.clear();
    m_question = nullptr;
    m_questionText.clear();
    m_prizesLeft = 0;
}

} // namespace server
