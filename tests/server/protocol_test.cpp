/*
 * Feeds request texts and their parts to parseRequest, parseNewAccount, validUserName and
 * exactPositiveAmount and compares the results with tables of expected values. Each test walks its
 * own table in one loop, so a new case is one more row. The tests share no state and can run in
 * any order. parseRequest yields a kind and two strings here; for a new account the first string
 * is the whole uncut body, the form of text that parseNewAccount takes apart in the next test.
 */
#include "server/protocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using server::RequestKind;

// One request text and what parseRequest must make of it. In Unknown rows the two strings are left
// empty, because the loop does not compare them.
struct RequestCase {
    std::string text;
    RequestKind kind;
    std::string first;
    std::string second;
};

TEST(RequestParser, RecognisesEveryRequestTheClientSends)
{
    // Keywords match in their exact case and length: "opt_in", "OPT_INX" and a question request
    // without its "?" are Unknown. The values come back as typed, so " 25 " keeps its blanks and
    // the answer letter keeps its case.
    const RequestCase cases[] = {
        {"LOGIN:alice:secret", RequestKind::Login, "alice", "secret"},
        // The user name ends at the first colon; the password keeps the rest, blanks too.
        {"LOGIN:bob:pa:ss:word ", RequestKind::Login, "bob", "pa:ss:word "},
        {"LOGIN:bob", RequestKind::Login, "bob", ""},
        {"LOGIN::x", RequestKind::Login, "", "x"},
        {"CURRENT_QUESTION?", RequestKind::CurrentQuestion, "", ""},
        {"JOIN_ROOM:$550.00/$1,000.00", RequestKind::JoinRoom, "$550.00/$1,000.00", ""},
        {"OPT_IN", RequestKind::OptIn, "", ""},
        {"answer:c", RequestKind::Answer, "c", ""},
        {"answer:D", RequestKind::Answer, "D", ""},
        {"GET_LOG", RequestKind::GetLog, "", ""},
        {"WITHDRAW: 25 ;METHOD=Bank Wire Transfer", RequestKind::Withdraw, " 25 ",
         "Bank Wire Transfer"},
        {"WITHDRAW:5", RequestKind::Withdraw, "5", ""},
        {"NEW_ACCOUNT:FNAME:a;LNAME:b;EMAIL:c@d;UNAME:e;PWORD:f;", RequestKind::NewAccount,
         "FNAME:a;LNAME:b;EMAIL:c@d;UNAME:e;PWORD:f;", ""},
        // A line break typed after the previous terminator does not hide a request.
        {"\r\nOPT_IN", RequestKind::OptIn, "", ""},
        {"answer:e", RequestKind::Unknown, "", ""},
        {"answer:ab", RequestKind::Unknown, "", ""},
        {"ANSWER:a", RequestKind::Unknown, "", ""},
        {"opt_in", RequestKind::Unknown, "", ""},
        {"OPT_INX", RequestKind::Unknown, "", ""},
        {"CURRENT_QUESTION", RequestKind::Unknown, "", ""},
        {"", RequestKind::Unknown, "", ""},
        {"HELLO", RequestKind::Unknown, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = server::parseRequest(c.text);
        EXPECT_EQ(r.kind, c.kind);
        // An Unknown request makes no promise about first and second, so they are compared just
        // for the recognised kinds.
        if (c.kind != RequestKind::Unknown) {
            EXPECT_EQ(r.first, c.first);
            EXPECT_EQ(r.second, c.second);
        }
    }
}

// The expected values stand in key order: FNAME, LNAME, EMAIL, UNAME, PWORD. An empty optional
// means the whole body must be refused, with no partly cut result.
struct AccountCase {
    std::string body;
    std::optional<std::array<std::string, 5>> fields;
};

TEST(NewAccountCutting, CutsByTheKeysInTheirOrder)
{
    using F = std::array<std::string, 5>;
    // Cutting checks the shape and not the content, so empty values pass. "PWORD:p;w:;" gives
    // "p;w:", losing just the final ";".
    const AccountCase cases[] = {
        {"FNAME:Ann;LNAME:Lee;EMAIL:ann@x.org;UNAME:ann;PWORD:pw;",
         F{"Ann", "Lee", "ann@x.org", "ann", "pw"}},
        // Values may hold ";" and ":"; each runs to the next key.
        {"FNAME:A;nn;LNAME:L:ee;EMAIL:a;b@c;UNAME:ann;PWORD:p;w:;",
         F{"A;nn", "L:ee", "a;b@c", "ann", "p;w:"}},
        // The password runs to the final ";", even when it holds a key.
        {"FNAME:;LNAME:;EMAIL:@;UNAME:u;PWORD:x;UNAME:y;",
         F{"", "", "@", "u", "x;UNAME:y"}},
        {"FNAME:;LNAME:;EMAIL:@;UNAME:;PWORD:;", F{"", "", "@", "", ""}},
        {"FNAME:a;LNAME:b;EMAIL:c;UNAME:d;PWORD:e", std::nullopt}, // no final ";"
        {"LNAME:b;FNAME:a;EMAIL:c;UNAME:d;PWORD:e;", std::nullopt}, // keys out of order
        {"FNAME:a;EMAIL:c;UNAME:d;PWORD:e;", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto f = server::parseNewAccount(c.body);
        // Stops the test on a mismatch, as reading an empty optional below would be undefined.
        // Once past it both sides are set or both are empty, so the check of f also covers
        // c.fields.
        ASSERT_EQ(f.has_value(), c.fields.has_value());
        if (!f)
            continue;
        EXPECT_EQ(f->firstName, (*c.fields)[0]);
        EXPECT_EQ(f->lastName, (*c.fields)[1]);
        EXPECT_EQ(f->email, (*c.fields)[2]);
        EXPECT_EQ(f->userName, (*c.fields)[3]);
        EXPECT_EQ(f->password, (*c.fields)[4]);
    }
}

TEST(UserNames, AllowOnlyTheNameCharactersAndNoTag)
{
    // The length limit lies between 32 and 33 characters. A tag is refused inside a longer name
    // too, as in "xCorrectx". The bytes written as \xe9 are outside ASCII and are refused as well.
    const std::pair<std::string, bool> cases[] = {
        {"alice", true},
        {"A.b-c_9", true},
        {std::string(32, 'x'), true},
        {std::string(33, 'x'), false},
        {"", false},
        {"two words", false},
        {"colon:name", false},
        {"star*", false},
        {"\xe9t\xe9", false},
        // A name goes into payloads; in any letter case it must not become a tag there.
        {"WATCHER", false},
        {"xCorrectx", false},
        {"correct", false},
        {"competitor2", false},
        {"too_late", false},
        {"Time", true}, // "Time:" needs its colon
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(server::validUserName(name), valid) << name;
}

TEST(WithdrawalAmounts, AcceptOnlyPositiveAmountsExactToFourDecimals)
{
    // The expected numbers are ten-thousandths: "25" gives 250000. The value decides, not the
    // count of digits: 1.23456e1 is 12.3456 and gives 123456, while 1.23456 would need 12345.6
    // units and is refused.
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"25", 250000},
        {" 25 ", 250000},
        {"0.0001", 1},
        {"12.3400000", 123400},
        {"1.5e1", 150000},
        {"1234.5678", 12345678},
        {"0.00001", std::nullopt},
        {"1.23456", std::nullopt},
        {"1.23456e1", 123456},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"abc", std::nullopt},
        {"$10", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, units] : cases) {
        const auto amount = server::exactPositiveAmount(text);
        // A refused text has to come back empty, not as an amount of zero. The units are read
        // after this check, when both optionals agree.
        ASSERT_EQ(amount.has_value(), units.has_value()) << text;
        if (amount) {
            EXPECT_EQ(amount->units(), *units) << text;
        }
    }
}

} // namespace
