/*
 * Checks that parseRequest turns a request text into the matching alternative of the
 * server::Request variant, with its values already cut and judged. The first test flattens the
 * variant through cut to compare kinds and values; the RequestChecks tests take out one
 * alternative with std::get_if and look at the verdicts it carries. In between, cutNewAccount,
 * validUserName and exactPositiveAmount are tested on their own. Each test has its own table and
 * shares no state with the others.
 */
#include "server/requests.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace {

// The request types in the order of server::Request.
enum class RequestKind {
    // cut picks these values by the type of the alternative and not by its index in the variant,
    // so a new request type needs a value here and a branch there.
    Login,
    NewAccount,
    CurrentQuestion,
    JoinRoom,
    OptIn,
    Answer,
    GetLog,
    Withdraw,
    // Also what cut gives for a type that has no branch of its own, so a forgotten branch shows up
    // as a wrong kind in the first test.
    Unknown,
};

// A request in one flat form, so that a single loop can compare requests of different types. It
// owns its strings and stays valid after the request and its text are gone.
struct Cut {
    RequestKind kind;
    std::string first;
    std::string second;
};

// The kind and the values a request carries (login: user and password; join: the room code;
// answer: the letter; withdrawal: amount text and method; new account: its user name).
Cut cut(const server::Request& request)
{
    namespace r = server::request;
    // std::visit calls the lambda with the alternative that the variant holds, and the lambda is
    // compiled once for each type. The return type is spelled out because the branches return
    // braced lists, from which none could be deduced.
    return std::visit(
        [](const auto& value) -> Cut {
            using T = std::decay_t<decltype(value)>;
            // This has to be if constexpr: the branches not taken are dropped for each type, while
            // a plain if would need value.user to exist in OptIn as well.
            if constexpr (std::is_same_v<T, r::Login>)
                return {RequestKind::Login, std::string(value.user), std::string(value.password)};
            else if constexpr (std::is_same_v<T, r::NewAccount>)
                return {RequestKind::NewAccount, std::string(value.fields.userName), ""};
            else if constexpr (std::is_same_v<T, r::CurrentQuestion>)
                return {RequestKind::CurrentQuestion, "", ""};
            else if constexpr (std::is_same_v<T, r::JoinRoom>)
                return {RequestKind::JoinRoom, std::string(value.roomCode), ""};
            else if constexpr (std::is_same_v<T, r::OptIn>)
                return {RequestKind::OptIn, "", ""};
            else if constexpr (std::is_same_v<T, r::Answer>)
                return {RequestKind::Answer, std::string(1, value.letter), ""};
            else if constexpr (std::is_same_v<T, r::GetLog>)
                return {RequestKind::GetLog, "", ""};
            else if constexpr (std::is_same_v<T, r::Withdraw>)
                return {RequestKind::Withdraw, std::string(value.amountText),
                        std::string(value.method)};
            else
                return {RequestKind::Unknown, "", ""};
        },
        request);
}

// One request text and the Cut it must lead to. For a new account first is the user name alone,
// and for Unknown the strings stay empty and are not compared.
struct RequestCase {
    std::string text;
    RequestKind kind;
    std::string first;
    std::string second;
};

TEST(RequestParser, RecognisesEveryRequestTheClientSends)
{
    // Keywords must match in exact case, but the answer letter may be small and comes back as a
    // capital: "answer:c" gives "C", while "ANSWER:a" is Unknown. The withdrawal amount is the
    // text as typed, blanks included.
    const RequestCase cases[] = {
        {"LOGIN:alice:secret", RequestKind::Login, "alice", "secret"},
        // The user name ends at the first colon; the password keeps the rest, blanks too.
        {"LOGIN:bob:pa:ss:word ", RequestKind::Login, "bob", "pa:ss:word "},
        {"LOGIN:bob", RequestKind::Login, "bob", ""},
        {"LOGIN::x", RequestKind::Login, "", "x"},
        {"CURRENT_QUESTION?", RequestKind::CurrentQuestion, "", ""},
        {"JOIN_ROOM:$550.00/$1,000.00", RequestKind::JoinRoom, "$550.00/$1,000.00", ""},
        {"OPT_IN", RequestKind::OptIn, "", ""},
        // The letter in either case, taken as the capital the log records.
        {"answer:c", RequestKind::Answer, "C", ""},
        {"answer:D", RequestKind::Answer, "D", ""},
        {"GET_LOG", RequestKind::GetLog, "", ""},
        {"WITHDRAW: 25 ;METHOD=Bank Wire Transfer", RequestKind::Withdraw, " 25 ",
         "Bank Wire Transfer"},
        {"WITHDRAW:5", RequestKind::Withdraw, "5", ""},
        {"NEW_ACCOUNT:FNAME:a;LNAME:b;EMAIL:c@d;UNAME:e;PWORD:f;", RequestKind::NewAccount, "e",
         ""},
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
        // The text belongs to the table and outlives the request, so the request may refer to it
        // while cut makes its copies.
        const Cut r = cut(server::parseRequest(c.text));
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind != RequestKind::Unknown) {
            EXPECT_EQ(r.first, c.first);
            EXPECT_EQ(r.second, c.second);
        }
    }
}

