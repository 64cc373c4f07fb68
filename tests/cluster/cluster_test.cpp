// Three nodes behind the balancer, on one PostgreSQL and one bus, started by scripts/cluster.sh
// once for all the cases here: players spread over the nodes play one room as on one server,
// and the room survives a node and its owner being killed, with every cent accounted for.

#include "server/questionbank.h"
#include "server/storage/storage.h"

#include "net/framing.h"
#include "net/messages.h"
#include "net/rooms.h"
#include "support/rawclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using testing_support::RawClient;

namespace {

constexpr int kNodes = 3;

std::string readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed().toStdString();
}

// The cluster of this test program, started once.
class Cluster final {
public:
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther);
        // Port 0: the script draws the balancer's port and draws again when another program
        // binds it first. A port picked here and closed before the balancer binds it could be
        // taken meanwhile.
        const QString listen = QStringLiteral("127.0.0.1:0");
        std::string output;
        const int status = runScript(
            {QStringLiteral("start"), m_dir.path(), QStringLiteral("--listen"), listen,
             QStringLiteral("--server"), QStringLiteral(QUIZMINT_SERVER_EXECUTABLE),
             QStringLiteral("--demo"), QStringLiteral("--"), QStringLiteral("--buyin-seconds"),
             QStringLiteral("2"), QStringLiteral("--answer-seconds"), QStringLiteral("3"),
             QStringLiteral("--grace-seconds"), QStringLiteral("20")},
            &output);
        m_started = true;
        if (status != 0) {
            m_error = output;
            return false;
        }
        // The last line is the balancer's address.
        const QList<QByteArray> lines = QByteArray::fromStdString(output).trimmed().split('\n');
        const QByteArray address = lines.isEmpty() ? QByteArray() : lines.back().trimmed();
        bool isNumber = false;
        const uint port = address.mid(address.lastIndexOf(':') + 1).toUInt(&isNumber);
        if (!address.startsWith("127.0.0.1:") || !isNumber || port == 0 || port > 65535) {
            m_error = "no balancer address in the script's output: " + address.toStdString();
            return false;
        }
        m_port = static_cast<std::uint16_t>(port);
        return true;
    }

    void stop()
    {
        if (!m_started)
            return;
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral(QUIZMINT_CLUSTER_SCRIPT),
                                                   QStringLiteral("stop"), m_dir.path()});
        m_started = false;
        // A node built with the sanitizers reports on its way out, into its log.
        for (int n = 1; n <= kNodes; ++n) {
            const std::string log = nodeLog(n);
            for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
                if (log.find(report) != std::string::npos)
                    ADD_FAILURE() << "node" << n << ": " << log.substr(log.find(report), 4000);
        }
    }

    ~Cluster() { stop(); }

    std::uint16_t port() const { return m_port; }
    const std::string& error() const { return m_error; }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    std::string nodeLog(int node) const
    {
        QFile file(path(QStringLiteral("node%1/server.log").arg(node)));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    // The nodes whose logs have `logged`.
    std::set<int> nodesWith(const std::string& logged) const
    {
        std::set<int> out;
        for (int n = 1; n <= kNodes; ++n)
            if (nodeLog(n).find(logged) != std::string::npos)
                out.insert(n);
        return out;
    }

    // The node that runs `room` now: the latest to say so in its log (each line begins with
    // its time, which sorts as text).
    int owner(const std::string& roomCode) const
    {
        int found = 0;
        std::string latest;
        for (int n = 1; n <= kNodes; ++n) {
            const std::string log = nodeLog(n);
            const std::string line =
                " event=room_owner room=" + roomCode + " node=node" + std::to_string(n) + "\n";
            const auto at = log.rfind(line);
            if (at == std::string::npos)
                continue;
            const std::size_t start = log.rfind('\n', at);
            const std::string stamp = log.substr(start == std::string::npos ? 0 : start + 1, 23);
            if (stamp > latest) {
                latest = stamp;
                found = n;
            }
        }
        return found;
    }

    bool kill(int node)
    {
        const std::string pid = readFile(path(QStringLiteral("node%1/server.pid").arg(node)));
        return !pid.empty() && ::kill(std::stoi(pid), SIGKILL) == 0;
    }

    bool restart(int node)
    {
        std::string output;
        const int status =
            runScript({QStringLiteral("start-node"), m_dir.path(), QString::number(node)}, &output);
        EXPECT_EQ(status, 0) << output;
        return status == 0;
    }

    // The shared database, opened as the nodes open it.
    std::unique_ptr<server::Storage> storage() const
    {
        qputenv("PGPASSWORD", QByteArray::fromStdString(readFile(path(QStringLiteral("pg/password")))));
        return std::make_unique<server::Storage>(
            QString::fromStdString(readFile(path(QStringLiteral("database")))));
    }

    // `quizmint-server books` on the shared database: exit status 0 when balanced.
    int books(std::string* report) const
    {
        return operatorCommand({QStringLiteral("books")}, report);
    }

    int credit(const std::string& user, const std::string& amount) const
    {
        return operatorCommand({QStringLiteral("credit"), QString::fromStdString(user),
                                QString::fromStdString(amount)});
    }

private:
    // One of the operator's commands of the server program on the shared database: its exit
    // status, or -1 when it crashed or did not end in time (never read as a success).
    int operatorCommand(const QStringList& command, std::string* output = nullptr) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"),
                   QString::fromStdString(readFile(path(QStringLiteral("pg/password")))));
        p.setProcessEnvironment(env);
        const QString database = QString::fromStdString(readFile(path(QStringLiteral("database"))));
        p.start(QStringLiteral(QUIZMINT_SERVER_EXECUTABLE),
                command + QStringList{QStringLiteral("--db"), database});
        const bool ended = p.waitForFinished(30000);
        if (output)
            *output =
                p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
        return ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The cluster's script, its output (and its errors) read to the end through a pipe,
    // as `cluster.sh start | tee` reads it: the end comes only once no part of the cluster,
    // which outlives the script, holds the pipe. The exit status; -1 when the output never
    // ended.
    static int runScript(const QStringList& arguments, std::string* output)
    {
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUIZMINT_CHEAP_PASSWORD_HASH"), QStringLiteral("1"));
        script.setProcessEnvironment(env);
        script.start(QStringLiteral("bash"),
                     QStringList{QStringLiteral("-c"),
                                 QStringLiteral("set -o pipefail; bash \"$0\" \"$@\" 2>&1 | cat"),
                                 QStringLiteral(QUIZMINT_CLUSTER_SCRIPT)} +
                         arguments);
        const bool ended = script.waitForFinished(120000);
        *output = script.readAllStandardOutput().toStdString();
        if (!ended) {
            *output = "the script's output did not end: a part of the cluster holds it, or the "
                      "script hung; so far:\n" +
                      *output;
            return -1;
        }
        return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    }

    QTemporaryDir m_dir;
    std::uint16_t m_port = 0;
    bool m_started = false;
    std::string m_error;
};

