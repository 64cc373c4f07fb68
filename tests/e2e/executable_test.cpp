// The built server program, started as the run script starts it (--demo), and the whole client
// against it. The client program itself always dials port 1250, so the client here is the
// same wiring built in this process with the server's ephemeral port.

#include "testapplication.h"
#include "serverprogram.h"
#include "world.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using e2e::eventually;
using testing_support::Shown;
using Strings = std::vector<std::string>;

// The program on a SQLite file as the run script starts it, and on a PostgreSQL address.
class ServerProgramTest : public testing::TestWithParam<testing_support::StorageKind> {
protected:
    void SetUp() override { QUIZMINT_SKIP_WITHOUT(GetParam()); }
    QTemporaryDir dir;
};

TEST_P(ServerProgramTest, ADemoAccountLogsInAndHasNoHistoryYet)
{
    QApplication& application = testing_support::testApplication();
    (void)application;
    e2e::ServerProgram server(testing_support::freshDatabase(GetParam(), dir, QStringLiteral("demo.db")),
                         dir.filePath(QStringLiteral("bots.key")));
    const quint16 port = server.waitReady();
    ASSERT_NE(port, 0) << server.standardError();

    e2e::Player alice(port);
    ASSERT_TRUE(alice.logIn("alice", "alice", "$11/$20")) << server.standardError();
    EXPECT_EQ(alice.main().self().caption(), "Quizmint - Welcome User alice/Current Room: $11/$20");
    EXPECT_EQ(alice["lblBalance"].caption(), "$100.00");
    EXPECT_TRUE(eventually([&] { return alice.watching() == Strings{"alice"}; }));
    // The room's clock runs: the buy-in phase counts down from the default 20 seconds.
    const std::string roomAndTime = "Current Room: $11/$20 - Time: ";
    ASSERT_TRUE(eventually([&] {
        return alice["lblCurrentRoom"].caption().rfind(roomAndTime, 0) == 0;
    })) << alice["lblCurrentRoom"].caption();
    const std::string left = alice["lblCurrentRoom"].caption().substr(roomAndTime.size());
    EXPECT_EQ(alice["Label7"].caption(), left);
    EXPECT_GE(std::stoi(left), 1);
    EXPECT_LE(std::stoi(left), 20);

    alice.form1().menus().viewHistory();
    EXPECT_TRUE(eventually([&] {
        return alice.boxes(Shown::Information) ==
               Strings{"You have not played any games for money.  Therefore, you have no "
                       "transaction logs."};
    })) << testing::PrintToString(alice.boxes(Shown::Information));
    EXPECT_TRUE(alice.boxes(Shown::Error).empty());
}

INSTANTIATE_TEST_SUITE_P(Storages, ServerProgramTest,
                         testing::ValuesIn(testing_support::kStorageKinds),
                         testing_support::storageKindName);

} // namespace
