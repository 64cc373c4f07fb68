// The Quizmint client.

#include "app/client.h"
#include "game/fileplaces.h"
#include "game/loginclaim.h"
#include "game/sodiumsecretstore.h"
#include "view/appstyle.h"
#include "view/idlerelease.h"
#include "view/pictureart.h"

#include <QApplication>
#include <QFile>

#include <optional>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    view::releaseFreedMemoryWhenIdle();
    // Before any widget: each takes its look from it as it is made.
    QApplication::setStyle(new view::AppStyle(QApplication::style()->name()));
    QApplication::setApplicationName(QStringLiteral("Quizmint"));
    QApplication::setWindowIcon(view::artIcon(QStringLiteral(":/art/app_icon.svg")));
    // Matches the menu entry, so that the desktop shows the window under its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quizmint.Quizmint"));
    // The program ends when the main window has closed (after its close question) or when the
    // logic asks it to, not when some window happens to be the last one shown.
    QApplication::setQuitOnLastWindowClosed(false);

    app::Client::Options options;
    options.executableFolder = std::filesystem::path(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    options.files = game::locateFilePlaces(options.executableFolder, QUIZMINT_INSTALLED_FOLDER);
    // Held until the client has gone: a second client started meanwhile remembers its own.
    // Claimed when the login is first read or written (the login prompt's first tick), not
    // before the window shows: a claim writes its lock to the disk and waits for it there.
    // Every client claims before it reads, so one started later still finds the claim.
    std::optional<game::LoginFileClaim> loginClaim;
    options.claimLoginFile = [&loginClaim, file = options.files->loginFile] {
        if (!loginClaim)
            loginClaim.emplace(file);
        return loginClaim->path();
    };
    // The remembered password's key: the desktop's keyring, else a file there; libsodium and
    // the keyring's library come in when a password is first sealed or opened.
    options.configFolder = game::SodiumSecretStore::userConfigFolder();
    app::Client client(std::move(options));

    QObject::connect(&client.mainWindow(), &view::MainWindow::closed, &application,
                     &QCoreApplication::quit);
    client.show();
    return QApplication::exec();
}
