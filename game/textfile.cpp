#include "game/textfile.h"

#include "common/qtpath.h"

#include <QFile>
#include <QSaveFile>

namespace game {

using common::qtPath;

TextFileRead readTextFile(const std::filesystem::path& path)
{
    TextFileRead result;
    QFile file(qtPath(path));
    if (!file.exists())
        return result;
    // Qt refuses to open a folder of that name, so it counts as unreadable as well.
    result.status = TextFileRead::Unreadable;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return result;
    result.status = TextFileRead::Read;
    result.text.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return result;
}

std::vector<std::string> firstLines(std::string_view text, std::size_t count)
{
    std::vector<std::string> lines;
    lines.reserve(count);
    std::size_t at = 0;
    while (lines.size() < count) {
        if (at >= text.size()) {
            lines.emplace_back();
            continue;
        }
        const std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(at));
            at = text.size();
            continue;
        }
        lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
        if (text[end] == '\r' && at < text.size() && text[at] == '\n')
            ++at;
    }
    return lines;
}

bool replaceFile(const std::filesystem::path& path, std::string_view text)
{
    // QSaveFile writes a new file beside the old one and renames it over the old one on
    // commit, after forcing it to the disk; one left uncommitted removes its new file.
    QSaveFile file(qtPath(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The file names the account: only this user may read it, before its first byte is
    // written, so that nobody can open it early and read along.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const auto size = static_cast<qint64>(text.size());
    return file.write(text.data(), size) == size && file.commit();
}

} // namespace game
