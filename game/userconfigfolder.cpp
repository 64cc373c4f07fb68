// Where the user's configuration lives, apart from the store that keeps its key there: the
// client reads it at start (its file places, the store's folder) without libsodium.

#include "game/sodiumsecretstore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace game {

std::filesystem::path SodiumSecretStore::userConfigFolder()
{
    // $XDG_CONFIG_HOME when set, else ~/.config; a relative $XDG_CONFIG_HOME would depend on
    // the folder the program was started from, so it does not count.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        const QString home = QDir::homePath();
        if (home.isEmpty() || home == QDir::rootPath())
            return {};
        folder = home + QStringLiteral("/.config");
    }
    return std::filesystem::path(QFile::encodeName(folder).toStdString());
}

} // namespace game
