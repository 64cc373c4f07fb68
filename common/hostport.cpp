/*
 * Cuts the text into views and checks both parts, copying the host into a string only on success.
 */
#include "hostport.h"

#include <charconv>

namespace common {

std::optional<HostPort> splitHostPort(std::string_view text)
{
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    // An unbracketed "::1" passes as host ":" and port 1; "[]:80" becomes empty here and is
    // refused below.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string_view digits = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // Parsing stops quietly at "80x", hence the end check; 65536 fits unsigned but would narrow to
    // 0.
    if (host.empty() || digits.empty() || error != std::errc() ||
        end != digits.data() + digits.size() || port > 65535)
        return std::nullopt;
    return HostPort{std::string(host), static_cast<std::uint16_t>(port)};
}

} // namespace common