Cluster* g_cluster = nullptr;

class ClusterEnvironment final : public testing::Environment {
public:
    void SetUp() override
    {
        m_cluster = std::make_unique<Cluster>();
        if (!m_cluster->start())
            FAIL() << "the cluster did not start: " << m_cluster->error();
        g_cluster = m_cluster.get();
    }
    void TearDown() override
    {
        g_cluster = nullptr;
        m_cluster.reset();
    }

private:
    std::unique_ptr<Cluster> m_cluster;
};

const server::QuestionBank& bank()
{
    static const server::QuestionBank b =
        server::QuestionBank::fromFile(QStringLiteral(QUIZMINT_SHIPPED_QUESTIONS));
    return b;
}

char rightLetter(const std::string& questionMessage)
{
    for (std::size_t i = 0; i < bank().size(); ++i)
        if (questionMessage.find(bank().at(i).wireText()) != std::string::npos)
            return bank().at(i).answerLetter();
    return '?';
}

char wrongLetter(char right)
{
    return right == 'A' ? 'B' : 'A';
}

std::string payload(const std::string& message, std::string_view tag)
{
    std::string rest = message.substr(tag.size());
    if (!rest.empty() && (rest[0] == '=' || rest[0] == ' '))
        rest.erase(0, 1);
    return rest;
}

// A player through the balancer, with every balance the server told it.
struct Player {
    std::string name;
    std::unique_ptr<RawClient> client;
    std::vector<std::string> balances;

