/*
 * Speaks the server's protocol over a bare socket and turns the byte stream into a list of
 * messages. readAll() collects bytes in m_pending, cuts them at the terminator and appends the
 * pieces to m_messages, from which nothing is removed. m_taken is the index of the first message
 * not yet handed out: the take functions search from there and move it past what they return.
 * drain() and sync() both send a log request as a marker, but sync() has its reply swallowed in
 * readAll().
 */
#include "rawclient.h"

#include "eventwait.h"

#include "common/text.h"
#include "net/framing.h"
#include "net/messages.h"
#include "net/requests.h"

#include <QHostAddress>

namespace testing_support {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool isLogReply(std::string_view message)
{
    return message.starts_with(net::tagText(net::Tag::LogFile));
}

} // namespace

RawClient::RawClient(std::uint16_t port, Mode mode) : RawClient(port, mode, nullptr) {}

RawClient::RawClient(std::uint16_t port, const QHostAddress& from)
    : RawClient(port, Mode::Reading, &from)
{
}

RawClient::RawClient(std::uint16_t port, Mode mode, const QHostAddress* from)
    : m_socket(std::make_unique<QTcpSocket>())
{
    // Binding comes before connecting, as it sets the address the server sees.
    if (from)
        m_socket->bind(*from);
    if (mode == Mode::Reading) {
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, m_socket.get(),
                         [this] { readAll(); });
    } else {
        // With no readyRead handler and a bounded buffer, Qt stops fetching at 1024 bytes and the
        // rest stays in the kernel.
        m_socket->setReadBufferSize(1024);
    }
    QObject::connect(m_socket.get(), &QTcpSocket::disconnected, m_socket.get(), [this, mode] {
        // Takes in the last bytes before m_closed is set, so a wait that ends on the close finds
        // every message.
        if (mode == Mode::Reading)
            readAll();
        m_closed = true;
    });
    m_socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    m_connected = m_socket->waitForConnected(kDeadlineMs);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

RawClient::~RawClient()
{
    // abort() can emit disconnected, whose handler would then run on an object being destroyed;
    // the signals are cut first.
    m_socket->disconnect();
    m_socket->abort();
}

void RawClient::pauseReading()
{
    m_paused = true;
    m_socket->setReadBufferSize(1024);
}

void RawClient::resumeReading()
{
    m_paused = false;
    m_socket->setReadBufferSize(0);
    // Bytes that arrived during the pause may bring no new readyRead, so they are fetched here.
    readAll();
}

void RawClient::readAll()
{
    if (!m_socket->isOpen() || m_paused)
        return;
    const QByteArray data = m_socket->readAll();
    m_pending.append(data.constData(), static_cast<std::size_t>(data.size()));
    // One read may hold several messages or part of one: "A***B***C" yields A and B, and C stays
    // pending until its terminator comes.
    for (;;) {
        const auto at = m_pending.find(net::kTerminator);
        if (at == std::string::npos)
            break;
        std::string message = common::trim(std::string_view(m_pending).substr(0, at));
        m_pending.erase(0, at + net::kTerminator.size());
        // While a sync() is outstanding, a log reply is counted for it and not kept. After two
        // syncs the first two log replies vanish this way, and a third is stored.
        if (m_syncReplies < m_syncsSent && isLogReply(message)) {
            ++m_syncReplies;
            continue;
        }
        m_messages.push_back(std::move(message));
    }
}

void RawClient::send(std::string_view text)
{
    m_socket->write(text.data(), static_cast<qint64>(text.size()));
    m_socket->flush();
}

std::size_t RawClient::waitForMessage(const std::function<bool(const std::string&)>& matches,
                                      int timeoutMs)
{
    // Kept across the polls, so each message is tested once. m_taken does not move here, so a wait
    // that times out loses nothing.
    std::size_t at = m_taken;
    const bool arrived = waitUntil(
        [&] {
            for (; at < m_messages.size(); ++at)
                if (matches(m_messages[at]))
                    return true;
            return false;
        },
        timeoutMs);
    return arrived ? at : kNone;
}

