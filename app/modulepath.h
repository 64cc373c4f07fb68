#pragma once

#include <QtGlobal>

#include <filesystem>

namespace app {

// Where the client program finds its module `name`: beside the program (the build's, or a
// copy's), else the package's own folder under games/../lib/, where the package puts it,
// wherever its tree was unpacked. Never from anywhere the environment or the current folder
// could name.
std::filesystem::path modulePath(const std::filesystem::path& executableFolder, const char* name);

// The function `entryPoint` of the module at `module`, loaded for the rest of the program, or
// null: the module is missing, may be changed by others, or lacks it. A null is warned of
// once here, saying what the program goes without (`without`, e.g. "no connections").
QFunctionPointer loadModuleEntry(const std::filesystem::path& module, const char* entryPoint,
                                 const char* without);

} // namespace app
