#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

// Argon2id work limits for new password hashes. Verification reads the limits stored in the
// hash itself, so a database made with cheap limits still verifies under the product ones.
struct PasswordLimits {
    unsigned long long opsLimit;
    std::size_t memLimit;

    static PasswordLimits interactive();
    // For tests and load runs only: the smallest limits libsodium accepts.
    static PasswordLimits minimal();
    // interactive(), or minimal() when QUIZMINT_CHEAP_PASSWORD_HASH=1 is set (tests start
    // the executable that way so the suite stays fast).
    static PasswordLimits fromEnvironment();
};

class PasswordHasher final {
public:
    explicit PasswordHasher(PasswordLimits limits);

    std::string hash(std::string_view password) const;
    bool verify(const std::string& hash, std::string_view password) const;

private:
    PasswordLimits m_limits;
};

} // namespace server
