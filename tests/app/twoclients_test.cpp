// Two clients started one after the other from one folder, as real processes (offscreen): each
// remembers its own login. The first claims "login.dat" by the time it fills its login panel
// from it, so the second, started then, finds the claim and takes "login-2.dat".

#include "support/tempfolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

// The process id a login file's lock names (its first line), or 0.
qint64 lockHolder(const fs::path& lock)
{
    QFile file(QString::fromStdString(lock.string()));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toLongLong();
}

class Client {
public:
    Client(const fs::path& program, const fs::path& home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString homePath = QString::fromStdString(home.string());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), homePath);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), homePath + "/.config");
        environment.insert(QStringLiteral("XDG_DATA_HOME"), homePath + "/.local/share");
        // No keyring: nothing here reads or writes a secret.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QString::fromStdString(program.string()), {});
    }
    ~Client()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool started() { return m_process.waitForStarted(10000); }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

TEST(TwoClients, TheSecondFindsTheFirstsClaimAndRemembersItsOwn)
{
    int argc = 1;
    char name[] = "twoclients_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    testing_support::TempFolder folder;
    // A client of its own folder: its files are beside it.
    const fs::path program = folder.path() / "quizmint";
    fs::copy_file(QUIZMINT_CLIENT_EXE, program);
    fs::permissions(program, fs::perms::owner_all);
    fs::create_directories(folder.path() / "home");
    std::ofstream(folder.path() / "login.dat") << "alice\r\n\r\n$2.20/$4.00\r\n";
    std::ofstream(folder.path() / "login-2.dat") << "bob\r\n\r\n$2.20/$4.00\r\n";

    const auto first = std::make_unique<Client>(program, folder.path() / "home");
    ASSERT_TRUE(first->started());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return lockHolder(folder.path() / "login.dat.lock") == first->pid(); }, 30000));

    const auto second = std::make_unique<Client>(program, folder.path() / "home");
    ASSERT_TRUE(second->started());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return lockHolder(folder.path() / "login-2.dat.lock") == second->pid(); }, 30000));
    EXPECT_EQ(lockHolder(folder.path() / "login.dat.lock"), first->pid());
    EXPECT_TRUE(first->running());
    EXPECT_TRUE(second->running());
}

} // namespace