    void connect()
    {
        client = std::make_unique<RawClient>(g_cluster->port());
        ASSERT_TRUE(client->connected());
        ASSERT_EQ(client->login(name, name), net::tagText(net::Tag::LoginSuccessful)) << name;
    }
    // Straight to a node, with the PROXY line the balancer would have put in front.
    void connectTo(int node)
    {
        const std::string port = readFile(g_cluster->path(QStringLiteral("node%1/port").arg(node)));
        ASSERT_FALSE(port.empty()) << "node" << node;
        client = std::make_unique<RawClient>(static_cast<std::uint16_t>(std::stoi(port)));
        ASSERT_TRUE(client->connected());
        client->send("PROXY TCP4 127.0.0.1 127.0.0.1 40000 " + port + "\r\n");
        ASSERT_EQ(client->login(name, name), net::tagText(net::Tag::LoginSuccessful)) << name;
    }
    // What came since the last look, with the balances noted.
    RawClient::Messages note(RawClient::Messages messages)
    {
        const std::string_view tag = net::tagText(net::Tag::CurrentBalance);
        for (const auto& m : messages)
            if (m.rfind(tag, 0) == 0)
                balances.push_back(payload(m, tag));
        return messages;
    }
    RawClient::Messages until(std::string_view text, int ms = 15000)
    {
        return note(client->takeUntil(text, ms));
    }
    RawClient::Messages throughPrefix(std::string_view prefix, int ms = 15000)
    {
        return note(client->takeThroughPrefix(prefix, ms));
    }
    RawClient::Messages join(const std::string& room) { return note(client->join(room)); }
};

std::vector<std::string> makeAccounts(const std::string& prefix, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i);
        RawClient c(g_cluster->port());
        c.send("NEW_ACCOUNT:FNAME:F;LNAME:L;EMAIL:e@x;UNAME:" + name + ";PWORD:" + name + ";***");
        EXPECT_FALSE(c.takeUntil(net::kAccountCreated).empty()) << name;
        EXPECT_EQ(g_cluster->credit(name, "50"), 0) << name;
        names.push_back(name);
    }
    return names;
}

std::vector<Player> players(const std::vector<std::string>& names)
{
    std::vector<Player> out;
    for (const auto& n : names) {
        out.push_back(Player{n, nullptr, {}});
        out.back().connect();
    }
    return out;
}

// Every balance a player was last told is what the database holds.
void expectToldBalancesHeld(const std::vector<const Player*>& ps)
{
    auto storage = g_cluster->storage();
    for (const Player* player : ps) {
        const Player& p = *player;
        ASSERT_FALSE(p.balances.empty()) << p.name;
        const auto account = storage->accountByName(p.name);
        ASSERT_TRUE(account) << p.name;
        EXPECT_EQ(p.balances.back(), common::printAmount(account->balance)) << p.name;
    }
}

void expectToldBalancesHeld(const std::vector<Player>& ps)
{
    std::vector<const Player*> all;
    for (const auto& p : ps)
        all.push_back(&p);
    expectToldBalancesHeld(all);
}

void expectBooksBalanced()
{
    std::string report;
    EXPECT_EQ(g_cluster->books(&report), 0) << report;
}

int nodeOf(const Player& p)
{
    const auto nodes = g_cluster->nodesWith("event=login result=ok account=" + p.name + " ");
    return nodes.size() == 1 ? *nodes.begin() : 0;
}

} // namespace

// Players who came back at different times, or waited while others came back, may each be at
// another point of the room's cycle: each one's unread messages may reach back several phases
// (a slow return can miss a whole buy-in phase). From the end of the next question on, all are
// at the same one. What each had until then is dropped, its balances noted.
void inStep(const std::vector<Player*>& ps)
{
    Player& first = *ps.front();
    first.note(first.client->takeAll());
    ASSERT_FALSE(first.throughPrefix(net::tagText(net::Tag::CurrentQuestion)).empty())
        << first.name;
    // The question stays open for seconds: nobody's next "Clear!!!" has come yet.
    for (auto* p : ps)
        p->note(p->client->takeAll());
}

// Every player at the start of one and the same buy-in phase: the next "Clear!!!" of each, once
// in step, is the same one.
void atNextBuyIn(const std::vector<Player*>& ps)
{
    ASSERT_NO_FATAL_FAILURE(inStep(ps));
    for (auto* p : ps)
        ASSERT_FALSE(p->until(net::tagText(net::Tag::Clear)).empty()) << p->name;
}

