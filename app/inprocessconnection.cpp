// The connection in process, for what builds the client from its library (see
// serverconnection.h).

#include "app/serverconnection.h"
#include "net/tcpconnection.h"

namespace app {

std::unique_ptr<net::Connection> serverConnection(std::string host, std::uint16_t port,
                                                  const std::filesystem::path&)
{
    return std::make_unique<net::TcpConnection>(std::move(host), port);
}

} // namespace app
