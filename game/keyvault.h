#pragma once

#include <string>
#include <string_view>

namespace game {

// A place outside the file system for the key that seals the remembered password: the
// desktop's keyring. It may be missing, locked, refuse or not answer in time; every such case
// reads as Unavailable and the key file serves instead.
class KeyVault {
public:
    enum class Status { Found, Missing, Unavailable };
    virtual ~KeyVault() = default;
    // Found: `key` holds the stored bytes. Missing: the vault answered that it holds none.
    virtual Status read(std::string& key) = 0;
    // True when the vault confirmed that it stored the key.
    virtual bool write(std::string_view key) = 0;
};

} // namespace game