// Buys every player in as soon as the question before ends, answers with `letters`
// ('R' right, 'W' wrong, ' ' none) once the question is there, and returns what each saw up
// to the end of the question.
std::vector<RawClient::Messages> playRound(std::vector<Player*> ps, const std::string& letters,
                                           const std::function<void()>& meanwhile = {})
{
    atNextBuyIn(ps);
    if (testing::Test::HasFatalFailure())
        return std::vector<RawClient::Messages>(ps.size());
    for (auto* p : ps)
        p->client->send("OPT_IN***");
    char right = '?';
    std::vector<RawClient::Messages> seen;
    for (auto* p : ps) {
        seen.push_back(p->throughPrefix(net::tagText(net::Tag::CurrentQuestion)));
        EXPECT_FALSE(seen.back().empty()) << p->name << " saw no question";
        if (!seen.back().empty())
            right = rightLetter(seen.back().back());
    }
    EXPECT_NE(right, '?');
    if (meanwhile)
        meanwhile();
    for (std::size_t i = 0; i < ps.size(); ++i)
        if (letters[i] != ' ')
            ps[i]->client->send(std::string("answer:") +
                                static_cast<char>(std::tolower(letters[i] == 'R' ? right : wrongLetter(right))) +
                                "***");
    for (std::size_t i = 0; i < ps.size(); ++i) {
        const auto rest = ps[i]->until(net::tagText(net::Tag::Clear));
        seen[i].insert(seen[i].end(), rest.begin(), rest.end());
    }
    // The balance after the question, asked for.
    for (auto* p : ps) {
        p->client->send("CURRENT_QUESTION?***");
        p->throughPrefix(net::tagText(net::Tag::CurrentBalance));
    }
    return seen;
}

// A message as the raw client hands it on: without its terminator.
std::string framed(net::Tag tag, const std::string& payload)
{
    std::string m = net::serverMessage(tag, payload);
    return m.substr(0, m.size() - net::kTerminator.size());
}

std::vector<std::string> verdicts(const RawClient::Messages& messages)
{
    std::vector<std::string> out;
    for (const auto& m : messages)
        if (m.rfind(net::tagText(net::Tag::UpdateWinner), 0) == 0 ||
            m.rfind(net::tagText(net::Tag::UpdateLoser), 0) == 0)
            out.push_back(m);
    std::sort(out.begin(), out.end());
    return out;
}

// What the room told everyone of a round, from its first buy-in on, in the order it told it.
std::vector<std::string> roomLines(const RawClient::Messages& messages)
{
    static const net::Tag shared[] = {net::Tag::Competitor,  net::Tag::CurrentQuestion,
                                      net::Tag::PrizeCount,  net::Tag::Time,
                                      net::Tag::UpdateWinner, net::Tag::UpdateLoser,
                                      net::Tag::Clear};
    std::vector<std::string> out;
    for (const auto& m : messages) {
        if (out.empty() && m.rfind(net::tagText(net::Tag::Competitor), 0) != 0)
            continue;
        for (const net::Tag tag : shared)
            if (m.rfind(net::tagText(tag), 0) == 0) {
                out.push_back(m);
                break;
            }
    }
    return out;
}

std::vector<Player*> pointers(std::vector<Player>& ps)
{
    std::vector<Player*> out;
    for (auto& p : ps)
        out.push_back(&p);
    return out;
}

TEST(Cluster, PlayersOnEveryNodePlayOneRoomAsOnOneServer)
{
    ASSERT_NE(g_cluster, nullptr);
    auto ps = players(makeAccounts("round", 6));
    // The balancer spreads them: every node serves some.
    std::set<int> nodes;
    for (const auto& p : ps)
        nodes.insert(nodeOf(p));
    EXPECT_EQ(nodes, (std::set<int>{1, 2, 3}));

    const std::string room = "$2.20/$4.00";
    for (auto& p : ps)
        p.join(room);
    // Each round: 6 competitors, 3 prizes, 2 right answers.
    struct Expected {
        const char* winner;
        const char* loser;
    };
    const Expected after[] = {{"51.8", "47.8"}, {"53.6", "45.6"}};
    for (int round = 0; round < 2; ++round) {
        const auto seen = playRound(pointers(ps), "RRWWW ");
        ASSERT_EQ(seen.size(), ps.size());
        const auto all = verdicts(seen[0]);
        EXPECT_EQ(all.size(), ps.size());
        for (std::size_t i = 1; i < ps.size(); ++i)
            EXPECT_EQ(verdicts(seen[i]), all) << ps[i].name << " saw other verdicts, round " << round;
        // Line for line and in one order, whichever node each is on: a turn's lines to the
        // room travel between the nodes together.
        const auto told = roomLines(seen[0]);
        EXPECT_GE(told.size(), ps.size() * 2 + 3);
        for (std::size_t i = 1; i < ps.size(); ++i)
            EXPECT_EQ(roomLines(seen[i]), told) << ps[i].name << ", round " << round;
        EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                [](const std::string& v) {
                                    return v.rfind(net::tagText(net::Tag::UpdateWinner), 0) == 0;
                                }),
                  2);
        // Everyone sees everyone compete, whichever node each is on.
        for (std::size_t i = 0; i < ps.size(); ++i)
            for (const auto& other : ps)
                EXPECT_NE(std::find(seen[i].begin(), seen[i].end(), framed(net::Tag::Competitor, other.name)),
                          seen[i].end())
                    << ps[i].name << " did not see " << other.name << " buy in";
        for (std::size_t i = 0; i < ps.size(); ++i)
            EXPECT_EQ(ps[i].balances.back(), i < 2 ? after[round].winner : after[round].loser)
                << ps[i].name << ", round " << round;
    }
    expectToldBalancesHeld(ps);
    expectBooksBalanced();
}

