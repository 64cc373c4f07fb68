#pragma once

#include "net/connection.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace app {

// A connection to the game server for the client: the main one, or the new-account window's.
//
// Two builds of this exist, and each program links one. The client program's own
// (loadedconnection.cpp) loads QtNetwork, in the module quizmint-tcp.so, only when the first
// connection opens, so that the program starts without QtNetwork and the libraries it brings
// (Kerberos, libproxy...). Tests and tools that build the client from the library get the
// connection in process (inprocessconnection.cpp): the program links its own as an object, so
// the library's is never pulled out of its archive.
//
// `executableFolder` is the running program's folder, where the build puts the module.
std::unique_ptr<net::Connection> serverConnection(std::string host, std::uint16_t port,
                                                  const std::filesystem::path& executableFolder);

} // namespace app
