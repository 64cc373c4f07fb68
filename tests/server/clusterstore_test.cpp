// What the nodes of a cluster agree on through PostgreSQL, with two nodes' sessions on one real
// database: the lock that makes one node a room's owner, who holds each logged-in account, and
// what a node that has gone leaves behind.

#include "server/cluster/clusterstore.h"
#include "server/storage/storage.h"

#include "support/databases.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using server::ClusterStore;
using server::NodeId;
using testing_support::StorageKind;

class ClusterStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        QUIZMINT_SKIP_WITHOUT(StorageKind::PostgreSQL);
        m_database = testing_support::freshDatabase(StorageKind::PostgreSQL, m_folder);
        m_storage = std::make_unique<server::Storage>(m_database);
        for (const char* name : {"ann", "ben"})
            m_storage->createAccount({"F", "L", "e@x", name, "hash"});
        m_ann = m_storage->accountByName("ann")->id;
    }

    std::unique_ptr<ClusterStore> node(const std::string& name, std::uint64_t run)
    {
        return std::make_unique<ClusterStore>(
            std::get<server::StorageAddress>(server::StorageAddress::parse(m_database)),
            NodeId{name, run});
    }

    // PostgreSQL ends a closed session's backend, and with it the session's locks, a moment
    // after the client has gone: what the others see of a node that went, they see soon.
    static bool soon(const std::function<bool()>& holds)
    {
        for (int i = 0; i < 500; ++i) {
            if (holds())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static bool goneSoon(ClusterStore& observer, const NodeId& node)
    {
        return soon([&] { return !observer.alive(node); });
    }

    QTemporaryDir m_folder;
    QString m_database;
    std::unique_ptr<server::Storage> m_storage;
    std::int64_t m_ann = 0;
};

TEST_F(ClusterStoreTest, ARoomHasOneOwnerAndPassesToAnotherNodeWhenItsOwnerGoes)
{
    auto a = node("a", 1);
    auto b = node("b", 2);
    EXPECT_FALSE(b->roomOwner(4));
    EXPECT_TRUE(a->tryRoom(4));
    EXPECT_TRUE(a->tryRoom(4)) << "the owner asking again";
    EXPECT_FALSE(b->tryRoom(4));
    EXPECT_EQ(b->roomOwner(4), (NodeId{"a", 1}));
    EXPECT_TRUE(b->tryRoom(5)) << "another room is another lock";
    EXPECT_TRUE(b->alive(NodeId{"a", 1}));

    a.reset(); // its session closes, as when the process dies
    ASSERT_TRUE(goneSoon(*b, NodeId{"a", 1}));
    EXPECT_TRUE(soon([&] { return b->tryRoom(4); }));
    EXPECT_EQ(b->roomOwner(4), (NodeId{"b", 2}));
}

TEST_F(ClusterStoreTest, ALoginFindsWhoHeldTheAccountWhileThatNodeLives)
{
    auto a = node("a", 1);
    auto b = node("b", 2);
    EXPECT_FALSE(a->claimAccount(m_ann, 11));
    const auto held = b->claimAccount(m_ann, 22);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->node, (NodeId{"a", 1}));
    EXPECT_EQ(held->session, 11u);
    // a's connection going does not free what b now holds.
    a->releaseAccount(m_ann, 11);
    const auto again = a->claimAccount(m_ann, 12);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->node, (NodeId{"b", 2}));
    EXPECT_EQ(again->session, 22u);

    // a goes holding the account: its row no longer counts.
    a.reset();
    ASSERT_TRUE(goneSoon(*b, NodeId{"a", 1}));
    EXPECT_FALSE(b->claimAccount(m_ann, 23)) << "a gone node's login counted";

    // A node killed leaves its row, and nothing alive carries its name: the others sweep it.
    testing_support::execute(m_database,
                             QStringLiteral("INSERT INTO online_accounts (account_id, node,"
                                            " incarnation, session, since) SELECT id, 'killed',"
                                            " '00000000000000aa', 7, 'then' FROM accounts"
                                            " WHERE name = ?"),
                             QStringLiteral("ben"));
    EXPECT_EQ(b->sweepAccounts(), 1);
    EXPECT_TRUE(b->claimAccount(m_ann, 24)) << "a live node's row was swept";
}

TEST_F(ClusterStoreTest, OneProcessAtATimeRunsAsANodeAndARestartForgetsItsOldLogins)
{
    auto a = node("a", 1);
    EXPECT_THROW(node("a", 9), server::StorageError);
    EXPECT_FALSE(a->claimAccount(m_ann, 11));
    a.reset();
    auto restarted = node("a", 2);
    auto b = node("b", 3);
    EXPECT_EQ(b->sweepAccounts(), 0) << "the old run's login was left for the others to sweep";
}

TEST(ClusterStoreName, ASessionNameCarriesTheNodeAndItsRunAndNothingElseParses)
{
    const NodeId id{"node-1", 0x0123456789abcdefULL};
    EXPECT_EQ(ClusterStore::parseSessionName(ClusterStore::sessionName(id)), id);
    for (const char* other : {"quizmint-server", "quizmint-node node1", "quizmint-node n 12",
                              "quizmint-node n 0123456789abcdeg", "quizmint-node  0123456789abcdef"})
        EXPECT_FALSE(ClusterStore::parseSessionName(other)) << other;
}

} // namespace
