#include "harness.h"

#include "server/metrics/metricslistener.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <optional>

namespace {

using common::Money;
using server_tests::Client;
using server_tests::Gate;
using server_tests::Harness;
using server_tests::httpGet;
using server_tests::HttpReply;
using server_tests::kCheapRoom;
using server_tests::waitUntil;

// What a raw connection gets back for `request` before the server closes it.
std::string exchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(request);
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    received += socket.readAll();
    return received.toStdString();
}

std::string room(const char* family, std::string_view code)
{
    return std::string(family) + "{room=\"" + std::string(code) + "\"}";
}

class MetricsTest : public testing::Test {
protected:
    static Harness::Options options(const std::shared_ptr<Gate>& gate)
    {
        Harness::Options o;
        o.metrics = true;
        o.beforeHash = [gate] { gate->pass(); };
        return o;
    }
    ~MetricsTest() override { gate->open(); }

    std::string scrape()
    {
        const HttpReply reply = httpGet(harness.server().metricsPort());
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.contentType, "text/plain; version=0.0.4; charset=utf-8");
        return reply.body;
    }
    double value(const std::string& text, const std::string& series)
    {
        const auto v = server_tests::metricSample(text, series);
        EXPECT_TRUE(v.has_value()) << series << " missing from\n" << text;
        return v.value_or(-1);
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    Harness harness{options(gate)};
};

