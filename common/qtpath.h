#pragma once

#include <QFile>
#include <QString>

#include <filesystem>
#include <string>

namespace common {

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

// The other way: a file name from Qt (a dialog's answer) as a path.
inline std::filesystem::path fromQtPath(const QString& path)
{
#if defined(_WIN32)
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(
        std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
#endif
}

} // namespace common
