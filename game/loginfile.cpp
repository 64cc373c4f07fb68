#include "game/loginfile.h"

#include "game/textfile.h"

namespace game {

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
    return replaceFile(path, text);
}

} // namespace game
