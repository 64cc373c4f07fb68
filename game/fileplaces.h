#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace game {

inline constexpr std::string_view kHostFileName = "ip.txt";
inline constexpr std::string_view kHelpFileName = "QUIZMINTHELPFILE.HLP";

// Where the client keeps the remembered login and finds "ip.txt" and the help file.
struct FilePlaces {
    std::filesystem::path loginFile;
    // The first of these that exists is the one read.
    std::vector<std::filesystem::path> hostFiles;
    std::filesystem::path helpFile;

    FilePlaces() = default;
    // Everything beside the executable, as a portable copy, the build folder and Windows have
    // it (and as tests set up a client in a folder of their own).
    FilePlaces(const std::filesystem::path& executableFolder); // NOLINT: a folder's files
};

// This user's own folders for the client, each already ending in "quizmint".
struct UserFolders {
    std::filesystem::path data;   // ~/.local/share/quizmint
    std::filesystem::path config; // ~/.config/quizmint
};

// A client in a folder of the user's own keeps everything beside the executable. An
// installed one (a system folder the user cannot write) keeps the login in the user's data
// folder and reads "ip.txt" beside the executable first, then from the configuration folder.
// The help file is the one beside the executable, else the one the package installs.
FilePlaces locateFilePlaces(const std::filesystem::path& executableFolder, bool ownFolder,
                            const UserFolders& user);

// The same for this process: QStandardPaths' folders, and the executable's folder counts as
// the user's own when the user may write in it and it is not `installedFolder`.
FilePlaces locateFilePlaces(const std::filesystem::path& executableFolder,
                            const std::filesystem::path& installedFolder);

} // namespace game
