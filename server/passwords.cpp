#include "passwords.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace server {

PasswordLimits PasswordLimits::interactive()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordLimits PasswordLimits::minimal()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

PasswordLimits PasswordLimits::fromEnvironment()
{
    const char* cheap = std::getenv("QUIZMINT_CHEAP_PASSWORD_HASH");
    return cheap && std::strcmp(cheap, "1") == 0 ? minimal() : interactive();
}

PasswordHasher::PasswordHasher(PasswordLimits limits) : m_limits(limits)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

std::string PasswordHasher::hash(std::string_view password) const
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), m_limits.opsLimit,
                          m_limits.memLimit) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return std::string(out);
}

bool PasswordHasher::verify(const std::string& hash, std::string_view password) const
{
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

} // namespace server
