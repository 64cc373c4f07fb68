#pragma once

#include <cstdint>
#include <string>

namespace common {

// The client's fixed addresses in one place. The defaults are those of the shipped product;
// `ServerHost` is the local host so that a server started beside the client is found at once.
struct Settings {
    std::string ServerHost = "127.0.0.1";
    std::string WebSiteHost = "www.quizmint.com";
    std::string SupportEmail = "support@quizmint.com";
    std::string WireInfoEmail = "wireinfo@quizmint.com";
    // Scheme and host of the payment site, no trailing slash.
    std::string PayPalBaseAddress = "https://www.paypal.com";
    // Written with its "@" as "%40", the form the payment address needs.
    std::string DepositAccountEmail = "deposits%40quizmint.com";
};

inline constexpr std::uint16_t kServerPort = 1250;

} // namespace common
