/*
 * Hashes and checks passwords with Argon2id by one of two routes. A thread that has called
 * keepWorkspace() runs the argon2 library directly in memory held by its thread-local workspace;
 * other threads go through libsodium's crypto_pwhash_str functions. The kept flag picks the route
 * in both hash() and verify(), and limits or stored hashes outside what the direct route takes
 * fall back to libsodium. Both routes share one text form, so a hash written by one can be
 * verified by the other.
 */
#include "passwords.h"

#include "common/platform.h"

#include <argon2.h>
#include <sodium.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace server {

namespace {

constexpr std::size_t kSaltBytes = crypto_pwhash_SALTBYTES;
constexpr std::size_t kHashBytes = 32; // what libsodium stores
// A stored hash asking for more than this is not checked in a kept workspace.
constexpr std::uint32_t kMaxWorkspaceKiB = 1024 * 1024;

// The memory of a thread that keeps a workspace; empty for the others, which let the library
// allocate as it does. The library wipes it at the end of every hash, so what is unmapped when
// the thread ends holds nothing of a password.
struct Workspace {
    Workspace() = default;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    ~Workspace() { common::platform::freeWorkArea(memory, size); }

    // Set by keepWorkspace() for the rest of the thread's life; the memory itself is only taken at
    // the first hash.
    bool kept = false;
    std::uint8_t* memory = nullptr;
    std::size_t size = 0;
};

// One per thread, so no lock is needed. Argon2's allocation callback has no user argument, so this
// is also how takeWorkspace() finds its memory.
thread_local Workspace t_workspace;

// Argon2's allocation callback. The block only grows: after a 64 MiB hash, an 8 MiB one reuses the
// same block.
int takeWorkspace(std::uint8_t** memory, std::size_t bytes)
{
    Workspace& w = t_workspace;
    if (w.size < bytes) {
        // The old block goes first, so the two are not held together; nothing in it has to
        // survive. If the new one fails, size becomes 0 and the next hash tries again.
        common::platform::freeWorkArea(w.memory, w.size);
        w.memory = static_cast<std::uint8_t*>(common::platform::allocateWorkArea(bytes));
        w.size = w.memory ? bytes : 0;
    }
    *memory = w.memory;
    return *memory ? ARGON2_OK : ARGON2_MEMORY_ALLOCATION_ERROR;
}

// The library has wiped it already; it stays for the next hash.
void keepWorkspaceMemory(std::uint8_t*, std::size_t) {}

// The parts of a stored hash that vary. Version and lanes are missing because decode() accepts a
// single value for each; salt and hash hold nothing meaningful until filled.
struct Encoded {
    std::uint32_t memKiB = 0;
    std::uint32_t passes = 0;
    std::uint8_t salt[kSaltBytes];
    std::uint8_t hash[kHashBytes];
};

// Takes key and number off the front of text: "$m=65536,t=2" with key "$m=" gives 65536 and leaves
// ",t=2". A sign or a number beyond 32 bits fails. The key may already be gone on failure, so the
// caller has to give up on the text.
bool readNumber(std::string_view& text, std::string_view key, std::uint32_t& value)
{
    if (text.substr(0, key.size()) != key)
        return false;
    text.remove_prefix(key.size());
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool readBase64(std::string_view text, std::uint8_t* out, std::size_t size)
{
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at a foreign character without failing, so the end and
    // the exact length are both checked.
    return sodium_base642bin(out, size, text.data(), text.size(), nullptr, &length, &end,
                             sodium_base64_VARIANT_ORIGINAL_NO_PADDING) == 0 &&
           end == text.data() + text.size() && length == size;
}

// "$argon2id$v=19$m=M,t=T,p=1$SALT$HASH" with libsodium's salt and hash sizes; anything else
// is left to libsodium.
bool decode(std::string_view text, Encoded& e)
{
    std::uint32_t version = 0, lanes = 0;
    constexpr std::string_view kPrefix = "$argon2id$";
    if (text.substr(0, kPrefix.size()) != kPrefix)
        return false;
    text.remove_prefix(kPrefix.size());
    if (!readNumber(text, "v=", version) || version != ARGON2_VERSION_13 ||
        !readNumber(text, "$m=", e.memKiB) || !readNumber(text, ",t=", e.passes) ||
        !readNumber(text, ",p=", lanes) || lanes != 1 || text.substr(0, 1) != "$")
        return false;
    text.remove_prefix(1);
    const auto dollar = text.find('$');
    if (dollar == std::string_view::npos)
        return false;
    // A further '$' fails as base64. 8 KiB is Argon2's least memory for one lane; the upper bound
    // of 1 GiB matters because the thread keeps whatever it once allocated.
    return readBase64(text.substr(0, dollar), e.salt, kSaltBytes) &&
           readBase64(text.substr(dollar + 1), e.hash, kHashBytes) && e.passes >= 1 &&
           e.memKiB >= 8 && e.memKiB <= kMaxWorkspaceKiB;
}

std::string base64(const std::uint8_t* bytes, std::size_t size)
{
    // The encoded length counts the closing NUL, 23 for a 16-byte salt; the resize cuts it to the
    // 22 characters.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Argon2id of the password in this thread's workspace.
bool compute(std::string_view password, const std::uint8_t* salt, std::uint32_t passes,
             std::uint32_t memKiB, std::uint8_t* out)
{
    // Argon2 takes writable pointers and clears the password it is given, so it gets copies and
    // not the caller's bytes.
    std::vector<std::uint8_t> pwd(password.begin(), password.end());
    std::vector<std::uint8_t> saltCopy(salt, salt + kSaltBytes);
    argon2_context ctx{};
    ctx.out = out;
    ctx.outlen = kHashBytes;
    ctx.pwd = pwd.empty() ? nullptr : pwd.data();
    ctx.pwdlen = static_cast<std::uint32_t>(pwd.size());
    ctx.salt = saltCopy.data();
    ctx.saltlen = static_cast<std::uint32_t>(saltCopy.size());
    ctx.t_cost = passes;
    ctx.m_cost = memKiB;
    // One lane matches the "p=1" that hash() writes and decode() demands; another value would give
    // a different hash.
    ctx.lanes = 1;
    ctx.threads = 1;
    ctx.version = ARGON2_VERSION_13;
    ctx.allocate_cbk = takeWorkspace;
    ctx.free_cbk = keepWorkspaceMemory;
    // The copy of the password goes as soon as it has been read.
    ctx.flags = ARGON2_FLAG_CLEAR_PASSWORD;
    const int rc = argon2id_ctx(&ctx);
    // Covers the runs that fail before the library has read and cleared the password, such as when
    // no workspace could be allocated.
    if (!pwd.empty())
        sodium_memzero(pwd.data(), pwd.size());
    return rc == ARGON2_OK;
}

} // namespace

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
    // Only exactly "1" selects the cheap limits; unset, empty or "true" keeps the interactive
    // ones.
    return cheap && std::strcmp(cheap, "1") == 0 ? minimal() : interactive();
}

PasswordHasher::PasswordHasher(PasswordLimits limits) : m_limits(limits)
{
    // A repeated call returns 1, not an error, so several hashers can be made.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

// Acts on the calling thread alone, so it has to run on the thread that will do the hashing.
void PasswordHasher::keepWorkspace()
{
    t_workspace.kept = true;
}

std::string PasswordHasher::hash(std::string_view password) const
{
    // Argon2 counts memory in KiB: a limit of 67108864 bytes becomes 65536.
    const auto memKiB = static_cast<std::uint32_t>(m_limits.memLimit / 1024);
    if (t_workspace.kept && memKiB <= kMaxWorkspaceKiB && m_limits.opsLimit <= UINT32_MAX) {
        Encoded e;
        randombytes_buf(e.salt, sizeof e.salt);
        if (!compute(password, e.salt, static_cast<std::uint32_t>(m_limits.opsLimit), memKiB, e.hash))
            throw std::runtime_error("out of memory while hashing a password");
        // Has to stay in step with decode() and libsodium's parser; 19 is ARGON2_VERSION_13 in
        // decimal.
        return "$argon2id$v=19$m=" + std::to_string(memKiB) + ",t=" +
               std::to_string(m_limits.opsLimit) + ",p=1$" + base64(e.salt, sizeof e.salt) + "$" +
               base64(e.hash, sizeof e.hash);
    }
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), m_limits.opsLimit,
                          m_limits.memLimit) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return std::string(out);
}

bool PasswordHasher::verify(const std::string& hash, std::string_view password) const
{
    Encoded e;
    // A hash decode() does not take is not refused yet: libsodium gets the last word below.
    if (t_workspace.kept && decode(hash, e)) {
        std::uint8_t computed[kHashBytes];
        // The comparison takes the same time wherever the bytes differ, so timing does not tell
        // how much of the hash matched.
        const bool right = compute(password, e.salt, e.passes, e.memKiB, computed) &&
                           sodium_memcmp(computed, e.hash, kHashBytes) == 0;
        sodium_memzero(computed, sizeof computed);
        return right;
    }
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

} // namespace server
