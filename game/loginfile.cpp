#include "game/loginfile.h"

#include "common/qtpath.h"
#include "game/textfile.h"

#include <QDir>
#include <QFileInfo>

namespace game {

using common::qtPath;

std::optional<RememberedLogin> readLoginFile(const std::filesystem::path& path)
{
    const TextFileRead file = readTextFile(path);
    if (file.status != TextFileRead::Read)
        return std::nullopt;
    auto lines = firstLines(file.text, 3);
    return RememberedLogin{std::move(lines[0]), std::move(lines[1]), std::move(lines[2])};
}

bool writeLoginFile(const std::filesystem::path& path, const RememberedLogin& login)
{
    std::string text;
    text.reserve(login.userName.size() + login.passwordLine.size() + login.room.size() + 6);
    for (const std::string* line : {&login.userName, &login.passwordLine, &login.room}) {
        text += *line;
        text += "\r\n";
    }
    // An installed client keeps it in the user's data folder, which may not exist yet: made
    // for this user alone, as the file itself is.
    const QFileInfo folder(qtPath(path.parent_path()));
    if (path.empty())
        return false;
    if (!folder.exists() && QDir().mkpath(folder.absolutePath()))
        QDir(folder.absolutePath())
            .mkdir(folder.fileName(),
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return replaceFile(path, text);
}

} // namespace game