// The counters and gauges follow real players through a login, a question and the way out.
TEST_F(MetricsTest, FollowsPlayersInAndThroughAQuestionAndOut)
{
    ASSERT_NE(harness.server().metricsPort(), 0);
    EXPECT_EQ(harness.server().metricsAddress().toString(), QStringLiteral("127.0.0.1"));
    harness.addAccount("alice", "alice-pw", Money::fromDollars(100));
    harness.addAccount("bob", "bob-pw", Money::fromDollars(100));

    std::string m = scrape();
    EXPECT_EQ(value(m, "quizmint_connections"), 0);
    EXPECT_EQ(value(m, "quizmint_players_logged_in"), 0);
    EXPECT_EQ(value(m, "quizmint_logins_accepted_total"), 0);
    EXPECT_EQ(value(m, room("quizmint_room_players", kCheapRoom)), 0);
    EXPECT_EQ(value(m, "quizmint_password_checks_in_flight"), 0);
    // Each reason is there before anything is refused.
    EXPECT_EQ(value(m, "quizmint_logins_refused_total{reason=\"wrong_password\"}"), 0);
    EXPECT_EQ(value(m, "quizmint_connections_refused_total{reason=\"gave_way\"}"), 0);
    const double received = value(m, "quizmint_messages_received_total");
    const double sent = value(m, "quizmint_messages_sent_total");

    auto alice = std::make_unique<Client>(harness.port());
    Client bob(harness.port());
    ASSERT_EQ(alice->login("alice", "alice-pw"), "LOGIN_SUCCESSFUL");
    ASSERT_EQ(bob.login("bob", "bob-pw"), "LOGIN_SUCCESSFUL");
    alice->join(kCheapRoom);
    bob.join(kCheapRoom);
    {
        Client guesser(harness.port());
        EXPECT_EQ(guesser.login("alice", "wrong"), "INVALID_LOGIN");
        Client stranger(harness.port());
        EXPECT_EQ(stranger.login("nobody", "pw"), "INVALID_LOGIN");
        Client broken(harness.port());
        EXPECT_EQ(broken.login("alice", std::string(200, 'x')), "INVALID_LOGIN");
    }
    ASSERT_TRUE(waitUntil([&] { return harness.server().connectionCount() == 2; }));

    m = scrape();
    EXPECT_EQ(value(m, "quizmint_connections"), 2);
    EXPECT_EQ(value(m, "quizmint_connections_accepted_total"), 5);
    EXPECT_EQ(value(m, "quizmint_players_logged_in"), 2);
    EXPECT_EQ(value(m, "quizmint_logins_accepted_total"), 2);
    EXPECT_EQ(value(m, "quizmint_logins_refused_total{reason=\"wrong_password\"}"), 1);
    EXPECT_EQ(value(m, "quizmint_logins_refused_total{reason=\"unknown_account\"}"), 1);
    EXPECT_EQ(value(m, "quizmint_logins_refused_total{reason=\"malformed\"}"), 1);
    EXPECT_EQ(value(m, room("quizmint_room_players", kCheapRoom)), 2);
    EXPECT_EQ(value(m, room("quizmint_room_competitors", kCheapRoom)), 0);
    EXPECT_EQ(value(m, room("quizmint_room_players", "$11.00/$20.00")), 0);
    // Five logins, two questions of the balance, two joins.
    EXPECT_GE(value(m, "quizmint_messages_received_total"), received + 9);
    EXPECT_GT(value(m, "quizmint_messages_sent_total"), sent + 10);

    alice->send("OPT_IN***");
    bob.send("OPT_IN***");
    ASSERT_FALSE(alice->takeUntil("COMPETITOR=bob").empty());
    m = scrape();
    EXPECT_EQ(value(m, room("quizmint_room_competitors", kCheapRoom)), 2);
    const double commits = value(m, "quizmint_turn_commit_seconds_count");
    EXPECT_GE(commits, 2); // each buy-in is booked in a turn of its own or with the other
    EXPECT_EQ(value(m, "quizmint_turn_commit_seconds_bucket{le=\"+Inf\"}"), commits);
    EXPECT_GT(value(m, "quizmint_turn_commit_seconds_sum"), 0);

    ASSERT_TRUE(harness.server().finishPhase(kCheapRoom));
    ASSERT_FALSE(alice->takeStartingWith("CURRENT_QUESTION=").empty());
    alice->send("answer:b***");
    ASSERT_FALSE(alice->takeUntil("UPDATE_WINNER=alice +$4.00").empty());
    EXPECT_GT(value(scrape(), "quizmint_turn_commit_seconds_count"), commits);

    alice.reset();
    ASSERT_TRUE(waitUntil([&] { return harness.server().connectionCount() == 1; }));
    m = scrape();
    EXPECT_EQ(value(m, "quizmint_connections"), 1);
    EXPECT_EQ(value(m, "quizmint_players_logged_in"), 1);
    EXPECT_EQ(value(m, room("quizmint_room_players", kCheapRoom)), 1);
    EXPECT_EQ(value(m, room("quizmint_room_competitors", kCheapRoom)), 1);

    // A login waiting for its hash shows in the queue's depth.
    gate->shut();
    Client waiting(harness.port());
    waiting.send("LOGIN:bob:bob-pw***");
    ASSERT_TRUE(waitUntil([&] { return harness.server().passwordChecksInFlight() == 1; }));
    EXPECT_EQ(value(scrape(), "quizmint_password_checks_in_flight"), 1);
    gate->open();
    EXPECT_EQ(waiting.takeStartingWith("LOGIN_SUCCESSFUL"), "LOGIN_SUCCESSFUL");
    ASSERT_TRUE(waitUntil([&] { return harness.server().passwordChecksInFlight() == 0; }));
    m = scrape();
    EXPECT_EQ(value(m, "quizmint_password_checks_in_flight"), 0);
    EXPECT_EQ(value(m, "quizmint_logins_accepted_total"), 3);
}

struct RequestCase {
    const char* name;
    QByteArray request;
    std::string status; // the answer's first line
};

// Only GET /metrics is answered with the metrics; whatever else arrives gets a short error.
TEST_F(MetricsTest, AnswersOnlyGetMetrics)
{
    const RequestCase cases[] = {
        {"plain", "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK"},
        {"query and HTTP/1.0", "GET /metrics?name=x HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK"},
        {"bare line ends", "GET /metrics HTTP/1.1\n\n", "HTTP/1.1 200 OK"},
        {"root", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"longer path", "GET /metricsx HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"below it", "GET /metrics/x HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"post", "POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"not HTTP", "hello there\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"head over 8 KiB", "GET /metrics HTTP/1.1\r\nX: " + QByteArray(9000, 'a'),
         "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = exchange(harness.server().metricsPort(), c.request);
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status) << answer.substr(0, 200);
        const bool metrics = answer.find("quizmint_connections") != std::string::npos;
        EXPECT_EQ(metrics, c.status == "HTTP/1.1 200 OK");
        // The length given is the length sent.
        const auto length = answer.find("\r\nContent-Length: ");
        ASSERT_NE(length, std::string::npos) << answer.substr(0, 200);
        EXPECT_EQ(std::stoul(answer.substr(length + 18)),
                  answer.size() - answer.find("\r\n\r\n") - 4);
    }
    EXPECT_EQ(httpGet(harness.server().metricsPort(), QStringLiteral("/")).status, 404);
}

