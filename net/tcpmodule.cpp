// quizmint-tcp.so: the connection over QTcpSocket as a module the client program loads when
// its first connection opens (app/loadedconnection.cpp). One entry point, the rest hidden.

#include "net/tcpconnection.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT net::Connection* quizmint_new_tcp_connection(const char* host,
                                                                     std::uint16_t port)
{
    return new net::TcpConnection(host, port);
}
