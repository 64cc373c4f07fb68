/*
 * Turns on TCP keepalive with the caller's timing, and a limit on unacknowledged data, through
 * setsockopt on Linux; elsewhere it leaves the socket alone and returns false.
 */
#include "platform.h"

#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace server {

bool setShortKeepAlive(qintptr descriptor, std::chrono::seconds idle, std::chrono::seconds interval,
                       int probes)
{
#if defined(__linux__)
    const int fd = static_cast<int>(descriptor);
    const int on = 1;
    const int idleSeconds = static_cast<int>(idle.count());
    const int intervalSeconds = static_cast<int>(interval.count());
    // The time until the last probe has gone unanswered, in the milliseconds TCP_USER_TIMEOUT
    // takes: idle 30 s, interval 10 s and 3 probes give 60000.
    const unsigned int unacknowledgedMs =
        static_cast<unsigned int>((idle + interval * probes).count() * 1000);
    // Stops at the first refusal; options set before it stay set.
    return setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
           setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) == 0 &&
           setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds) ==
               0 &&
           setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0 &&
           setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs,
                      sizeof unacknowledgedMs) == 0;
#else
    (void)descriptor;
    (void)idle;
    (void)interval;
    (void)probes;
    return false; // the plain keepalive Qt sets is all there is
#endif
}

} // namespace server
