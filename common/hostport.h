#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

struct HostPort {
    std::string host;
    std::uint16_t port = 0;
};

// "host:port", "1.2.3.4:port" or "[v6 address]:port" (brackets dropped): split at the last
// colon; nothing when the host is empty or the port is not a number from 0 to 65535. Whether
// the host is an address or a name is for the caller to decide.
std::optional<HostPort> splitHostPort(std::string_view text);

} // namespace common
