#pragma once

#include <filesystem>

namespace app {

// Where the client program finds its module `name`: beside the program (the build's, or a
// copy's), else the package's own folder under games/../lib/, where the package puts it,
// wherever its tree was unpacked. Never from anywhere the environment or the current folder
// could name.
std::filesystem::path modulePath(const std::filesystem::path& executableFolder, const char* name);

} // namespace app
