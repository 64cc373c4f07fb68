#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// The small text files beside the executable ("ip.txt", "login.dat"), read and written as
// bytes: no code page, no line-break translation.
struct TextFileRead {
    enum Status { Missing, Unreadable, Read } status = Missing;
    std::string text;
};

TextFileRead readTextFile(const std::filesystem::path& path);

// The first `count` lines of a text, each without its line break (CR LF, LF or a lone CR);
// lines past the end of the text are empty.
std::vector<std::string> firstLines(std::string_view text, std::size_t count);

// Replaces the file whole: the text goes to a new file in the same folder, which is then
// renamed over the old one, so a reader finds either the old file or the new one, never a
// half-written one. False when that failed; the old file is then as it was.
bool replaceFile(const std::filesystem::path& path, std::string_view text);

} // namespace game