// Waits until `node`'s log says it runs `room` and no other node took it after; a node that
// takes a room over first has to see its owner's lock go, which a loaded machine can make slow.
int waitForOwner(const std::string& room, int notNode = 0)
{
    for (int i = 0; i < 600; ++i) {
        const int owner = g_cluster->owner(room);
        if (owner != 0 && owner != notNode)
            return owner;
        QThread::msleep(50);
    }
    return 0;
}

// Of the players, those served by `node` and the others.
std::pair<std::vector<Player*>, std::vector<Player*>> split(std::vector<Player>& ps, int node)
{
    std::pair<std::vector<Player*>, std::vector<Player*>> out;
    for (auto& p : ps)
        (nodeOf(p) == node ? out.first : out.second).push_back(&p);
    return out;
}

bool has(const RawClient::Messages& messages, std::string_view prefix)
{
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
}

// Mid-question: everyone has bought in, the question is out, nobody has answered.
void buyInAndWaitForQuestion(std::vector<Player>& ps)
{
    ASSERT_NO_FATAL_FAILURE(atNextBuyIn(pointers(ps)));
    for (auto& p : ps)
        p.client->send("OPT_IN***");
    for (auto& p : ps)
        ASSERT_FALSE(p.throughPrefix(net::tagText(net::Tag::CurrentQuestion)).empty()) << p.name;
}

// A whole round in which every player sees every verdict, the same for all.
void expectOneRoundForAll(std::vector<Player>& ps, const std::string& letters,
                          const std::function<void()>& meanwhile = {})
{
    const auto seen = playRound(pointers(ps), letters, meanwhile);
    const auto all = verdicts(seen[0]);
    EXPECT_EQ(all.size(), ps.size());
    for (std::size_t i = 1; i < ps.size(); ++i)
        EXPECT_EQ(verdicts(seen[i]), all) << ps[i].name;
}

// The players of a node that has just been killed: their connections end, and they come back
// through the balancer to a node still running and join the room again.
void comeBack(const std::vector<Player*>& gone, const std::string& room)
{
    for (auto* p : gone) {
        EXPECT_TRUE(p->client->waitClosed(10000)) << p->name;
        // Until the balancer's checks have found the node gone, a connection may still be
        // sent its way and end unanswered: the client tries again after a pause, as ours does.
        for (int attempt = 0; attempt < 10; ++attempt) {
            p->client = std::make_unique<RawClient>(g_cluster->port());
            if (p->client->connected() && p->client->login(p->name, p->name) ==
                                              net::tagText(net::Tag::LoginSuccessful))
                break;
            p->client.reset();
            QThread::msleep(500);
        }
        ASSERT_TRUE(p->client) << p->name << " could not log in again";
        p->join(room);
    }
}

// Six new players with $50 each in `room`, and the node that runs it.
std::vector<Player> inRoom(const std::string& prefix, const std::string& room, int* owner)
{
    auto ps = players(makeAccounts(prefix, 6));
    for (auto& p : ps)
        p.join(room);
    *owner = waitForOwner(room);
    return ps;
}

