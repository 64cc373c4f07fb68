#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace testing_support {

// A fresh folder, removed with everything in it. It lives under `base` when one is given (the
// fuzzers prefer a memory file system, as the login file is synced at every write), else under
// the system's temporary folder.
class TempFolder final {
public:
    explicit TempFolder(const std::filesystem::path& base = {})
        : m_dir(QString::fromStdString(
              ((base.empty() ? std::filesystem::path(QDir::tempPath().toStdString()) : base) /
               "quizmint-XXXXXX")
                  .string()))
    {
        if (!m_dir.isValid())
            throw std::runtime_error("cannot create a temporary folder: " +
                                     m_dir.errorString().toStdString());
        m_path = m_dir.path().toStdString();
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    std::filesystem::path m_path;
};

} // namespace testing_support
