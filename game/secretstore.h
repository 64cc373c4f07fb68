#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace game {

// Protects the password line of "login.dat" so that only the same user account can read it
// back. A protected line starts with a prefix that names the store that wrote it, so a later
// store (the desktop keyring, or the system's data protection on Windows) can sit behind the
// same interface and old lines stay recognisable.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The protected line, or nothing when no key can be had (the password is then not
    // remembered at all rather than stored in the clear).
    virtual std::optional<std::string> protect(std::string_view secret) = 0;
    // True when the line is in a protected form (of any store).
    virtual bool isProtected(std::string_view line) const = 0;
    // The secret of a protected line, or nothing when it cannot be opened (key gone,
    // another user, damaged line).
    virtual std::optional<std::string> unprotect(std::string_view line) = 0;
};

} // namespace game