TEST(Cluster, PlayersOfAKilledNodeComeBackThroughTheBalancerAndPlayOn)
{
    ASSERT_NE(g_cluster, nullptr);
    const std::string room = net::FormatRoomName("$5.50/$10.00");
    int owner = 0;
    auto ps = inRoom("crash", room, &owner);
    ASSERT_NE(owner, 0);
    int victim = 0;
    for (int n = 1; n <= kNodes && victim == 0; ++n)
        if (n != owner && !split(ps, n).first.empty())
            victim = n;
    ASSERT_NE(victim, 0);
    auto [gone, stay] = split(ps, victim);

    ASSERT_NO_FATAL_FAILURE(buyInAndWaitForQuestion(ps));
    ASSERT_TRUE(g_cluster->kill(victim));
    ASSERT_NO_FATAL_FAILURE(comeBack(gone, room));
    // The room goes on round after round, for all of them alike.
    expectOneRoundForAll(ps, "RWRWRW");
    EXPECT_EQ(waitForOwner(room), owner);
    // The node comes back while the room's question is open: the buy-ins in it are the
    // owner's to settle, not the starting node's to refund.
    expectOneRoundForAll(ps, "WRWRWR", [&] { EXPECT_TRUE(g_cluster->restart(victim)); });
    EXPECT_EQ(waitForOwner(room), owner);
    expectToldBalancesHeld(ps);
    expectBooksBalanced();
}

TEST(Cluster, AnotherNodeTakesTheRoomWhenItsOwnerIsKilled)
{
    ASSERT_NE(g_cluster, nullptr);
    const std::string room = net::FormatRoomName("$11/$20");
    int owner = 0;
    auto ps = inRoom("owner", room, &owner);
    ASSERT_NE(owner, 0);
    auto [gone, stay] = split(ps, owner);
    ASSERT_FALSE(stay.empty());

    ASSERT_NO_FATAL_FAILURE(buyInAndWaitForQuestion(ps));
    for (auto& p : ps)
        EXPECT_EQ(p.balances.back(), "39") << p.name;
    ASSERT_TRUE(g_cluster->kill(owner));

    // The next phase comes from another node: the open question's buy-ins back, a new buy-in.
    const int next = waitForOwner(room, owner);
    EXPECT_NE(next, 0);
    for (auto* p : stay) {
        const auto messages = p->until(net::tagText(net::Tag::Clear));
        EXPECT_FALSE(messages.empty()) << p->name;
        p->throughPrefix("Time:");
        EXPECT_EQ(p->balances.back(), "50") << p->name;
    }
    ASSERT_NO_FATAL_FAILURE(comeBack(gone, room));
    for (auto* p : gone)
        EXPECT_EQ(p->balances.back(), "50") << p->name;
    expectOneRoundForAll(ps, "RRWWWW");
    expectToldBalancesHeld(ps);
    expectBooksBalanced();
    EXPECT_TRUE(g_cluster->restart(owner));
}

TEST(Cluster, TheRightPasswordOnAnotherNodeTakesTheSessionAndItsPlaceOver)
{
    ASSERT_NE(g_cluster, nullptr);
    const std::string room = net::FormatRoomName("$17/$30");
    auto ps = players(makeAccounts("twice", 2));
    Player& first = ps[0];
    for (auto& p : ps)
        p.join(room);
    ASSERT_NO_FATAL_FAILURE(atNextBuyIn(pointers(ps)));
    for (auto& p : ps)
        p.client->send("OPT_IN***");
    // Its balance comes before its own entry in the competitors' list (the other's may come
    // first).
    first.until(framed(net::Tag::Competitor, first.name));
    ASSERT_EQ(first.balances.back(), "33");
    const int before = nodeOf(first);
    ASSERT_NE(before, 0);

    // The second login comes to another node. Through the balancer it could come to the same
    // one: the balancer sends a connection to the node with the fewest, and what the others
    // have then (the wrong guess's, a node just restarted and not yet taken back) is no
    // certainty; so it goes to the other node straight.
    Player again{first.name, nullptr, {}};
    RawClient guess(g_cluster->port());
    EXPECT_EQ(guess.login(first.name, "not the password"), net::tagText(net::Tag::InvalidLogin));
    first.client->sync();
    first.note(first.client->drain());
    EXPECT_FALSE(first.client->closed()) << "a wrong password changed something";
    ASSERT_NO_FATAL_FAILURE(again.connectTo(before % kNodes + 1));
    EXPECT_FALSE(first.until(net::tagText(net::Tag::AlreadyLoggedIn)).empty());
    EXPECT_TRUE(first.client->waitClosed());
    EXPECT_EQ(g_cluster->nodesWith("event=login result=ok account=" + first.name + " ").size(), 2u)
        << "both logins on one node";

    // The place, and the buy-in in it, moved to the new connection.
    const auto state = again.join(room);
    EXPECT_NE(std::find(state.begin(), state.end(), framed(net::Tag::Competitor, first.name)),
              state.end());
    EXPECT_EQ(again.balances.back(), "33");
    const std::string question = again.throughPrefix(net::tagText(net::Tag::CurrentQuestion)).back();
    again.client->send(std::string("answer:") + rightLetter(question) + "***");
    EXPECT_FALSE(again.throughPrefix("Correct!").empty());
    again.throughPrefix(net::tagText(net::Tag::CurrentBalance));
    EXPECT_EQ(again.balances.back(), "63");
    ps[1].until(net::tagText(net::Tag::Clear));
    ps[1].client->send("CURRENT_QUESTION?***");
    ps[1].throughPrefix(net::tagText(net::Tag::CurrentBalance));
    expectToldBalancesHeld(std::vector<const Player*>{&again, &ps[1]});
    expectBooksBalanced();
}

