#pragma once

#include <QFile>
#include <QString>

#include <filesystem>

namespace game {

// A path as Qt's file classes take it: POSIX path bytes go through Qt's own file-name
// decoding, so QFile::encodeName gives the same bytes back.
inline QString qtPath(const std::filesystem::path& path)
{
#if defined(_WIN32)
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(path.c_str());
#endif
}

} // namespace game
