// The connections part on its own, over real TCP with a real database: a request that fails
// takes back what it wrote and closes its own connection, while the others go on; a storage
// failure stops the server.

#include "harness.h"

#include "server/connections.h"
#include "server/passwords.h"
#include "support/databases.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace {

using server::Connections;
using server::Session;
using server_tests::Client;
using server_tests::waitUntil;

// "echo:x" answers "x"; "add:name" creates an account; "add-then-fail:name" creates one and
// then fails as a request may (a broken invariant, a value out of range); "storage-fails"
// fails as the database does.
class ScriptedReceiver final : public Connections::Receiver {
public:
    Connections* connections = nullptr;
    server::Storage* storage = nullptr;
    std::vector<std::uint64_t> droppedSessions;

    void received(Session& session, std::string_view message) override
    {
        if (message.starts_with("echo:")) {
            connections->send(session, std::string(message.substr(5)) + "***");
        } else if (message.starts_with("all:")) {
            // To every connection open, as a room tells its players.
            for (std::uint64_t id = 1; id <= session.id + 1000; ++id)
                if (Session* other = connections->find(id))
                    connections->send(*other, std::string(message.substr(4)) + "***");
        } else if (message.starts_with("big:")) {
            connections->send(session, std::string(std::stoul(std::string(message.substr(4))), 'y') + "***");
        } else if (message.starts_with("add:")) {
            add(message.substr(4));
        } else if (message.starts_with("add-then-fail:")) {
            add(message.substr(14));
            throw std::out_of_range("no such thing");
        } else if (message == "storage-fails") {
            throw server::StorageError("disk full");
        }
    }
    bool dropped(Session& session, bool) override
    {
        droppedSessions.push_back(session.id);
        return false;
    }

private:
    void add(std::string_view name)
    {
        connections->writing();
        storage->createAccount({"F", "L", "x@example.com", std::string(name), "hash"});
    }
};

class ConnectionsTest : public testing::TestWithParam<testing_support::StorageKind> {
protected:
    ConnectionsTest() : log([this](std::string_view line) { lines.emplace_back(line); })
    {
        config.port = 0;
        if (!testing_support::storageAvailable(GetParam()))
            return;
        storage = std::make_unique<server::Storage>(
            testing_support::freshDatabase(GetParam(), dir, QStringLiteral("c.db")));
        receiver.storage = storage.get();
        connections = std::make_unique<Connections>(config, *storage, log, metrics, receiver);
        receiver.connections = connections.get();
        connections->setFatalHandler([this](const std::string& why) { fatal = why; });
        std::string error;
        EXPECT_TRUE(connections->listen(&error)) << error;
    }
    void SetUp() override
    {
        if (!testing_support::storageAvailable(GetParam()))
            GTEST_SKIP() << testing_support::kNoPostgres;
    }
    ~ConnectionsTest() override
    {
        connections.reset();
        storage.reset();
    }

