#include "game/textfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace game {

TextFileRead readTextFile(const std::filesystem::path& path)
{
    TextFileRead result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.status = errno == ENOENT ? TextFileRead::Missing : TextFileRead::Unreadable;
        return result;
    }
    result.status = TextFileRead::Read;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            result.text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // A folder of that name opens but does not read.
            result.status = TextFileRead::Unreadable;
            result.text.clear();
            break;
        }
    }
    ::close(fd);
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
    std::string temp = (path.parent_path() / (path.filename().string() + ".XXXXXX")).string();
    // mkstemp creates the file for this user alone (mode 0600): it holds a user name.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            ok = false;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace game