// How many lines of `node`'s log hold `logged`.
std::size_t loggedCount(int node, const std::string& logged)
{
    const std::string log = g_cluster->nodeLog(node);
    std::size_t count = 0;
    for (auto at = log.find(logged); at != std::string::npos; at = log.find(logged, at + 1))
        ++count;
    return count;
}

// Waits until `node`'s log holds `logged` more than `before` times.
bool waitForLogged(int node, const std::string& logged, std::size_t before)
{
    for (int i = 0; i < 600; ++i) {
        if (loggedCount(node, logged) > before)
            return true;
        QThread::msleep(50);
    }
    return false;
}

std::string withoutTerminator(const std::string& message)
{
    return message.substr(0, message.size() - net::kTerminator.size());
}

bool isVerdict(const std::string& m)
{
    return m.starts_with("Correct") || m.starts_with(net::tagText(net::Tag::WrongAnswer)) ||
           m.starts_with(net::tagText(net::Tag::NoPrizesLeft));
}

// A player's answer reached the room's owner, and then its connection went (or its client
// stopped reading) before the verdict was shown: a login of the account on whichever node
// takes the place over, is told the room and then that verdict, once. The question is open
// for a few seconds only. A takeover that a slow machine makes after the question ended finds
// no verdict to tell, rightly, and the round is played again.
TEST(Cluster, ALoginTakingAnAnsweredPlaceOverOnAnotherNodeIsToldItsVerdictOnce)
{
    ASSERT_NE(g_cluster, nullptr);
    const std::string room = net::FormatRoomName("$22/$40");
    constexpr int kOwner = 1, kOther = 2, kThird = 3;
    struct Case {
        const char* what;
        int before; // the node of the connection that answered
        int after;  // the node of the login that takes the place over
        bool dropped;
        char letter; // 'R' right, 'W' wrong: the room's two prizes go to the two right ones
    };
    const Case cases[] = {
        {"from the owner to another node, dropped", kOwner, kOther, true, 'R'},
        {"from another node to the owner, still open", kOther, kOwner, false, 'W'},
        {"between two other nodes, dropped", kOther, kThird, true, 'W'},
        {"between two other nodes, still open", kOther, kThird, false, 'R'},
    };
    constexpr std::size_t kCases = std::size(cases);
    const auto names = makeAccounts("verdict", kCases + 1);
    for (const auto& name : names)
        ASSERT_EQ(g_cluster->credit(name, "150"), 0) << name;
    // The room runs where its first player is: on the owner, where it watches throughout.
    Player host{names.back(), nullptr, {}};
    ASSERT_NO_FATAL_FAILURE(host.connectTo(kOwner));
    host.join(room);
    ASSERT_EQ(waitForOwner(room), kOwner);

    std::vector<Player> ps;
    for (std::size_t i = 0; i < kCases; ++i)
        ps.push_back(Player{names[i], nullptr, {}});
    std::vector<std::size_t> toldAgain(kCases, 0);
    const auto allTold = [&] {
        return std::all_of(toldAgain.begin(), toldAgain.end(), [](std::size_t n) { return n > 0; });
    };
    for (int attempt = 0; attempt < 5 && !allTold(); ++attempt) {
        for (std::size_t i = 0; i < kCases; ++i) {
            ASSERT_NO_FATAL_FAILURE(ps[i].connectTo(cases[i].before)) << cases[i].what;
            ps[i].join(room);
        }
        ASSERT_NO_FATAL_FAILURE(atNextBuyIn(pointers(ps)));
        for (auto& p : ps)
            p.client->send("OPT_IN***");
        std::string question;
        for (auto& p : ps) {
            const auto seen = p.throughPrefix(net::tagText(net::Tag::CurrentQuestion));
            ASSERT_FALSE(seen.empty()) << p.name << " saw no question";
            question = seen.back();
        }
        const char right = rightLetter(question);
        ASSERT_NE(right, '?');
        std::vector<std::size_t> answersBefore;
        for (std::size_t i = 0; i < kCases; ++i) {
            answersBefore.push_back(
                loggedCount(kOwner, "event=answer account=" + ps[i].name + " "));
            const char letter = cases[i].letter == 'R' ? right : wrongLetter(right);
            ps[i].client->send(std::string("answer:") + letter + "***");
        }
        // Each answer has been judged on the owner before its connection goes; none of the
        // first connections reads its verdict.
        std::vector<std::unique_ptr<RawClient>> first(kCases);
        for (std::size_t i = 0; i < kCases; ++i) {
            ASSERT_TRUE(
                waitForLogged(kOwner, "event=answer account=" + ps[i].name + " ", answersBefore[i]))
                << cases[i].what;
            first[i] = std::move(ps[i].client);
            if (cases[i].dropped)
                first[i].reset();
        }
        for (std::size_t i = 0; i < kCases; ++i)
            ASSERT_NO_FATAL_FAILURE(ps[i].connectTo(cases[i].after)) << cases[i].what;
        // Every login joins before any reads on: the question is not over meanwhile.
        std::vector<RawClient::Messages> states;
        for (auto& p : ps)
            states.push_back(p.join(room));
        for (std::size_t i = 0; i < kCases; ++i) {
            const Case& c = cases[i];
            const auto& state = states[i];
            ASSERT_FALSE(state.empty()) << c.what;
            if (std::find(state.begin(), state.end(), question) == state.end()) {
                // The question ended before the takeover: nothing is owed any more.
                EXPECT_FALSE(std::any_of(state.begin(), state.end(), isVerdict)) << c.what;
                continue;
            }
            ++toldAgain[i];
            // The room first, then the verdict, and only the once up to the question's end.
            const auto rest = ps[i].until(net::tagText(net::Tag::Clear));
            ASSERT_FALSE(rest.empty()) << c.what << ": the question did not end";
            const std::string verdict =
                c.letter == 'R'
                    ? withoutTerminator(net::correctAnswerMessage(common::Money::fromDollars(40)))
                    : framed(net::Tag::WrongAnswer, net::wrongAnswerText(right));
            EXPECT_EQ(rest.front(), verdict) << c.what;
            EXPECT_EQ(std::count_if(state.begin(), state.end(), isVerdict) +
                          std::count_if(rest.begin(), rest.end(), isVerdict),
                      1)
                << c.what;
        }
        for (std::size_t i = 0; i < kCases; ++i)
            if (!cases[i].dropped) {
                EXPECT_FALSE(first[i]->takeUntil(net::tagText(net::Tag::AlreadyLoggedIn)).empty())
                    << cases[i].what;
                EXPECT_TRUE(first[i]->waitClosed()) << cases[i].what;
            }
    }
    for (std::size_t i = 0; i < kCases; ++i) {
        EXPECT_GT(toldAgain[i], 0u)
            << cases[i].what << ": never taken over while the question was open";
        // Told by the room's owner, once for each takeover inside a question.
        const std::string again = "event=verdict_again account=" + ps[i].name + " ";
        EXPECT_EQ(loggedCount(kOwner, again), toldAgain[i]) << cases[i].what;
        EXPECT_EQ(loggedCount(kOther, again) + loggedCount(kThird, again), 0u) << cases[i].what;
    }
    // The balance after the last question, asked for.
    std::vector<Player*> everyone = pointers(ps);
    everyone.push_back(&host);
    for (auto* p : everyone) {
        p->note(p->client->takeAll());
        p->client->send("CURRENT_QUESTION?***");
        p->throughPrefix(net::tagText(net::Tag::CurrentBalance));
    }
    expectToldBalancesHeld(std::vector<const Player*>(everyone.begin(), everyone.end()));
    expectBooksBalanced();
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    testing::AddGlobalTestEnvironment(new ClusterEnvironment);
    return RUN_ALL_TESTS();
}