TEST(Metrics, OffUnlessAsked)
{
    Harness harness;
    EXPECT_EQ(harness.server().metricsPort(), 0);
    EXPECT_TRUE(harness.server().metricsAddress().isNull());
}

// Connected, as the peer sees it: by then the listener has the connection to take in, ahead
// of any opened after it.
void connectTo(QTcpSocket& socket, quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
}

// A listener on loopback with room for two scrapers at once, counting what it renders.
struct TwoPlaceListener {
    explicit TwoPlaceListener(std::chrono::milliseconds timeLimit)
        : listener(
              [this] {
                  ++renders;
                  return std::string("up 1\n");
              },
              limits(timeLimit))
    {
    }

    void listen()
    {
        std::string error;
        ASSERT_TRUE(listener.listen(QHostAddress(QHostAddress::LocalHost), 0, &error)) << error;
    }

    static server::MetricsListener::Limits limits(std::chrono::milliseconds timeLimit)
    {
        server::MetricsListener::Limits limits;
        limits.timeLimit = timeLimit;
        limits.maxOpen = 2;
        return limits;
    }

    int renders = 0;
    server::MetricsListener listener;
};

// Scrapers over the allowed number are closed unanswered at once, and those holding the places
// are still served. Their time limit is far off here, so that no pause of a loaded machine
// between the connections can free a place before the surplus one comes.
TEST(MetricsListener, ScrapersOverTheAllowedNumberAreClosedUnanswered)
{
    TwoPlaceListener scraped(std::chrono::minutes(10));
    ASSERT_NO_FATAL_FAILURE(scraped.listen());
    server::MetricsListener& listener = scraped.listener;
    const int& renders = scraped.renders;

    QTcpSocket half;
    QTcpSocket silent;
    ASSERT_NO_FATAL_FAILURE(connectTo(half, listener.port()));
    ASSERT_NO_FATAL_FAILURE(connectTo(silent, listener.port()));
    half.write("GET /metr");
    EXPECT_EQ(exchange(listener.port(), "GET /metrics HTTP/1.1\r\n\r\n"), "");
    EXPECT_EQ(renders, 0);

    // The first place's request, completed, is answered.
    half.write("ics HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return half.state() == QAbstractSocket::UnconnectedState; }));
    const std::string answer = half.readAll().toStdString();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK")) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\nup 1\n")) << answer;
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(silent.state(), QAbstractSocket::ConnectedState);
}

// Scrapers that send half a request, or none, and never read: at the time limit each is told
// and closed, and the places are free again, for the next two are taken in (and cut off in
// their turn) instead of being closed unanswered. The game's loop goes on meanwhile (the
// listener and this test share it).
TEST(MetricsListener, SlowScrapersAreCutOffAtTheTimeLimitAndTheirPlacesFreed)
{
    TwoPlaceListener scraped(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(scraped.listen());
    server::MetricsListener& listener = scraped.listener;
    const int& renders = scraped.renders;

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        QTcpSocket half;
        QTcpSocket silent;
        ASSERT_NO_FATAL_FAILURE(connectTo(half, listener.port()));
        ASSERT_NO_FATAL_FAILURE(connectTo(silent, listener.port()));
        half.write("GET /metr");
        ASSERT_TRUE(waitUntil([&] {
            return half.state() == QAbstractSocket::UnconnectedState &&
                   silent.state() == QAbstractSocket::UnconnectedState;
        }));
        EXPECT_EQ(half.readAll().left(25), "HTTP/1.1 408 Request Time");
        EXPECT_EQ(silent.readAll().left(25), "HTTP/1.1 408 Request Time");
    }
    EXPECT_EQ(renders, 0);
}

} // namespace
