#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace game {

inline constexpr std::string_view kLoginFileName = "login.dat";

// The remembered login: three lines, each ended by CR LF. The second line is the password in
// the form the secret store gave it (or, in files from before it, the password itself).
struct RememberedLogin {
    std::string userName;
    std::string passwordLine;
    std::string room;
    friend bool operator==(const RememberedLogin&, const RememberedLogin&) = default;
};

// Nothing when the file is missing or cannot be read. Lines may end in CR LF, LF or CR; a line
// missing at the end reads as empty.
std::optional<RememberedLogin> readLoginFile(const std::filesystem::path& path);

// Creates or replaces the file whole; false when it could not be written.
bool writeLoginFile(const std::filesystem::path& path, const RememberedLogin& login);

} // namespace game