    bool hasAccount(const char* name) { return storage->accountByName(name).has_value(); }
    bool logged(std::string_view part) const
    {
        for (const auto& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    // The connections' own state: a fresh echo gets through.
    void expectServing(Client& client, const std::string& word)
    {
        client.send("echo:" + word + "***");
        EXPECT_EQ(client.takeUntil(word), Client::Messages{word});
        EXPECT_FALSE(client.closed());
    }

    QTemporaryDir dir;
    std::vector<std::string> lines;
    server::ServerLog log;
    server::Metrics metrics;
    server::ServerConfig config;
    std::unique_ptr<server::Storage> storage;
    ScriptedReceiver receiver;
    std::unique_ptr<Connections> connections;
    std::string fatal;
};

TEST_P(ConnectionsTest, AFailedRequestClosesOnlyItsConnectionAndTakesBackOnlyItsChanges)
{
    Client bystander(connections->port());
    Client failing(connections->port());
    ASSERT_TRUE(bystander.connected() && failing.connected());
    expectServing(bystander, "hello");
    expectServing(failing, "hello");

    // Two requests in one turn: the first one's account stays, the failing one's goes; what
    // came after the failure on that connection is not handled.
    failing.send("add:kept***add-then-fail:lost***echo:after***");
    ASSERT_TRUE(failing.waitClosed());
    EXPECT_EQ(failing.takeAll(), Client::Messages{});
    ASSERT_TRUE(waitUntil([&] { return connections->count() == 1; }));
    EXPECT_TRUE(hasAccount("kept"));
    EXPECT_FALSE(hasAccount("lost"));
    EXPECT_TRUE(logged("event=close reason=request_failed ")) << testing::PrintToString(lines);
    EXPECT_TRUE(logged(" addr=127.0.0.1 error=\"no such thing\"")) << testing::PrintToString(lines);
    EXPECT_EQ(receiver.droppedSessions.size(), 1u);

    // A failing request that is the first of its turn to write: nothing of it stays.
    Client second(connections->port());
    second.send("add-then-fail:alone***");
    ASSERT_TRUE(second.waitClosed());
    EXPECT_FALSE(hasAccount("alone"));

    // The server goes on: the bystander is served, new connections write as before.
    expectServing(bystander, "still here");
    Client third(connections->port());
    third.send("add:later***echo:done***");
    EXPECT_EQ(third.takeUntil("done"), Client::Messages{"done"});
    EXPECT_TRUE(hasAccount("later"));
    EXPECT_EQ(fatal, "");
}

TEST_P(ConnectionsTest, AStorageFailureStopsTheServerAndRollsTheTurnBack)
{
    Client bystander(connections->port());
    Client failing(connections->port());
    expectServing(bystander, "hello");

    failing.send("add:doomed***storage-fails***");
    ASSERT_TRUE(failing.waitClosed());
    ASSERT_TRUE(bystander.waitClosed());
    EXPECT_EQ(fatal, "disk full");
    EXPECT_FALSE(hasAccount("doomed"));
    EXPECT_TRUE(logged("event=stop reason=error error=\"disk full\""));
    // Nobody gets in any more.
    Client late(connections->port());
    EXPECT_FALSE(late.connected() && !late.waitClosed());
}

// A crowd's turn goes out on several threads: everyone gets the turn's lines whole and in
// order, and a line larger than a socket takes at once still arrives whole after the lines
// before it.
TEST_P(ConnectionsTest, ACrowdGetsATurnWholeAndInOrderAndALongLineArrivesWhole)
{
    // Nobody here logs in: the limit on such connections from one address must not count.
    config.maxNewcomersPerAddress = 1000;
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < 100; ++i) {
        crowd.push_back(std::make_unique<Client>(connections->port()));
        ASSERT_TRUE(crowd.back()->connected());
    }
    ASSERT_TRUE(waitUntil([&] { return connections->count() == crowd.size(); }));
    const std::size_t longLine = 16 * 1024 * 1024;
    Client& asking = *crowd[7];
    asking.send("all:first***big:" + std::to_string(longLine) + "***all:second***");
    for (std::size_t i = 0; i < crowd.size(); ++i) {
        const auto got = crowd[i]->takeUntil("second", 20000);
        ASSERT_FALSE(got.empty()) << i;
        EXPECT_EQ(got.front(), "first") << i;
        if (&asking == crowd[i].get()) {
            ASSERT_EQ(got.size(), 3u);
            EXPECT_EQ(got[1], std::string(longLine, 'y'));
        } else {
            EXPECT_EQ(got.size(), 2u) << i;
        }
    }
    // The next turn finds nothing waiting: everyone is written straight again.
    asking.send("all:third***");
    for (std::size_t i = 0; i < crowd.size(); ++i)
        EXPECT_EQ(crowd[i]->takeUntil("third"), Client::Messages{"third"}) << i;
    EXPECT_EQ(fatal, "");
}

// Traced, a turn's line has its parts in the order they happened, the commit only when the
// turn wrote to the database, and what its writes sent; untraced, there is no such line.
TEST_P(ConnectionsTest, ATracedTurnLogsItsPartsInOrder)
{
    Client a(connections->port());
    Client b(connections->port());
    expectServing(a, "untraced");
    expectServing(b, "untraced");
    EXPECT_FALSE(logged("event=turn ")) << testing::PrintToString(lines);

    config.traceTurns = true;
    const auto turnLines = [&] {
        std::vector<std::map<std::string, std::string>> turns;
        for (const auto& line : lines) {
            const auto fields = server::ServerLog::parse(line);
            if (!fields.empty() && fields.front().second == "turn")
                turns.emplace_back(fields.begin(), fields.end());
        }
        return turns;
    };
    const auto number = [](const std::map<std::string, std::string>& turn, const char* key) {
        const auto it = turn.find(key);
        return it == turn.end() ? -1 : std::stoll(it->second);
    };
    a.send("add:traced***all:hi***");
    EXPECT_EQ(a.takeUntil("hi"), Client::Messages{"hi"});
    EXPECT_EQ(b.takeUntil("hi"), Client::Messages{"hi"});
    ASSERT_TRUE(waitUntil([&] { return !turnLines().empty(); }));
    const auto written = turnLines().back();
    const std::vector<const char*> order = {"began",     "ended",   "commit", "committed",
                                            "published", "written", "done"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_GT(number(written, order[i]), 0) << order[i];
        if (i > 0) {
            EXPECT_LE(number(written, order[i - 1]), number(written, order[i])) << order[i];
        }
    }
    EXPECT_EQ(number(written, "sockets"), 2);
    EXPECT_EQ(number(written, "bytes"), 2 * 5);
    EXPECT_EQ(number(written, "partial"), 0);
    EXPECT_EQ(written.count("from_node"), 0u);

    const std::size_t before = turnLines().size();
    a.send("echo:plain***");
    EXPECT_EQ(a.takeUntil("plain"), Client::Messages{"plain"});
    ASSERT_TRUE(waitUntil([&] { return turnLines().size() > before; }));
    const auto plain = turnLines().back();
    EXPECT_EQ(plain.count("commit"), 0u);
    EXPECT_EQ(plain.count("committed"), 0u);
    EXPECT_EQ(number(plain, "sockets"), 1);
    EXPECT_GT(number(plain, "turn"), number(written, "turn"));
}

INSTANTIATE_TEST_SUITE_P(Storages, ConnectionsTest,
                         testing::ValuesIn(testing_support::kStorageKinds),
                         testing_support::storageKindName);

} // namespace