// The values are listed in key order: FNAME, LNAME, EMAIL, UNAME, PWORD. An empty optional stands
// for a body that must be refused as a whole.
struct AccountCase {
    std::string body;
    std::optional<std::array<std::string, 5>> fields;
};

TEST(NewAccountCutting, CutsByTheKeysInTheirOrder)
{
    using F = std::array<std::string, 5>;
    // cutNewAccount looks at the shape alone: empty values and an "EMAIL:c" without an "@" in its
    // value are no reason to refuse. Judging the values shows up later, in NewAccount's problem.
    const AccountCase cases[] = {
        {"FNAME:Ann;LNAME:Lee;EMAIL:ann@x.org;UNAME:ann;PWORD:pw;",
         F{"Ann", "Lee", "ann@x.org", "ann", "pw"}},
        // Values may hold ";" and ":"; each runs to the next key.
        {"FNAME:A;nn;LNAME:L:ee;EMAIL:a;b@c;UNAME:ann;PWORD:p;w:;",
         F{"A;nn", "L:ee", "a;b@c", "ann", "p;w:"}},
        // The password runs to the final ";", even when it holds a key.
        {"FNAME:;LNAME:;EMAIL:@;UNAME:u;PWORD:x;UNAME:y;", F{"", "", "@", "u", "x;UNAME:y"}},
        {"FNAME:;LNAME:;EMAIL:@;UNAME:;PWORD:;", F{"", "", "@", "", ""}},
        {"FNAME:a;LNAME:b;EMAIL:c;UNAME:d;PWORD:e", std::nullopt},  // no final ";"
        {"LNAME:b;FNAME:a;EMAIL:c;UNAME:d;PWORD:e;", std::nullopt}, // keys out of order
        {"FNAME:a;EMAIL:c;UNAME:d;PWORD:e;", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto f = server::cutNewAccount(c.body);
        // Ends the test on a mismatch before an empty optional can be read. After it, f being set
        // means that c.fields is set too.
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
    // 32 characters pass and 33 do not. Tags are found in any letter case and anywhere in the
    // name, so "competitor2" and "xCorrectx" both fail.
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
    // The units are ten-thousandths, so "1.5e1" is 15 and gives 150000. Trailing zeros do no harm,
    // as "12.3400000" gives 123400, but "0.00001" is a tenth of a unit and is refused, not rounded
    // to zero.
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
        // Both must agree on whether there is an amount before either value is read.
        ASSERT_EQ(amount.has_value(), units.has_value()) << text;
        if (amount) {
            EXPECT_EQ(amount->units(), *units) << text;
        }
    }
}

// Each request is checked as it is cut: the handlers never look at the text again.
TEST(RequestChecks, LoginsCarryWhetherNameAndPasswordCanBeAnAccounts)
{
    // The two verdicts are separate, and a login that fails one of them is still a Login and not
    // Unknown.
    struct LoginCase {
        std::string text;
        bool userValid;
        bool passwordValid;
    };
    // A bad name leaves the password's verdict alone, and the reverse. An empty password is
    // invalid, 128 characters are the most allowed, and 129 fail. The last name has 33 characters,
    // one too many.
    const LoginCase cases[] = {
        {"LOGIN:alice:secret", true, true},
        {"LOGIN:two words:secret", false, true},
        {"LOGIN:WATCHER:secret", false, true},
        {"LOGIN:alice:", true, false},
        {"LOGIN:alice:" + std::string(128, 'p'), true, true},
        {"LOGIN:alice:" + std::string(129, 'p'), true, false},
        {"LOGIN:" + std::string(33, 'a') + ":pw", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto request = server::parseRequest(c.text);
        // get_if returns a pointer into request, or null when another alternative is held. request
        // therefore has to be a named variable that lives as long as the pointer is used.
        const auto* login = std::get_if<server::request::Login>(&request);
        // Stops here if the text was cut to another type, since the next lines follow the pointer.
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->userValid, c.userValid);
        EXPECT_EQ(login->passwordValid, c.passwordValid);
    }
}

TEST(RequestChecks, NewAccountsNameTheirFirstProblem)
{
    using Problem = server::request::NewAccount::Problem;
    // 257 characters are too long for a first name; in the address row "a@" comes on top, making
    // 259.
    const std::string longName(257, 'x');
    // Just one problem is reported, so rows with several faults fix the order of the checks: a bad
    // name hides an empty password, and an empty password hides a bad address. "Clear" is allowed
    // as a name, while "COMPETITOR" is not.
    const std::pair<std::string, Problem> cases[] = {
        {"FNAME:Ann;LNAME:Lee;EMAIL:ann@x.org;UNAME:ann;PWORD:pw;", Problem::None},
        {"FNAME:Ann;LNAME:Lee;EMAIL:ann@x.org;UNAME:ann;PWORD:pw", Problem::Malformed},
        {"FNAME:Ann;LNAME:Lee;EMAIL:ann@x.org;UNAME:a b;PWORD:pw;", Problem::UserName},
        {"FNAME:Ann;LNAME:Lee;EMAIL:ann@x.org;UNAME:Clear;PWORD:pw;", Problem::None},
        {"FNAME:Ann;LNAME:Lee;EMAIL:ann@x.org;UNAME:COMPETITOR;PWORD:pw;", Problem::UserName},
        {"FNAME:Ann;LNAME:Lee;EMAIL:ann@x.org;UNAME:ann;PWORD:;", Problem::Password},
        {"FNAME:Ann;LNAME:Lee;EMAIL:ann.x.org;UNAME:ann;PWORD:pw;", Problem::Email},
        // The name before the password, the password before the address.
        {"FNAME:Ann;LNAME:Lee;EMAIL:nowhere;UNAME:a b;PWORD:;", Problem::UserName},
        {"FNAME:Ann;LNAME:Lee;EMAIL:nowhere;UNAME:ann;PWORD:;", Problem::Password},
        {"FNAME:" + longName + ";LNAME:Lee;EMAIL:ann@x.org;UNAME:ann;PWORD:pw;", Problem::TooLong},
        {"FNAME:Ann;LNAME:Lee;EMAIL:a@" + longName + ";UNAME:ann;PWORD:pw;", Problem::TooLong},
    };
    for (const auto& [body, problem] : cases) {
        // Cuts the trace to 80 characters so that the rows with the long name stay readable when a
        // check fails.
        SCOPED_TRACE(body.substr(0, 80));
        // The joined text is a temporary that ends with this statement, so the checks below read
        // the problem and none of the cut fields.
        const auto request = server::parseRequest("NEW_ACCOUNT:" + body);
        const auto* application = std::get_if<server::request::NewAccount>(&request);
        // A body that cannot be cut still has to arrive as a NewAccount, with Problem::Malformed,
        // and not as Unknown.
        ASSERT_NE(application, nullptr);
        EXPECT_EQ(application->problem, problem);
    }
}

TEST(RequestChecks, WithdrawalsCarryTheirAmountAndWhetherTheMethodIsOffered)
{
    // units is empty when the amount must be refused. methodKnown is judged apart from it, so one
    // can fail without the other.
    struct WithdrawCase {
        std::string text;
        std::optional<std::int64_t> units;
        bool methodKnown;
    };
    // "1e2" is 100 and gives 1000000 units. The method has to match exactly: "paypal" and "PayPal
    // " with a blank behind it are not known, and neither is a missing method. A refused amount
    // such as "0" leaves methodKnown true.
    const WithdrawCase cases[] = {
        {"WITHDRAW:25.50;METHOD=PayPal", 255000, true},
        {"WITHDRAW:1e2;METHOD=Bank Wire Transfer", 1000000, true},
        {"WITHDRAW:1.23456;METHOD=PayPal", std::nullopt, true},
        {"WITHDRAW:0;METHOD=PayPal", std::nullopt, true},
        {"WITHDRAW:5;METHOD=paypal", 50000, false},
        {"WITHDRAW:5;METHOD=PayPal ", 50000, false},
        {"WITHDRAW:5", 50000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto request = server::parseRequest(c.text);
        const auto* withdraw = std::get_if<server::request::Withdraw>(&request);
        // A bad amount or method must not turn the request into another type; the faults are
        // carried inside the Withdraw.
        ASSERT_NE(withdraw, nullptr);
        // Checked first, because the amount is read through its optional on the next lines.
        ASSERT_EQ(withdraw->amount.has_value(), c.units.has_value());
        if (c.units) {
            EXPECT_EQ(withdraw->amount->units(), *c.units);
        }
        EXPECT_EQ(withdraw->methodKnown, c.methodKnown);
    }
}

} // namespace
