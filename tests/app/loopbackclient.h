#pragma once

#include "app/client.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace testing_support {

inline std::filesystem::path pathOf(const QTemporaryDir& dir)
{
    return std::filesystem::path(dir.path().toStdString());
}

// The whole client's options for a peer on this loopback port: its files in temporary folders,
// with an empty remembered login (no first-run question), and the shell recorded.
inline app::Client::Options loopbackClientOptions(quint16 port, const QTemporaryDir& exeFolder,
                                                  const QTemporaryDir& configFolder,
                                                  common::Shell& shell)
{
    std::ofstream(pathOf(exeFolder) / "login.dat").flush();
    app::Client::Options options;
    options.port = port;
    options.executableFolder = pathOf(exeFolder);
    options.configFolder = pathOf(configFolder);
    options.shell = &shell;
    return options;
}

} // namespace testing_support
