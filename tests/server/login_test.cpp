/*
 * Drives the server over raw client connections and checks what logins, takeovers, lockouts and
 * account requests do to the connection, the account's money and the log. A test sends text
 * messages ended by ***, takes the replies off the client in order, then looks behind the protocol
 * into the harness's storage, log lines or connection count. A reply once taken is gone from the
 * client's queue, so the order of the takes matters. Lockouts and game phases pass by moving the
 * server's clock or ending the phase, not by waiting.
 */
#include "harness.h"

#include "server/requests.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using common::Money;
using server_tests::Client;
using server_tests::Harness;
using testing_support::kDeadlineMs;

// GoogleTest builds a new fixture for each test, so every test starts with its own server and
// alice at $100; failed logins, sessions and clock steps do not carry over from one test to the
// next.
class LoginTest : public testing::Test {
protected:
    // The colon is deliberate: LOGIN:alice:s3cret:pw has to be split after the name and not again,
    // or the password would arrive as "s3cret".
    LoginTest() { harness.addAccount("alice", "s3cret:pw", Money::fromDollars(100)); }
    Harness harness;
};

TEST_F(LoginTest, AcceptsTheRightPasswordColonsIncluded)
{
    Client c(harness.port());
    EXPECT_EQ(c.login("alice", "s3cret:pw"), "LOGIN_SUCCESSFUL");
    // No room has been joined, yet this request still brings the balance, which makes it a cheap
    // way to read what the client is told it owns.
    c.send("CURRENT_QUESTION?***");
    EXPECT_EQ(c.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=100");
    EXPECT_FALSE(c.closed());
}

TEST_F(LoginTest, RefusesAWrongLoginAndCloses)
{
    // "s3cret" is the password cut at its colon, and the one with a trailing space shows that
    // nothing is trimmed. An unknown name gets the same reply as a wrong password. Three cases
    // name alice, fewer than the five failures that lock an account; with more of them the lock,
    // not the password check, could be giving the answer.
    const std::pair<std::string, std::string> cases[] = {
        {"alice", "s3cret"}, {"alice", "s3cret:pw "}, {"nobody", "s3cret:pw"},
        {"alice", ""},       {"", ""},                {"al ice", "x"},
    };
    for (const auto& [user, password] : cases) {
        SCOPED_TRACE(user + "/" + password);
        Client c(harness.port());
        EXPECT_EQ(c.login(user, password), "INVALID_LOGIN");
        EXPECT_TRUE(c.waitClosed());
    }
}

TEST_F(LoginTest, NamesAreMatchedIgnoringCase)
{
    Client c(harness.port());
    EXPECT_EQ(c.login("ALICE", "s3cret:pw"), "LOGIN_SUCCESSFUL");
    // The room lists show the name as this client typed it, so it finds itself there.
    const auto joined = c.join(server_tests::kCheapRoom);
    EXPECT_NE(std::find(joined.begin(), joined.end(), "WATCHER=ALICE"), joined.end());
}

TEST_F(LoginTest, RequestsBeforeLoginGetNotLoggedInAndClose)
{
    for (const std::string request :
         {"CURRENT_QUESTION?***", "JOIN_ROOM:$2.20/$4.00***", "OPT_IN***", "answer:a***",
          "GET_LOG***", "WITHDRAW:5;METHOD=PayPal***"}) {
        SCOPED_TRACE(request);
        Client c(harness.port());
        c.send(request);
        // Comparing the whole list, not just its last message, shows that nothing was sent ahead
        // of the refusal.
        EXPECT_EQ(c.takeUntil("NOT_LOGGED_IN"), std::vector<std::string>{"NOT_LOGGED_IN"});
        EXPECT_TRUE(c.waitClosed());
    }
    // The withdrawal in the list would leave a row in storage if it were carried out before the
    // refusal.
    EXPECT_EQ(harness.storage().withdrawals(harness.accountId("alice")).size(), 0u);
}

TEST_F(LoginTest, UnknownMessagesBeforeLoginAreIgnored)
{
    Client c(harness.port());
    // Two messages: HELLO, then an empty one between the two terminators.
    c.send("HELLO******");
    EXPECT_EQ(c.login("alice", "s3cret:pw"), "LOGIN_SUCCESSFUL");
    // One reply in all, so neither of the two messages before the login was answered.
    EXPECT_EQ(c.all(), std::vector<std::string>{"LOGIN_SUCCESSFUL"});
}

// Hashing on the event loop, as the fuzzer runs the server: the answer still comes as the
// workers' does, and what a client sent behind its login waits for it and is then handled.
TEST(LoginOnTheLoopTest, ChecksAndNewAccountsAnswerAsFromTheWorkers)
{
    Harness::Options o;
    o.hashOnLoop = true;
    Harness harness(o);
    harness.addAccount("alice", "s3cret:pw", Money::fromDollars(100));
    // One exchange on its own connection: what is sent in one piece, the reply to wait for, and
    // whether the server then closes.
    struct Case {
        const char* what;
        std::string sent;
        std::string reply;
        bool closes;
        std::string after; // what the request behind the login got, if anything
    };
    // The first two cases put a request behind the login in the same write, so it can reach the
    // server before the password has been checked.
    const Case cases[] = {
        {"the right password", "LOGIN:alice:s3cret:pw***CURRENT_QUESTION?***", "LOGIN_SUCCESSFUL",
         false, "CURRENT_BALANCE=100"},
        {"a wrong one", "LOGIN:alice:wrong***CURRENT_QUESTION?***", "INVALID_LOGIN", true, ""},
        {"an unknown name", "LOGIN:nobody:s3cret:pw***", "INVALID_LOGIN", true, ""},
        {"a new account",
         "NEW_ACCOUNT:FNAME:Dan;LNAME:Doe;EMAIL:dan@example.com;UNAME:dan;PWORD:dan-pw;***",
         "ACCOUNT_CREATED", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Client client(harness.port());
        client.send(c.sent);
        EXPECT_FALSE(client.takeUntil(c.reply).empty());
        if (!c.after.empty()) {
            // Looks for the part before the "=", then compares the whole: for
            // "CURRENT_BALANCE=100" it takes the message starting with "CURRENT_BALANCE", so a
            // wrong amount shows up as a mismatch and not as a missing reply.
            EXPECT_EQ(client.takeStartingWith(c.after.substr(0, c.after.find('='))), c.after);
        }
        if (c.closes)
            EXPECT_TRUE(client.waitClosed());
        else
            EXPECT_FALSE(client.closed());
    }
    // The hash made on the loop verifies.
    Client dan(harness.port());
    EXPECT_EQ(dan.login("dan", "dan-pw"), "LOGIN_SUCCESSFUL");
    // The count of checks under way has to return to zero in this mode too, after accepted and
    // refused logins alike.
    EXPECT_EQ(harness.server().passwordChecksInFlight(), 0u);
}

struct SecondLoginCase {
    const char* what;
    std::string user;
    std::string password;
    bool takesOver;
};

TEST_F(LoginTest, TheRightPasswordTakesTheSessionOverAWrongOneChangesNothing)
{
    // Case is ignored in the name but not in the password: "S3cret:pw" differs from the right one
    // by a single capital and must fail.
    const SecondLoginCase cases[] = {
        {"the right password", "alice", "s3cret:pw", true},
        {"the right password, the name in capitals", "ALICE", "s3cret:pw", true},
        {"a wrong password", "alice", "s3cret", false},
        {"a wrong password, the name in capitals", "ALICE", "S3cret:pw", false},
    };
    // Bob stays in the room through all the cases as the witness of what the other players are
    // told.
    harness.addAccount("bob", "bob-pw", Money::fromDollars(100));
    Client bob(harness.port());
    ASSERT_EQ(bob.login("bob", "bob-pw"), "LOGIN_SUCCESSFUL");
    bob.join(server_tests::kCheapRoom);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = std::make_unique<Client>(harness.port());
        ASSERT_EQ(first->login("alice", "s3cret:pw"), "LOGIN_SUCCESSFUL");
        first->join(server_tests::kCheapRoom);
        // Besides waiting for alice to appear, this takes everything bob has been sent up to that
        // point, so that the empty drain after a failed attempt speaks for that attempt alone.
        ASSERT_FALSE(bob.takeUntil("WATCHER=alice").empty());

        Client second(harness.port());
        if (!c.takesOver) {
            EXPECT_EQ(second.login(c.user, c.password), "INVALID_LOGIN");
            EXPECT_TRUE(second.waitClosed());
            // The first connection plays on, and nobody heard of the attempt.
            EXPECT_TRUE(first->drain().empty());
            EXPECT_FALSE(first->closed());
            EXPECT_TRUE(bob.drain().empty());
        } else {
            EXPECT_EQ(second.login(c.user, c.password), "LOGIN_SUCCESSFUL");
            // The older connection is told, and closed.
            EXPECT_FALSE(first->takeUntil("ALREADY_LOGGED_IN").empty());
            EXPECT_TRUE(first->waitClosed());
            // The new one plays, in the place the old one had.
            const auto state = second.join(server_tests::kCheapRoom);
            EXPECT_NE(std::find(state.begin(), state.end(), "WATCHER=" + c.user), state.end());
            EXPECT_NE(std::find(state.begin(), state.end(), "CURRENT_BALANCE=100"), state.end());
            EXPECT_FALSE(second.closed());
            // The room lists the name as the new login typed it.
            if (c.user != "alice") {
                // The old spelling leaves before the new one enters. Taking them in the other
                // order would swallow the USER_DELETE while looking for the WATCHER.
                EXPECT_FALSE(bob.takeUntil("USER_DELETE=alice").empty());
                EXPECT_FALSE(bob.takeUntil("WATCHER=" + c.user).empty());
            }
        }
        // Both gone: the account may log in again.
        first.reset();
        second.send("JOIN_ROOM:$0.00/$0.00***");
        second.drain();
    }
    // Waits until bob's is the one connection left. Otherwise the last login could be one more
    // takeover and would not show that the account is free again.
    ASSERT_TRUE(server_tests::waitUntil([&] { return harness.server().connectionCount() == 1; },
                                        kDeadlineMs));
    Client last(harness.port());
    EXPECT_EQ(last.login("alice", "s3cret:pw"), "LOGIN_SUCCESSFUL");
}

TEST_F(LoginTest, ATakeoverKeepsTheBuyInAndTheNewConnectionPlaysTheQuestion)
{
    harness.addAccount("bob", "bob-pw", Money::fromDollars(100));
    Client bob(harness.port());
    ASSERT_EQ(bob.login("bob", "bob-pw"), "LOGIN_SUCCESSFUL");
    bob.join(server_tests::kCheapRoom);
    bob.send("OPT_IN***");
    ASSERT_FALSE(bob.takeUntil("COMPETITOR=bob").empty());
    Client first(harness.port());
    ASSERT_EQ(first.login("alice", "s3cret:pw"), "LOGIN_SUCCESSFUL");
    first.join(server_tests::kCheapRoom);
    first.send("OPT_IN***");
    ASSERT_FALSE(first.takeUntil("COMPETITOR=alice").empty());
    // Money counts 10,000 units to the dollar: 100 less the 2.20 fee is 97.80, or 978000.
    ASSERT_EQ(harness.balance("alice"), Money::fromUnits(978000));

    Client second(harness.port());
    ASSERT_EQ(second.login("alice", "s3cret:pw"), "LOGIN_SUCCESSFUL");
    EXPECT_TRUE(first.waitClosed());
    // Joining the room it is in again gives the room's state; it is still a competitor.
    const auto state = second.join(server_tests::kCheapRoom);
    EXPECT_NE(std::find(state.begin(), state.end(), "COMPETITOR=alice"), state.end());
    EXPECT_NE(std::find(state.begin(), state.end(), "CURRENT_BALANCE=97.8"), state.end());
    EXPECT_EQ(harness.balance("alice"), Money::fromUnits(978000));
    // One stake for bob and one for alice. A third would mean that the takeover or the second join
    // had booked her buy-in again.
    ASSERT_EQ(harness.storage().openStakes().size(), 2u);

    // Ends the buy-in phase, which would otherwise last an hour, and brings on the question.
    harness.server().finishPhase(server_tests::kCheapRoom);
    ASSERT_FALSE(second.takeThroughPrefix("CURRENT_QUESTION").empty());
    // The harness's question bank has B as the right answer throughout.
    second.send("answer:b***");
    EXPECT_EQ(second.takeStartingWith("Correct!"), "Correct! You won $4.");
    // Fee back and the prize: 97.80 + 4.
    EXPECT_EQ(harness.balance("alice"), Money::fromUnits(1018000));
    // The question is logged once for the account, although two connections had a part in it.
    EXPECT_EQ(harness.storage().logRecords(harness.accountId("alice")).size(), 1u);
    const auto totals = harness.storage().totals();
    // No money appears or vanishes: balances, held stakes and the house's take add up to deposits
    // less paid withdrawals. Here 200 came in; alice has 101.80 and bob 97.80, which leaves 0.40
    // for the other two.
    EXPECT_EQ(totals.balances + totals.held + totals.houseTake, totals.deposits - totals.withdrawalsPaid);
}

TEST_F(LoginTest, ALoginOverAConnectionOnItsWayOutSettlesThatConnectionsBuyInFirst)
{
    // The first connection buys in, then floods, so the server closes it. In the same turn,
    // before its drop has gone through, a second connection logs in to the account and buys
    // in elsewhere: the account must not hold two buy-ins, and the server must go on.
    auto first = std::make_unique<Client>(harness.port());
    ASSERT_EQ(first->login("alice", "s3cret:pw"), "LOGIN_SUCCESSFUL");
    first->join(server_tests::kCheapRoom);
    first->send("OPT_IN***");
    ASSERT_FALSE(first->takeUntil("COMPETITOR=alice").empty());
    ASSERT_EQ(harness.balance("alice"), Money::fromUnits(978000));

    Client second(harness.port());
    std::string flood;
    // 250 messages at once, over the 200 a second that a connection is allowed.
    for (int i = 0; i < 250; ++i)
        flood += "CURRENT_QUESTION?***";
    // Nothing may wait between these two sends: turning the event loop here would let the first
    // connection's drop finish before the second login arrives, and the overlap would go untested.
    first->send(flood);
    second.send("LOGIN:alice:s3cret:pw***JOIN_ROOM:$5.50/$10.00***OPT_IN***");
    EXPECT_TRUE(first->waitClosed());
    const std::string reply = second.takeStartingWith("");

    // Checked ahead of the assertion on the reply, which ends the test when it fails, so that a
    // server error is still reported.
    EXPECT_EQ(harness.fatalError(), "");
    // It took the account over: the first buy-in went back, the second one holds.
    ASSERT_EQ(reply, "LOGIN_SUCCESSFUL");
    EXPECT_FALSE(second.takeUntil("COMPETITOR=alice").empty());
    // 100 less the 5.50 fee is 94.50. Had the first fee of 2.20 not gone back, it would be 92.30.
    EXPECT_EQ(harness.balance("alice"), Money::fromUnits(945000));
    const auto stakes = harness.storage().openStakes();
    ASSERT_EQ(stakes.size(), 1u);
    EXPECT_EQ(stakes[0].room, "$5.50/$10.00");
    const auto totals = harness.storage().totals();
    EXPECT_EQ(totals.balances + totals.held + totals.houseTake, totals.deposits - totals.withdrawalsPaid);
}

TEST_F(LoginTest, FiveFailuresLockTheAccountForTenMinutes)
{
    for (int i = 0; i < 5; ++i) {
        Client c(harness.port());
        ASSERT_EQ(c.login("alice", "wrong"), "INVALID_LOGIN");
        // The clock also moves after the fifth failure, so the first try with the right password
        // comes 10 seconds into the lock.
        harness.advanceClock(std::chrono::seconds(10));
    }
    {
        // Locked: even the right password is refused.
        Client c(harness.port());
        EXPECT_EQ(c.login("alice", "s3cret:pw"), "INVALID_LOGIN");
    }
    // Now 9 minutes 10 seconds since the fifth failure, still inside the ten minutes.
    harness.advanceClock(std::chrono::minutes(9));
    {
        Client c(harness.port());
        EXPECT_EQ(c.login("alice", "s3cret:pw"), "INVALID_LOGIN");
    }
    // At 10 minutes 10 seconds the lock is over. The two refused tries in between have not
    // prolonged it.
    harness.advanceClock(std::chrono::minutes(1));
    {
        Client c(harness.port());
        EXPECT_EQ(c.login("alice", "s3cret:pw"), "LOGIN_SUCCESSFUL");
    }
}

TEST_F(LoginTest, FourFailuresDoNotLockAndASuccessClearsThem)
{
    // Two rounds make eight failures, more than the five that lock. The second round can end in a
    // login only because the first round's success set the count back.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i) {
            Client c(harness.port());
            ASSERT_EQ(c.login("alice", "wrong"), "INVALID_LOGIN");
        }
        Client c(harness.port());
        ASSERT_EQ(c.login("alice", "s3cret:pw"), "LOGIN_SUCCESSFUL");
    }
}

