/*
 * Works out the paths of the login, host and help files. One overload of locateFilePlaces gathers
 * facts about this process from the file system and Qt, then passes them to the other, which
 * chooses the paths and itself looks at the disk only to find the help file. An empty path in
 * UserFolders means that folder is not available.
 */
#include "game/fileplaces.h"

#include "common/qtpath.h"
#include "game/loginfile.h"
#include "game/sodiumsecretstore.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace game {

using common::qtPath;

namespace {

std::filesystem::path fromQt(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

std::filesystem::path helpFileFor(const std::filesystem::path& executableFolder)
{
    const auto beside = executableFolder / kHelpFileName;
    // bin/../share/quizmint, wherever the package tree was unpacked.
    const auto installed =
        (executableFolder / ".." / "share" / "quizmint" / kHelpFileName).lexically_normal();
    // The installed path wins only when it alone exists; with neither present the answer is still
    // the one beside the executable. From /usr/games the installed path is under
    // /usr/share/quizmint.
    return QFileInfo::exists(qtPath(beside)) || !QFileInfo::exists(qtPath(installed)) ? beside
                                                                                      : installed;
}

} // namespace

FilePlaces::FilePlaces(const std::filesystem::path& executableFolder)
    : loginFile(executableFolder / kLoginFileName), hostFiles{executableFolder / kHostFileName},
      helpFile(executableFolder / kHelpFileName)
{
}

FilePlaces locateFilePlaces(const std::filesystem::path& executableFolder, bool ownFolder,
                            const UserFolders& user)
{
    FilePlaces places(executableFolder);
    places.helpFile = helpFileFor(executableFolder);
    if (ownFolder)
        return places;
    // Without a data folder there is nowhere to remember the login: it is then not kept.
    places.loginFile = user.data.empty() ? std::filesystem::path() : user.data / kLoginFileName;
    // Appended after the entry beside the executable, which therefore keeps precedence.
    if (!user.config.empty())
        places.hostFiles.push_back(user.config / kHostFileName);
    return places;
}

FilePlaces locateFilePlaces(const std::filesystem::path& executableFolder,
                            const std::filesystem::path& installedFolder)
{
    const QFileInfo folder(qtPath(executableFolder));
    // Root may write anywhere, so writability alone would put root's login into /usr/games.
    const QString installedPath = installedFolder.empty()
                                      ? QString()
                                      : QFileInfo(qtPath(installedFolder)).canonicalFilePath();
    // Canonical paths resolve symbolic links, so a linked folder still matches. They are empty for
    // a folder that does not exist, hence the check: two missing folders would otherwise compare
    // equal.
    const bool installed = !installedPath.isEmpty() && folder.canonicalFilePath() == installedPath;
    const bool ownFolder = folder.isDir() && folder.isWritable() && !installed;

    UserFolders user;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // A relative location would depend on the working directory, so it counts as no data folder.
    if (!data.isEmpty() && QFileInfo(data).isAbsolute())
        user.data = fromQt(data) / SodiumSecretStore::kFolderName;
    if (const auto config = SodiumSecretStore::userConfigFolder(); !config.empty())
        user.config = config / SodiumSecretStore::kFolderName;
    return locateFilePlaces(executableFolder, ownFolder, user);
}

} // namespace game
