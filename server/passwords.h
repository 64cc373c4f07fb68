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

// Hashes in libsodium's own form ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"), so every
// stored hash verifies either way.
//
// Argon2id's tens of megabytes are mapped and unmapped by the library for every hash; many
// threads doing that at once hold the process's address-space lock so long that the event
// loop, waiting for it on a page fault or a heap growth, stalls for whole seconds. A thread
// that keeps a workspace (the hash pool's workers) computes in memory it keeps instead.
class PasswordHasher final {
public:
    explicit PasswordHasher(PasswordLimits limits);

    std::string hash(std::string_view password) const;
    // False for a wrong password and for anything that is not a hash we can read.
    bool verify(const std::string& hash, std::string_view password) const;

    // From now on this thread computes in memory of its own, kept (wiped after each use)
    // until it ends.
    static void keepWorkspace();

private:
    PasswordLimits m_limits;
};

} // namespace server
