/*
 * Plays one account over the game's protocol, driven by the server's messages and two timers.
 * Received bytes go through the framer to handle(), which folds each message into the room, phase
 * and answer state; only after the whole batch do plan() and keepEven() act on it. plan() starts
 * m_actTimer, and act() sends the buy-in or the answer when it fires. A broken connection leads to
 * lost(), which retries after growing pauses, and finish() is the one way to a final state.
 */
#include "bot.h"

#include "common/text.h"
#include "net/requests.h"
#include "net/rooms.h"

#include <algorithm>
#include <charconv>

namespace bots {

using namespace std::chrono_literals;
using net::Tag;

namespace {

// "Time:" counts whole seconds rounded up: the phase ends somewhere in the last of them.
constexpr qint64 kSecondMs = 1000;
// Aims at the middle of that last second, so the rounding puts the estimate off by half a second
// at most.
constexpr qint64 kRoundingMs = 500;
constexpr std::size_t kMaxPending = 1024 * 1024;

// A code without a label gives a default Money instead of an error, and the bot still asks to join
// that room.
common::Money feeOf(std::string_view roomCode)
{
    const auto label = net::roomLabel(roomCode);
    return label ? net::roomCost(*label) : common::Money{};
}

// from_chars skips no blanks and stops quietly at the first non-digit, hence the trim before it
// and the check of the end after it: "12" gives 12, while "12s", "-1", an empty text and a number
// too large for int give nothing.
std::optional<int> seconds(std::string_view text)
{
    text = common::trimmed(text);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

// A counter added to BotStats must be added here too, or the fleet's totals leave it at zero.
BotStats& BotStats::operator+=(const BotStats& o)
{
    logins += o.logins;
    buyIns += o.buyIns;
    questions += o.questions;
    wins += o.wins;
    wrong += o.wrong;
    noPrize += o.noPrize;
    oddManOut += o.oddManOut;
    tooLate += o.tooLate;
    notEnoughCash += o.notEnoughCash;
    reconnects += o.reconnects;
    stepBacks += o.stepBacks;
    return *this;
}

// The words have to read well after a bot's name, as finish() uses them, and after a number, as
// the closing summary does.
const char* describe(BotEnd end)
{
    switch (end) {
    case BotEnd::Running:
        return "running";
    case BotEnd::Stopped:
        return "left";
    case BotEnd::Refused:
        return "refused by the server (a bot plays only on a server started with --demo, "
               "with the key file of its current run)";
    case BotEnd::AccountInUse:
        return "stopped: its account is logged in elsewhere";
    case BotEnd::ServerGone:
        return "stopped: the server is gone";
    }
    return "";
}

// m_random and m_fee read m_settings, not the moved-from parameter, so m_settings must stay
// declared before them. The answer book is kept by reference and has to outlive the bot.
Bot::Bot(BotSettings settings, const AnswerBook& answers, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_answers(answers),
      m_random(m_settings.seed), m_fee(feeOf(m_settings.roomCode))
{
    m_connection.setEvents(this);
    m_actTimer.setSingleShot(true);
    m_retryTimer.setSingleShot(true);
    connect(&m_actTimer, &QTimer::timeout, this, &Bot::act);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        m_connection.setActive(false);
        m_connection.setActive(true);
    });
}

Bot::~Bot()
{
    // Events are detached first, so that closing the connection cannot run lost() and tell the
    // sink or start a retry during destruction.
    m_connection.setEvents(nullptr);
    m_connection.setActive(false);
}

void Bot::start()
{
    // m_started is never reset, so further calls do nothing, even after the bot has ended.
    if (m_started)
        return;
    m_started = true;
    m_clock.start();
    m_connection.setHost(m_settings.host);
    m_connection.setPort(m_settings.port);
    m_connection.setActive(true);
}

void Bot::stop()
{
    finish(BotEnd::Stopped);
}

void Bot::finish(BotEnd end)
{
    if (m_end != BotEnd::Running)
        return;
    // Set before the connection closes: a close event raised by that finds the bot ended, and
    // lost() returns instead of planning a retry. The guard above makes the first reason stand and
    // the callback run once.
    m_end = end;
    m_actTimer.stop();
    m_retryTimer.stop();
    m_connection.setActive(false);
    m_playing = false;
    m_competing = false;
    tell(describe(end));
    if (m_onEnded)
        m_onEnded(*this);
}

void Bot::tell(const std::string& line) const
{
    if (m_sink)
        m_sink(m_settings.name + ": " + line);
}

void Bot::send(const std::string& text)
{
    try {
        m_connection.sendText(text);
    } catch (const net::NotConnectedError&) {
        // The close event is on its way and brings the reconnect.
    }
}

void Bot::onConnected()
{
    // Drops a message cut short on the previous connection, which would otherwise be joined to the
    // first bytes of this one.
    m_framer = net::Framer();
    send(net::LoginRequest(m_settings.name, m_settings.key));
}

void Bot::onConnectFailed()
{
    lost();
}

void Bot::onClose()
{
    lost();
}

void Bot::lost()
{
    if (m_end != BotEnd::Running)
        return;
    const bool wasPlaying = m_playing;
    m_playing = false;
    m_competing = false;
    m_phase = Phase::Unknown;
    m_actTimer.stop();
    m_connection.setActive(false);
    // With the default settings the pauses are 500, 1000, 2000, 4000, 8000 and 16000 ms, and the
    // seventh loss in a row ends the bot. Given more retries, the next pause would double to 32000
    // and is cut to 30000.
    if (m_failures >= m_settings.maxRetries) {
        finish(BotEnd::ServerGone);
        return;
    }
    auto pause = m_settings.firstRetry;
    for (int i = 0; i < m_failures && pause < m_settings.maxRetryPause; ++i)
        pause *= 2;
    pause = std::min(pause, m_settings.maxRetryPause);
    // Only a login sets this back to zero, so a server that accepts connections but drops them
    // before the login still uses up the retries.
    ++m_failures;
    ++m_stats.reconnects;
    tell(std::string(wasPlaying ? "connection lost" : "no connection") + ", trying again in " +
         std::to_string(pause.count()) + " ms");
    m_retryTimer.start(pause);
}

void Bot::onDataAvailable()
{
    if (m_end != BotEnd::Running)
        return;
    const net::MessageBatch batch = m_framer.feed(m_connection.readAvailable());
    // The end is checked before each message because handle() may finish the bot, and the rest of
    // the batch then no longer matters.
    for (std::size_t i = 0; i < batch.size() && m_end == BotEnd::Running; ++i)
        handle(common::trimmed(batch[i]));
    // No message of the game comes near this; a peer that sends it is not our server.
    if (m_end == BotEnd::Running && m_framer.pending().size() > kMaxPending) {
        tell("the server sent over 1 MiB without a terminator");
        lost();
        return;
    }
    // Deciding once per batch, not per message, keeps the closer from counting competitors halfway
    // through a list that arrived together.
    if (m_end == BotEnd::Running) {
        plan();
        keepEven();
    }
}

void Bot::handle(std::string_view message)
{
    const auto tag = net::findTag(message);
    if (!tag)
        return;
    const std::string payload(net::payloadOf(message, *tag));
    // Every player has a name; an entry without one is no player.
    if ((*tag == Tag::Competitor || *tag == Tag::Watcher || *tag == Tag::UserDelete) &&
        payload.empty())
        return;
    switch (*tag) {
    case Tag::LoginSuccessful:
        m_playing = true;
        m_failures = 0;
        ++m_stats.logins;
        // The room may have changed while the bot was away; the answer to the join fills both sets
        // again.
        m_competitors.clear();
        m_watchers.clear();
        m_phase = Phase::Unknown;
        tell("logged in, joining " + m_settings.roomCode);
        send(net::CurrentQuestionQuery());
        send(net::JoinRoomRequest(m_settings.roomCode));
        break;
    case Tag::InvalidLogin:
    case Tag::NotLoggedIn:
        finish(BotEnd::Refused);
        break;
    case Tag::AlreadyLoggedIn:
        finish(BotEnd::AccountInUse);
        break;
    case Tag::CurrentBalance:
        if (const auto amount = common::parseAmount(payload))
            m_balance = *amount;
        break;
    case Tag::Competitor:
        // Leaving one set before entering the other keeps a name from being counted in both.
        m_watchers.erase(payload);
        m_competitors.insert(payload);
        if (payload == m_settings.name) {
            m_makingEven = false;
            // The server may list this bot again while it competes; only the change from watching
            // counts as a buy-in.
            if (!m_competing) {
                m_competing = true;
                ++m_stats.buyIns;
            }
        }
        break;
    case Tag::Watcher:
        m_competitors.erase(payload);
        m_watchers.insert(payload);
        if (payload == m_settings.name) {
            m_competing = false;
            m_makingEven = false;
        }
        break;
    case Tag::UserDelete:
        m_competitors.erase(payload);
        m_watchers.erase(payload);
        break;
    case Tag::Time:
        if (const auto left = seconds(payload)) {
            // "Time: 10" read at 3000 on the clock puts the end at 3000 + 10000 - 500 = 12500.
            const qint64 leftMs = std::max<qint64>(0, *left * kSecondMs - kRoundingMs);
            m_phaseEndsAt = m_clock.elapsed() + leftMs;
            // The first time told in a phase fixes its length, later ones only correct its end.
            // Zero means not yet known, so a first "Time: 0" is stored as 1.
            if (m_phaseLength == 0)
                m_phaseLength = std::max<qint64>(1, *left * kSecondMs);
        }
        break;
    case Tag::CurrentQuestion:
        // A pause left from the buy-in phase would fire in this one, and plan() starts nothing
        // while the timer runs.
        m_actTimer.stop();
        m_makingEven = false;
        m_phase = Phase::Answer;
        m_phaseLength = 0;
        m_answer.reset();
        // m_answered holds until the next Clear, so a question shown again after the answer went
        // out is neither counted nor answered twice.
        if (m_competing && !m_answered) {
            ++m_stats.questions;
            m_answer = chooseAnswer(m_answers.rightLetter(payload), m_settings.accuracy, m_random);
        }
        break;
    // Starts a new round. Only here are m_decided and m_answered taken back, which limits a bot to
    // one planned decision and one answer per round.
    case Tag::Clear:
        m_actTimer.stop();
        m_makingEven = false;
        m_phase = Phase::BuyIn;
        m_phaseLength = 0;
        m_decided = false;
        m_answered = false;
        m_answer.reset();
        break;
    case Tag::Correct:
        ++m_stats.wins;
        tell(std::string(message));
        break;
    case Tag::WrongAnswer:
        ++m_stats.wrong;
        tell(payload);
        break;
    case Tag::NoPrizesLeft:
        ++m_stats.noPrize;
        tell(payload);
        break;
    case Tag::OddManOut:
        ++m_stats.oddManOut;
        m_competing = false;
        break;
    case Tag::TooLate:
        // A refusal is also a reply to the closer's request, so keepEven() may act again.
        ++m_stats.tooLate;
        m_makingEven = false;
        break;
    case Tag::NotEnoughCash:
        ++m_stats.notEnoughCash;
        m_makingEven = false;
        break;
    default:
        break;
    }
}

// The distribution needs its lower bound first, so the two settings are accepted in either order.
std::chrono::milliseconds Bot::think()
{
    const auto low = std::min(m_settings.thinkMin, m_settings.thinkMax);
    const auto high = std::max(m_settings.thinkMin, m_settings.thinkMax);
    return std::chrono::milliseconds(
        std::uniform_int_distribution<std::int64_t>(low.count(), high.count())(m_random));
}

std::chrono::milliseconds Bot::timeLeft() const
{
    // A day bounds it: our server's phases are shorter, and a timer takes no more than an int
    // of milliseconds.
    constexpr qint64 kDayMs = 24 * 3600 * kSecondMs;
    return std::chrono::milliseconds(
        std::clamp<qint64>(m_phaseEndsAt - m_clock.elapsed(), 0, kDayMs));
}

// m_makingEven allows one request at a time: without it, messages arriving before the server's
// reply would trigger the same request again. A reply about this bot or a change of phase clears
// it.
void Bot::keepEven()
{
    // From its decision to the end of the buy-in phase the closer answers every change: an odd
    // number of competitors would refund the last to buy in, most likely a person who came late.
    if (!m_settings.closer || !m_playing || m_phase != Phase::BuyIn || !m_decided || m_makingEven ||
        m_competitors.size() % 2 == 0)
        return;
    // With three others in, the closer buys in and makes four; if one of them then leaves, three
    // remain and it steps back to leave two.
    if (!m_competing) {
        if (!canAfford())
            return;
        m_makingEven = true;
        send(net::OptInRequest());
        return;
    }
    m_makingEven = true;
    // There is no request to take a buy-in back, but leaving the room refunds it: the closer
    // comes straight back in as a watcher.
    ++m_stats.stepBacks;
    tell("steps back so that the last to buy in keeps an opponent");
    // The join's answer lists the room afresh.
    m_competitors.clear();
    m_watchers.clear();
    // m_competing stays true until the server lists this bot as a watcher.
    send(net::JoinRoomRequest(m_settings.roomCode));
}

bool Bot::canAfford()
{
    // A bot that the room has cleaned out watches instead of asking to be refused every round.
    const bool broke = m_balance && *m_balance < m_fee;
    // An unknown balance counts as enough and leaves the decision to the server. m_toldShort keeps
    // the line to one for each spell of being short.
    if (broke && !m_toldShort)
        tell("watches: its balance is below the fee");
    m_toldShort = broke;
    return !broke;
}

std::chrono::milliseconds Bot::closingMargin() const
{
    // A quarter of the phase, but no less than a request needs to arrive and no more than
    // 1.5 s: in a long phase the closer decides late, once the people in the room have chosen.
    constexpr qint64 kPhaseShare = 4;
    constexpr qint64 kLeastMs = 100;
    constexpr qint64 kMostMs = 1500;
    // A 10 s phase gives 2500, cut to 1500 ms; a 4 s phase gives 1000 ms; a phase first told as
    // "Time: 0" gets the least, 100 ms.
    return std::chrono::milliseconds(
        std::clamp<qint64>(m_phaseLength / kPhaseShare, kLeastMs, kMostMs));
}

void Bot::plan()
{
    // Nothing is planned before the phase's time is known: it bounds every pause.
    if (!m_playing || m_actTimer.isActive() || m_phaseLength == 0)
        return;
    const auto margin = closingMargin();
    if (m_phase == Phase::BuyIn && !m_competing && !m_decided) {
        const auto left = timeLeft();
        // With 9500 ms left of a 10 s phase and a margin of 1500, the closer waits 8000 ms and the
        // others at most 6500, so their buy-ins can reach it before it decides.
        const auto delay = m_settings.closer ? std::max(0ms, left - margin)
                                             : std::min(think(), std::max(0ms, left - 2 * margin));
        m_actTimer.start(delay);
    } else if (m_phase == Phase::Answer && m_competing && m_answer && !m_answered) {
        m_actTimer.start(std::min(think(), std::max(0ms, timeLeft() - margin)));
    }
}

void Bot::act()
{
    if (!m_playing)
        return;
    // The state is checked again because messages may have changed it since plan() without
    // stopping the timer.
    if (m_phase == Phase::BuyIn && !m_competing && !m_decided) {
        // Must come before keepEven(), which does nothing until the decision is marked as made.
        m_decided = true;
        if (m_settings.closer)
            keepEven();
        else if (canAfford())
            send(net::OptInRequest());
    } else if (m_phase == Phase::Answer && m_competing && m_answer && !m_answered) {
        m_answered = true;
        send(net::AnswerRequest(std::string("answer:") + *m_answer));
    }
    // The timer is free again, so anything still open in this phase gets its pause now, not at the
    // next message.
    plan();
}

} // namespace bots
