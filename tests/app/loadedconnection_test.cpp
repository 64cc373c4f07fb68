// The client program's server connection, QtNetwork loaded from the module quizmint-tcp.so at
// the first attempt: against a real listener on loopback, and without the module.

#include "app/serverconnection.h"
#include "support/connectionrecorder.h"
#include "support/eventwait.h"
#include "support/tempfolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTimeoutMs = testing_support::kDeadlineMs;

const std::filesystem::path kModuleFolder = QUIZMINT_TCP_MODULE_FOLDER;

bool moduleLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/quizmint-tcp.so");
}

using testing_support::Recorder;

class LoadedConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* peer = server.nextPendingConnection())
                peers.push_back(peer);
        });
    }
    static bool waitFor(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(done, kTimeoutMs);
    }

    QTcpServer server;
    std::vector<QTcpSocket*> peers;
};

// The test process links QtNetwork for its listener; what matters here is when the module
// comes in, and that everything then goes through it.
TEST_F(LoadedConnection, TheModuleComesInAtTheFirstAttemptAndCarriesTheConversation)
{
    const auto connection = app::serverConnection("", 0, kModuleFolder);
    Recorder recorder(*connection);
    // Taken for the attempt, as the window's start-up sets them from "ip.txt".
    connection->setHost("127.0.0.1");
    connection->setPort(server.serverPort());
    EXPECT_EQ(connection->host(), "127.0.0.1");
    EXPECT_EQ(connection->port(), server.serverPort());
    EXPECT_FALSE(connection->active());
    EXPECT_EQ(connection->readAvailable(), "");
    EXPECT_THROW(connection->sendText("GET_LOG***"), net::NotConnectedError);
    EXPECT_FALSE(moduleLoaded());

    connection->setActive(true);
    EXPECT_TRUE(moduleLoaded());
    EXPECT_TRUE(connection->active());
    ASSERT_TRUE(waitFor([&] { return recorder.count("connected") == 1 && peers.size() == 1; }));

    connection->sendText("LOGIN:alice:pw***");
    ASSERT_TRUE(waitFor([&] { return peers[0]->bytesAvailable() >= 17; }));
    EXPECT_EQ(peers[0]->readAll().toStdString(), "LOGIN:alice:pw***");

    peers[0]->write("LOGIN_SUCCESSFUL***");
    ASSERT_TRUE(waitFor([&] { return recorder.received == "LOGIN_SUCCESSFUL***"; }));

    peers[0]->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return recorder.count("close") == 1; }));
    EXPECT_EQ(recorder.count("failed"), 0);

    // A second attempt on the same connection, through the module already loaded.
    connection->setActive(false);
    connection->setActive(true);
    ASSERT_TRUE(waitFor([&] { return recorder.count("connected") == 2 && peers.size() == 2; }));
    connection->setActive(false);
}

TEST_F(LoadedConnection, AnEmptyHostRefusesToStart)
{
    const auto connection = app::serverConnection("", server.serverPort(), kModuleFolder);
    EXPECT_THROW(connection->setActive(true), net::HostNotSetError);
    EXPECT_FALSE(connection->active());
}

// A program copied without its module still runs: every attempt fails as one to a server that
// is not there, and says so on the way.
TEST_F(LoadedConnection, WithoutTheModuleEveryAttemptFails)
{
    testing_support::TempFolder empty;
    const auto connection = app::serverConnection("127.0.0.1", server.serverPort(), empty.path());
    Recorder recorder(*connection);
    connection->setActive(true);
    EXPECT_TRUE(connection->active());
    ASSERT_TRUE(waitFor([&] { return recorder.count("failed") == 1; }));
    EXPECT_THROW(connection->sendText("GET_LOG***"), net::NotConnectedError);
    EXPECT_EQ(connection->readAvailable(), "");

    // Switched off before its failure arrives, an attempt reports nothing.
    connection->setActive(false);
    connection->setActive(true);
    connection->setActive(false);
    connection->setActive(true);
    // The first of those two was queued before the second, so it would have come first.
    ASSERT_TRUE(waitFor([&] { return recorder.count("failed") == 2; }));
    EXPECT_TRUE(peers.empty());
}

// A module only its owner may change is taken; one in a folder others may write to, or that
// others may write, is refused: its code could be anyone's.
TEST_F(LoadedConnection, AModuleOthersMayChangeIsNotLoaded)
{
    namespace fs = std::filesystem;
    testing_support::TempFolder folder;
    const fs::path module = folder.path() / "quizmint-tcp.so";
    fs::copy_file(kModuleFolder / "quizmint-tcp.so", module);
    const auto attempt = [&] {
        const auto connection = app::serverConnection("127.0.0.1", server.serverPort(), folder.path());
        Recorder recorder(*connection);
        connection->setActive(true);
        EXPECT_TRUE(waitFor([&] { return !recorder.events.empty(); }));
        return recorder.events.empty() ? std::string() : recorder.events.front();
    };

    fs::permissions(folder.path(), fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(attempt(), "failed");
    fs::permissions(folder.path(), fs::perms::others_write, fs::perm_options::remove);
    fs::permissions(module, fs::perms::group_write, fs::perm_options::add);
    EXPECT_EQ(attempt(), "failed");
    fs::permissions(module, fs::perms::group_write, fs::perm_options::remove);
    EXPECT_EQ(attempt(), "connected");
}

// As the package lays it out: nothing beside the program in games/, the module in the package's
// own folder under lib/. A module anywhere else, even in lib/ itself, is not looked for.
TEST_F(LoadedConnection, AnInstalledProgramTakesTheModuleFromThePackagesFolder)
{
    namespace fs = std::filesystem;
    testing_support::TempFolder root;
    const fs::path program = root.path() / "games";
    fs::create_directories(program);
    const auto attempt = [&] {
        const auto connection = app::serverConnection("127.0.0.1", server.serverPort(), program);
        Recorder recorder(*connection);
        connection->setActive(true);
        EXPECT_TRUE(waitFor([&] { return !recorder.events.empty(); }));
        return recorder.events.empty() ? std::string() : recorder.events.front();
    };

    fs::create_directories(root.path() / "lib");
    fs::copy_file(kModuleFolder / "quizmint-tcp.so", root.path() / "lib" / "quizmint-tcp.so");
    EXPECT_EQ(attempt(), "failed");

    const fs::path folder = root.path() / QUIZMINT_MODULE_FOLDER;
    fs::create_directories(folder);
    fs::copy_file(kModuleFolder / "quizmint-tcp.so", folder / "quizmint-tcp.so");
    EXPECT_EQ(attempt(), "connected");
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