RawClient::Messages RawClient::take(std::size_t through)
{
    // The end is inclusive: with m_taken at 2 and through at 4, messages 2, 3 and 4 are returned
    // and m_taken becomes 5.
    Messages out(m_messages.begin() + static_cast<std::ptrdiff_t>(m_taken),
                 m_messages.begin() + static_cast<std::ptrdiff_t>(through) + 1);
    m_taken = through + 1;
    return out;
}

RawClient::Messages RawClient::takeUntil(std::string_view text, int timeoutMs)
{
    const std::size_t at =
        waitForMessage([&](const std::string& m) { return m == text; }, timeoutMs);
    return at == kNone ? Messages{} : take(at);
}

RawClient::Messages RawClient::takeThroughPrefix(std::string_view prefix, int timeoutMs)
{
    const std::size_t at =
        waitForMessage([&](const std::string& m) { return m.starts_with(prefix); }, timeoutMs);
    return at == kNone ? Messages{} : take(at);
}

std::string RawClient::takeStartingWith(std::string_view prefix, int timeoutMs)
{
    const Messages got = takeThroughPrefix(prefix, timeoutMs);
    return got.empty() ? std::string() : got.back();
}

RawClient::Messages RawClient::takeAll()
{
    Messages out(m_messages.begin() + static_cast<std::ptrdiff_t>(m_taken), m_messages.end());
    m_taken = m_messages.size();
    return out;
}

RawClient::Messages RawClient::drain()
{
    send(net::GetLogRequest());
    // A connection the server has closed answers nothing: no use waiting the deadline out.
    std::size_t reply = kNone;
    waitUntil(
        [&] {
            for (std::size_t at = m_taken; at < m_messages.size(); ++at)
                if (isLogReply(m_messages[at])) {
                    reply = at;
                    return true;
                }
            return m_closed;
        },
        kDeadlineMs);
    Messages out;
    // Without a reply everything received is handed out, followed by the entry that says so.
    const std::size_t end = reply == kNone ? m_messages.size() : reply;
    for (; m_taken < end; ++m_taken)
        if (!isLogReply(m_messages[m_taken]))
            out.push_back(m_messages[m_taken]);
    if (reply == kNone)
        out.push_back("<no reply to GET_LOG>");
    else
        m_taken = reply + 1;
    return out;
}

void RawClient::sync()
{
    ++m_syncsSent;
    send(net::GetLogRequest());
}

bool RawClient::waitClosed(int timeoutMs)
{
    return waitUntil([this] { return m_closed; }, timeoutMs);
}

std::string RawClient::login(std::string_view user, std::string_view password)
{
    send(net::LoginRequest(user, password));
    const auto isReply = [](const std::string& m) {
        using net::Tag;
        for (const Tag tag : {Tag::LoginSuccessful, Tag::InvalidLogin, Tag::AlreadyLoggedIn})
            if (m == net::tagText(tag))
                return true;
        return false;
    };
    // Messages ahead of the reply are taken along with it and dropped, so later calls do not see
    // them.
    const std::size_t at = waitForMessage(isReply, kDeadlineMs);
    return at == kNone ? std::string() : take(at).back();
}

std::string RawClient::firstReplyToLogin(std::string_view user, std::string_view password)
{
    send(net::LoginRequest(user, password));
    // Every message starts with the empty prefix, so this takes the first one not yet taken.
    const Messages got = takeThroughPrefix("");
    return got.empty() ? std::string() : got.back();
}

RawClient::Messages RawClient::join(std::string_view roomCode)
{
    // Both requests go out in a single write, the query ahead of the join.
    send(net::CurrentQuestionQuery() + net::JoinRoomRequest(roomCode));
    return takeThroughPrefix(net::tagText(net::Tag::Time));
}

} // namespace testing_support
