// A bot against a peer that is not our server: whatever it sends, the bot neither crashes nor
// stalls, and it keeps playing or reconnects.

#include "demoserver.h"

#include "bots/bot.h"
#include "tests/support/eventwait.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using bots::Bot;
using bots::BotEnd;
using testing_support::kDeadlineMs;
using testing_support::waitUntil;

// Accepts bots, answers every login with LOGIN_SUCCESSFUL and records what each sends.
class ScriptedPeer final {
public:
    ScriptedPeer()
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_listener, &QTcpServer::newConnection, &m_listener, [this] {
            while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
                m_sockets.emplace_back(socket);
                m_received.emplace_back();
                const std::size_t index = m_sockets.size() - 1;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
                    m_received[index] += socket->readAll().toStdString();
                    if (m_received[index].starts_with("LOGIN:") && !m_loggedIn[index]) {
                        m_loggedIn[index] = true;
                        socket->write("LOGIN_SUCCESSFUL***");
                    }
                });
                m_loggedIn.push_back(false);
            }
        });
    }

    quint16 port() const { return m_listener.serverPort(); }
    std::size_t connections() const { return m_sockets.size(); }
    void sendToLatest(const std::string& bytes)
    {
        m_sockets.back()->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    const std::string& receivedByLatest() const { return m_received.back(); }

private:
    QTcpServer m_listener;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
    std::vector<std::string> m_received;
    std::vector<bool> m_loggedIn;
};

bots::BotSettings settingsFor(quint16 port)
{
    bots::BotSettings s;
    s.port = port;
    s.name = "bot1";
    s.key = std::string(64, 'a');
    s.thinkMin = 5ms;
    s.thinkMax = 20ms;
    s.firstRetry = 20ms;
    s.maxRetries = 3;
    return s;
}

TEST(BotAgainstAStrangePeer, OddMessagesChangeNothingAndItStillBuysIn)
{
    ScriptedPeer peer;
    const server::QuestionBank bank = bots_tests::smallBank();
    const bots::AnswerBook answers(bank);
    bots::BotSettings closer = settingsFor(peer.port());
    closer.closer = true;
    Bot bot(closer, answers);
    bot.start();
    ASSERT_TRUE(waitUntil([&] { return bot.playing(); }, kDeadlineMs));
    ASSERT_TRUE(
        waitUntil([&] { return peer.receivedByLatest().find("JOIN_ROOM:") != std::string::npos; },
                  kDeadlineMs));
    // A buy-in phase of 68 years, which a closer would wait out: its timer must not wrap.
    peer.sendToLatest("Clear!!!***Time:2147483647***");

    const std::vector<std::string> odd = {"Time:***",
                                          "Time:abc***",
                                          "Time:-5***",
                                          "Time:99999999999999999999***",
                                          "Time:2147483647***",
                                          "CURRENT_BALANCE***",
                                          "CURRENT_BALANCE=1e999***",
                                          "CURRENT_BALANCE=12abc***",
                                          "COMPETITOR***",
                                          "WATCHER***",
                                          "USER_DELETE***",
                                          "CURRENT_QUESTION***",
                                          "Correct***",
                                          "WRONG_ANSWER:***",
                                          "ODD_MAN_OUT***",
                                          "UPDATE_WINNER***",
                                          "******",
                                          "*",
                                          std::string("\0\xff\x01***", 6),
                                          "SPECIAL_MESSAGE Clear!!!***",
                                          std::string(100000, 'x') + "***",
                                          "CURRENT_BALANCE=50***"};
    for (const std::string& message : odd)
        peer.sendToLatest(message);
    // A buy-in phase after all that, with one competitor to pair: the closer still buys in.
    peer.sendToLatest("Clear!!!***Time:1***COMPETITOR=alice***");
    ASSERT_TRUE(
        waitUntil([&] { return peer.receivedByLatest().find("OPT_IN***") != std::string::npos; },
                  kDeadlineMs))
        << peer.receivedByLatest();
    EXPECT_EQ(bot.end(), BotEnd::Running);
    EXPECT_EQ(peer.connections(), 1u);
    EXPECT_FALSE(bot.competing()) << "not told that it competes";
    EXPECT_EQ(bot.competitors(), std::set<std::string>{"alice"});
    // The one balance that was a number.
    EXPECT_EQ(bot.balance(), common::Money::fromDollars(50));
}

TEST(BotAgainstAStrangePeer, AnEndlessMessageDropsTheConnectionAndItTriesAgain)
{
    ScriptedPeer peer;
    const server::QuestionBank bank = bots_tests::smallBank();
    const bots::AnswerBook answers(bank);
    Bot bot(settingsFor(peer.port()), answers);
    std::vector<std::string> told;
    bot.setSink([&](const std::string& line) { told.push_back(line); });
    bot.start();
    ASSERT_TRUE(waitUntil([&] { return bot.playing(); }, kDeadlineMs));
    const std::string chunk(256 * 1024, 'y');
    for (int i = 0; i < 5; ++i)
        peer.sendToLatest(chunk);
    ASSERT_TRUE(waitUntil([&] { return peer.connections() == 2 && bot.playing(); }, kDeadlineMs));
    EXPECT_EQ(bot.stats().reconnects, 1);
    EXPECT_EQ(bot.end(), BotEnd::Running);
    EXPECT_NE(std::find(told.begin(), told.end(),
                        "bot1: the server sent over 1 MiB without a terminator"),
              told.end());
}

} // namespace
