// The Quizmint client.

#include "app/client.h"
#include "game/sodiumsecretstore.h"
#include "view/pictureart.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quizmint"));
    QApplication::setWindowIcon(view::artIcon(QStringLiteral(":/art/app_icon.svg")));
    // The program ends when the main window has closed (after its close question) or when the
    // logic asks it to, not when some window happens to be the last one shown.
    QApplication::setQuitOnLastWindowClosed(false);

    app::Client::Options options;
    options.executableFolder =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
    options.configFolder = game::SodiumSecretStore::userConfigFolder();
    app::Client client(std::move(options));

    QObject::connect(&client.mainWindow(), &view::MainWindow::closed, &application,
                     &QCoreApplication::quit);
    client.show();
    return QApplication::exec();
}