TEST_F(LoginTest, TheLogNeverShowsAPassword)
{
    {
        Client c(harness.port());
        c.login("alice", "wrongpassword");
    }
    {
        // A password with a stray terminator arrives as two messages; neither half is logged.
        Client c(harness.port());
        c.send("LOGIN:alice:s3cr***etHALF***");
        c.waitClosed();
    }
    {
        Client c(harness.port());
        // This account has to be created, since its stored hash is looked up further down.
        c.send("NEW_ACCOUNT:FNAME:a;LNAME:b;EMAIL:c@d;UNAME:newbie;PWORD:hunter2;***");
        c.waitClosed();
    }
    {
        Client c(harness.port());
        c.login("alice", "s3cret:pw");
        c.send("WITHDRAW:5;METHOD=PayPal***");
        // Gives the server time to handle the withdrawal, so that its log lines are there to be
        // searched.
        c.drain();
    }
    // With no lines at all the loops below would pass without checking anything.
    ASSERT_FALSE(harness.logLines().empty());
    for (const auto& line : harness.logLines()) {
        for (const char* secret : {"wrongpassword", "s3cr", "etHALF", "hunter2", "s3cret:pw"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // Nor a stored hash, whole or its digest alone.
    for (const char* name : {"alice", "newbie"}) {
        const auto account = harness.storage().accountByName(name);
        ASSERT_TRUE(account) << name;
        const std::string& hash = account->passwordHash;
        // The digest is what follows the last "$". Should a hash hold no "$", rfind gives npos,
        // adding 1 wraps it to 0, and the whole hash is searched for twice.
        for (const std::string& part : {hash, hash.substr(hash.rfind('$') + 1)})
            for (const auto& line : harness.logLines())
                EXPECT_EQ(line.find(part), std::string::npos) << line;
    }
}

struct NewAccountCase {
    std::string request;
    std::string reply;
    std::string logged; // the log's reason, or "result=created"
};

TEST_F(LoginTest, NewAccountsAreCreatedOnceAndTheConnectionCloses)
{
    const std::string longName(server::kMaxProfileField + 1, 'n');
    // The order matters. The first case creates bob, so that BOB is taken in the second. Carol is
    // refused for one fault after another and accepted at the end, which shows that no refusal
    // left an account behind. Every refusal reads USERNAME_TAKEN to the client; the real reason is
    // in the log alone.
    const NewAccountCase cases[] = {
        {"NEW_ACCOUNT:FNAME:Bo;b;LNAME:B;EMAIL:b@b;UNAME:bob;PWORD:pw;d;***", "ACCOUNT_CREATED",
         "result=created"},
        {"NEW_ACCOUNT:FNAME:;LNAME:;EMAIL:@;UNAME:BOB;PWORD:x;***", "USERNAME_TAKEN",
         "reason=name_taken"},
        {"NEW_ACCOUNT:FNAME:;LNAME:;EMAIL:@;UNAME:Alice;PWORD:x;***", "USERNAME_TAKEN",
         "reason=name_taken"},
        {"NEW_ACCOUNT:FNAME:;LNAME:;EMAIL:none;UNAME:carol;PWORD:x;***", "USERNAME_TAKEN",
         "reason=invalid_email"},
        {"NEW_ACCOUNT:FNAME:;LNAME:;EMAIL:@;UNAME:carol;PWORD:;***", "USERNAME_TAKEN",
         "reason=invalid_password"},
        {"NEW_ACCOUNT:FNAME:;LNAME:;EMAIL:@;UNAME:car ol;PWORD:x;***", "USERNAME_TAKEN",
         "reason=invalid_name"},
        {"NEW_ACCOUNT:FNAME:;LNAME:;EMAIL:@;UNAME:Watcher;PWORD:x;***", "USERNAME_TAKEN",
         "reason=invalid_name"},
        {"NEW_ACCOUNT:FNAME:;LNAME:;EMAIL:@;UNAME:;PWORD:x;***", "USERNAME_TAKEN",
         "reason=invalid_name"},
        {"NEW_ACCOUNT:FNAME:;LNAME:;EMAIL:@;UNAME:carol;PWORD:" + std::string(129, 'p') + ";***",
         "USERNAME_TAKEN", "reason=invalid_password"},
        {"NEW_ACCOUNT:FNAME:" + longName + ";LNAME:;EMAIL:@;UNAME:carol;PWORD:x;***",
         "USERNAME_TAKEN", "reason=field_too_long"},
        {"NEW_ACCOUNT:garbage***", "USERNAME_TAKEN", "reason=malformed"},
        {"NEW_ACCOUNT:FNAME:;LNAME:;EMAIL:@;UNAME:carol;PWORD:x;***", "ACCOUNT_CREATED",
         "result=created"},
    };
    for (const auto& c : cases) {
        // Cut to 80 characters, as some requests carry an overlong field.
        SCOPED_TRACE(c.request.substr(0, 80));
        Client client(harness.port());
        client.send(c.request);
        EXPECT_EQ(client.takeUntil(c.reply), std::vector<std::string>{c.reply});
        EXPECT_TRUE(client.waitClosed());
        // The operator's log says why, on the request's own line.
        const auto& lines = harness.logLines();
        // Searches from the newest line back, since earlier cases have left lines of the same
        // event. The space after the event's name keeps out events whose names merely begin the
        // same way.
        const auto line = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) {
            return l.find("event=new_account ") != std::string::npos;
        });
        ASSERT_NE(line, lines.rend());
        EXPECT_NE(line->find(c.logged), std::string::npos) << *line;
    }
    // The new account logs in with its password, ";" and all, and starts with nothing.
    Client bob(harness.port());
    // Created as "bob" and typed here as "Bob": a new account's name is matched ignoring case as
    // well.
    EXPECT_EQ(bob.login("Bob", "pw;d"), "LOGIN_SUCCESSFUL");
    bob.send("CURRENT_QUESTION?***");
    EXPECT_EQ(bob.takeStartingWith("CURRENT_BALANCE"), "CURRENT_BALANCE=0");
}

} // namespace
