/*
 * Compares built requests with the exact bytes they must have, the closing "***" included. Fields
 * go in as given: blanks, separators, stars and empty fields are neither escaped nor refused.
 */
#include "net/requests.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// Both sides are std::string, so a zero byte is compared like any other and does not end the text.
struct RequestCase {
    std::string built;
    std::string bytes;
};

// The s suffix on the literals with "\0" matters: without it the string would end at the zero
// byte, and the password would be one byte long and not two. NewAccountRequest puts a ";" behind
// its last field too, ahead of the "***", which WithdrawRequest does not.
TEST(Requests, AreTheExactBytesWithNothingAddedOrChanged)
{
    const RequestCase cases[] = {
        {net::LoginRequest("bob", "secret"), "LOGIN:bob:secret***"},
        {net::LoginRequest("", ""), "LOGIN::***"},
        {net::LoginRequest("a:b", "p;w***x"), "LOGIN:a:b:p;w***x***"},
        {net::LoginRequest(" bob ", " pw "), "LOGIN: bob : pw ***"},
        {net::LoginRequest("caf\xE9", "\x80\0"s), "LOGIN:caf\xE9:\x80\0***"s},
        {net::CurrentQuestionQuery(), "CURRENT_QUESTION?***"},
        {net::JoinRoomRequest("$11.00/$20.00"), "JOIN_ROOM:$11.00/$20.00***"},
        {net::JoinRoomRequest("$550.00/$1,000.00"), "JOIN_ROOM:$550.00/$1,000.00***"},
        {net::JoinRoomRequest(""), "JOIN_ROOM:***"},
        {net::OptInRequest(), "OPT_IN***"},
        {net::AnswerRequest("answer:c"), "answer:c***"},
        {net::AnswerRequest(""), "***"},
        {net::GetLogRequest(), "GET_LOG***"},
        {net::WithdrawRequest("25.50", "PayPal"), "WITHDRAW:25.50;METHOD=PayPal***"},
        {net::WithdrawRequest(" 1e2 ", "Bank Wire Transfer"),
         "WITHDRAW: 1e2 ;METHOD=Bank Wire Transfer***"},
        {net::WithdrawRequest("", ""), "WITHDRAW:;METHOD=***"},
        {net::NewAccountRequest("Ann", "Lee", "ann@example.com", "ann", "pw"),
         "NEW_ACCOUNT:FNAME:Ann;LNAME:Lee;EMAIL:ann@example.com;UNAME:ann;PWORD:pw;***"},
        {net::NewAccountRequest("", "", "", "", ""),
         "NEW_ACCOUNT:FNAME:;LNAME:;EMAIL:;UNAME:;PWORD:;***"},
        {net::NewAccountRequest("A;B", "C:D", "e***f", "g h", "i;j"),
         "NEW_ACCOUNT:FNAME:A;B;LNAME:C:D;EMAIL:e***f;UNAME:g h;PWORD:i;j;***"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.bytes);
}

} // namespace
