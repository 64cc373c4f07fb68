// Password hashes made and checked on the hash pool's workers, which compute in memory they
// keep, against libsodium's own: the same stored form, each verifies the other's, and what
// the workers cannot read falls back to libsodium rather than to a wrong answer.

#include "server/hashpool.h"
#include "server/passwords.h"

#include <argon2.h>
#include <sodium.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>

namespace {

using server::PasswordHasher;
using server::PasswordLimits;

// Runs `work` on a worker of a real pool and returns its result.
template <typename Result> Result onWorker(server::HashPool& pool, std::function<Result()> work)
{
    std::promise<Result> done;
    auto result = done.get_future();
    EXPECT_TRUE(pool.submit([&] { done.set_value(work()); }));
    return result.get();
}

bool sodiumVerifies(const std::string& hash, const std::string& password)
{
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

TEST(Passwords, AWorkersHashesAndLibsodiumsVerifyEachOther)
{
    server::HashPool pool(1, 4);
    struct Case {
        const char* what;
        PasswordLimits limits;
        std::string prefix;
    };
    const Case cases[] = {
        {"minimal", PasswordLimits::minimal(), "$argon2id$v=19$m=8,t=1,p=1$"},
        // After the small one: the kept workspace has to grow.
        {"interactive", PasswordLimits::interactive(), "$argon2id$v=19$m=65536,t=2,p=1$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PasswordHasher hasher(c.limits);
        const std::string password = "pass word:with ***";
        const std::string ours = onWorker<std::string>(pool, [&] { return hasher.hash(password); });
        EXPECT_EQ(ours.rfind(c.prefix, 0), 0u) << ours;
        EXPECT_EQ(ours.size(), hasher.hash(password).size()) << "libsodium's length";
        EXPECT_TRUE(sodiumVerifies(ours, password));
        EXPECT_FALSE(sodiumVerifies(ours, password + "x"));
        EXPECT_TRUE(hasher.verify(ours, password)) << "off the pool";

        const std::string theirs = hasher.hash(password); // this thread keeps no workspace
        EXPECT_NE(theirs, ours) << "a salt of its own";
        for (const std::string& hash : {ours, theirs}) {
            EXPECT_TRUE(onWorker<bool>(pool, [&] { return hasher.verify(hash, password); }));
            EXPECT_FALSE(onWorker<bool>(pool, [&] { return hasher.verify(hash, "pass word"); }));
            EXPECT_FALSE(onWorker<bool>(pool, [&] { return hasher.verify(hash, ""); }));
        }
    }
}

TEST(Passwords, WhatAWorkerCannotReadIsLeftToLibsodium)
{
    server::HashPool pool(1, 4);
    const PasswordHasher hasher(PasswordLimits::minimal());
    char argon2i[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str_alg(argon2i, "pw", 2, crypto_pwhash_argon2i_OPSLIMIT_MIN,
                                    crypto_pwhash_argon2i_MEMLIMIT_MIN, crypto_pwhash_ALG_ARGON2I13),
              0);
    // Two lanes: a form the workers do not compute.
    char twoLanes[256];
    const std::string salt = "sixteen byte slt";
    ASSERT_EQ(argon2id_hash_encoded(1, 16, 2, "pw", 2, salt.data(), salt.size(), 32, twoLanes,
                                    sizeof twoLanes),
              ARGON2_OK);
    const std::string good = hasher.hash("pw");
    struct Case {
        std::string hash;
        bool right; // with the password "pw"
    };
    const Case cases[] = {
        {argon2i, true},
        {twoLanes, sodiumVerifies(twoLanes, "pw")},
        {"", false},
        {"$argon2id$v=19$m=8,t=1,p=1$", false},
        {good.substr(0, good.size() - 1), false},
        {good + "A", false},
        {"$argon2id$v=16$" + good.substr(good.find("m=")), false},
        {"$argon2id$v=19$m=4294967295,t=1,p=1$" + good.substr(good.rfind('$', good.rfind('$') - 1) + 1),
         false},
        {"$argon2id$v=19$m=8,t=0,p=1$" + good.substr(good.rfind('$', good.rfind('$') - 1) + 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hash);
        EXPECT_EQ(onWorker<bool>(pool, [&] { return hasher.verify(c.hash, "pw"); }), c.right);
        EXPECT_EQ(hasher.verify(c.hash, "pw"), c.right) << "off the pool, as libsodium says";
    }
}

} // namespace
