#pragma once

#include <QtGlobal>

#include <chrono>

namespace server {

// The few socket settings Qt has no portable name for. Everything that calls the operating
// system directly lives here, so that another platform needs only this file.
//
// Keepalive with short intervals: a peer that vanished (a cable pulled, a laptop closed)
// sends no FIN, and without probes its connection, and the account logged in on it, would
// linger for hours. Also bounds how long written data may go unacknowledged, which the
// probes alone do not cover while output is queued. False when the system refused.
bool setShortKeepAlive(qintptr descriptor, std::chrono::seconds idle, std::chrono::seconds interval,
                       int probes);

} // namespace server
