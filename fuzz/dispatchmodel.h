/*
 * Turns a stream of received text into changes of plain strings, lists and flags that stand for
 * the window and the game. receive cuts the stream at "***" and passes each complete message to
 * handle, which picks a case by its tag. The cases share a few helpers: addQuestion rebuilds the
 * question view, verdict decides whether a result is shown, keepListedPlace restores a kept
 * buy-in, and joinLoginRoom changes rooms after a login. Boxes, log texts and outgoing requests
 * are only collected in vectors. State carries over between receives, so the order of messages
 * matters.
 */
#pragma once

// The main window's dispatcher as its rules read, on plain vectors and linear searches: the
// reference the dispatch target holds the real window to, message by message. It covers a
// stream of receives with no clicks in between and every box answered No at once; it starts
// from the real window's state after the login.

#include "common/money.h"
#include "common/text.h"
#include "net/messages.h"
#include "net/rooms.h"

#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// The state is public so a caller can seed and compare it; only receive changes it from within.
// connected starts false, so until the caller sets it the first send takes the lost-connection
// path.
struct DispatchModel {
    // The view.
    std::vector<std::string> lstCompete, lstWatch;
    std::string Label7, Label16, lblBalance, lblCurrentRoom, lblStatus, caption, Memo1, focus;
    // Panel4 and Label1 change together and opposite to Panel2: addQuestion shows the first two,
    // Clear shows Panel2.
    bool Panel2 = false, Panel4 = false, Label1 = false, pnlLogin = false, pnlQuestion = false;
    bool Button4 = false, roomRow = false;
    int combobox1 = 0, ComboBox2 = 0;
    // The game state.
    std::string PendingData, SpecialMessage, CurrentQuestion, CurrentRoom, UserName;
    // Many messages set NotCompeting, but only keepListedPlace sets it back to false.
    bool QuestionActive = false, NotCompeting = true;
    // After a login, until the room has listed the player: the player's own competitor entry
    // is a buy-in the server kept through a drop.
    bool LearningPlace = false;
    // The question whose answer was judged, until Clear!!!: it stays decided. The verdict
    // shown on it, and whether that came before a drop: then the same verdict again (a server
    // that kept the place telling the login back) is not shown twice.
    std::string JudgedQuestion, VerdictShown;
    bool VerdictBeforeDrop = false;
    // What the window asked of others.
    std::vector<std::string> informations, confirmations, errors, sent, logs;
    bool connected = false;
    // Makes send fail even while connected is true.
    bool sendsFail = false;
    std::string notConnected;
    int terminateRequests = 0;

    void receive(std::string_view received)
    {
        // Only the new text is trimmed, then joined to the unfinished tail of the last receive.
        // With "ab" pending, "c***d" yields the message "abc" and leaves "d" pending.
        std::string text = PendingData + std::string(common::trimmed(received));
        PendingData.clear();
        std::vector<std::string> messages;
        for (auto at = text.find("***"); at != std::string::npos; at = text.find("***")) {
            messages.push_back(text.substr(0, at));
            text.erase(0, at + 3);
        }
        // Stored before any message is handled, so the tail survives when a message ends the batch
        // early. The messages after that one are dropped.
        PendingData = text;
        for (const auto& message : messages)
            if (!handle(common::trim(message)))
                return;
    }

private:

    static constexpr std::string_view kNotice =
        "Time is up!  You have until the time expires (look to the left or above this window "
        "under Time:) to Buy-In for the next question.  Click the \"Buy-In\" button below to "
        "compete in the next question.";
    static constexpr std::string_view kWait =
        "You must wait until the next question to compete. You will be prompted to do so when "
        "time for this question expires.";

    // start counts from 1: payload("abcdefg", 6) gives "fg". The size check returns an empty
    // string for a message cut short, where substr could throw out_of_range.
    static std::string payload(const std::string& message, std::size_t start)
    {
        return message.size() < start ? std::string() : message.substr(start - 1);
    }
    // Without a space find gives npos and the whole item is the name; "ann 3" gives "ann".
    static std::string namePart(const std::string& item) { return item.substr(0, item.find(' ')); }
    // Case counts here, and a name that itself contains a space never matches, since a name part
    // has none. Returns the first match or -1.
    static int byNamePart(const std::vector<std::string>& list, const std::string& name)
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (namePart(list[i]) == name)
                return static_cast<int>(i);
        return -1;
    }
    // Ignores case but compares the full entry, so "Ann" finds "ann" but not "ann 3". The choice
    // between this search and byNamePart differs from case to case and is part of the modelled
    // behaviour.
    static int wholeItem(const std::vector<std::string>& list, const std::string& item)
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (common::equalsIgnoringCase(list[i], item))
                return static_cast<int>(i);
        return -1;
    }
    // Accepts the -1 of a failed search as nothing to erase, so search results can be passed
    // straight in.
    static void erase(std::vector<std::string>& list, int i)
    {
        if (i >= 0)
            list.erase(list.begin() + i);
    }
    // Only a negative index is caught; the caller must keep it below the size of kRoomLabels.
    static std::string label(int index)
    {
        return index < 0 ? std::string()
                         : std::string(net::kRoomLabels[static_cast<std::size_t>(index)]);
    }

    // A request that cannot go out ends the session quietly: the player is out of the round
    // and the login panel is usable again; the handler goes on with what it does besides.
    bool send(std::string text)
    {
        if (sendsFail || !connected) {
            connected = false;
            NotCompeting = true;
            // JudgedQuestion and VerdictShown outlive the drop, so verdict can recognise the same
            // result when it is told again after the next login.
            if (!JudgedQuestion.empty())
                VerdictBeforeDrop = true;
            // With no active question addQuestion does nothing until CurrentQuestion arrives
            // again.
            QuestionActive = false;
            LearningPlace = false;
            lstCompete.clear();
            lstWatch.clear();
            // The room's time and prizes left are stale: they read as before any room's word.
            Label7 = "0";
            Label16 = "0";
            lblCurrentRoom = "Current Room: " + CurrentRoom;
            lblStatus = "The connection to the server was lost.";
            pnlLogin = true;
            Button4 = true;
            return false;
        }
        sent.push_back(std::move(text));
        return true;
    }
    void information(std::string text) { informations.push_back(std::move(text)); }
    // Sets the two panels opposite to each other. send and the NotLoggedIn case set pnlLogin
    // alone, so both can be true after those.
    void makeVisible(bool login)
    {
        pnlLogin = login;
        pnlQuestion = !login;
    }

    void addQuestion()
    {
        if (!QuestionActive)
            return;
        Memo1.clear();
        // The wait notice depends on the competitor list, not on NotCompeting, so callers update
        // the lists before calling this.
        if (byNamePart(lstCompete, UserName) < 0)
            Memo1 = std::string(kWait) + "\r\n\r\n";
        Memo1 += CurrentQuestion;
        Panel4 = Label1 = true;
        Panel2 = false;
    }

    void verdict(const std::string& text)
    {
        const bool judged = QuestionActive && !JudgedQuestion.empty() &&
                            JudgedQuestion == CurrentQuestion;
        // Swallows one repeat only: "X" shown for a question, a drop, the same question again,
        // then "X" is silent, and a further "X" is shown. A different text is shown at once.
        if (VerdictBeforeDrop && judged && text == VerdictShown) {
            VerdictBeforeDrop = false;
            return;
        }
        // A result that comes without an active question is shown but not remembered, so it cannot
        // mark a later question as decided.
        if (QuestionActive) {
            JudgedQuestion = CurrentQuestion;
            VerdictShown = text;
            VerdictBeforeDrop = false;
        }
        information(text);
    }

    void keepListedPlace()
    {
        const bool judged = !JudgedQuestion.empty() && JudgedQuestion == CurrentQuestion;
        // All three must hold: a login still waiting for its listing, a question not yet judged,
        // and an entry that is exactly the user name apart from case.
        if (LearningPlace && !judged && wholeItem(lstCompete, UserName) >= 0)
            NotCompeting = false;
    }

    // The room change with the Login button as sender.
    void joinLoginRoom()
    {
        // Index 0 counts as no room chosen, like a negative one.
        if (ComboBox2 <= 0) {
            information("Select a room.");
            focus = "ComboBox2";
            return;
        }
        if (wholeItem(lstCompete, UserName) >= 0 || !NotCompeting) {
            information("You cannot change rooms while you are competing.");
            // Puts the selection back on the room the player is still in; if no label matches
            // CurrentRoom, ComboBox2 stays as it is.
            for (std::size_t i = 0; i < net::kRoomLabels.size(); ++i)
                if (common::equalsIgnoringCase(net::kRoomLabels[i], CurrentRoom)) {
                    ComboBox2 = static_cast<int>(i);
                    break;
                }
            return;
        }
        // Set before the request goes out, because a failing send rebuilds lblCurrentRoom from
        // CurrentRoom.
        CurrentRoom = label(ComboBox2);
        combobox1 = ComboBox2;
        lblCurrentRoom = "Current Room: " + CurrentRoom;
        caption = "Quizmint - Welcome User " + UserName + "/Current Room: " + label(combobox1);
        lstCompete.clear();
        lstWatch.clear();
        send("JOIN_ROOM:" + net::FormatRoomName(label(combobox1)) + "***");
    }

    // False ends the batch.
    bool handle(const std::string& message)
    {
        using net::Tag;
        auto tag = net::findTag(message);
        if (!tag)
            return true;
        if (*tag == Tag::SpecialMessage) {
            // Nothing is shown yet; Clear appends the text to the notice. It is kept afterwards,
            // so every later Clear repeats it until another message replaces it.
            SpecialMessage = payload(message, 17);
            return true;
        }
        if (*tag == Tag::AlreadyLoggedIn) {
            information("Someone with this account is already logged in.  Your IP address has "
                        "been logged and this hack attempt has been reported our security "
                        "department.");
            ++terminateRequests;
            // The same message may carry a second tag; if this lookup finds one, the switch below
            // handles it as well.
            tag = net::findTag(message, Tag::NoPrizesLeft);
            if (!tag)
                return true;
        }
        switch (*tag) {
        case Tag::SpecialMessage:
        case Tag::AlreadyLoggedIn:
            break;
        case Tag::NoPrizesLeft:
            verdict(payload(message, 16));
            break;
        case Tag::UserDelete: {
            const std::string name = common::trim(payload(message, 13));
            erase(lstCompete, byNamePart(lstCompete, name));
            erase(lstWatch, byNamePart(lstWatch, name));
            break;
        }
        case Tag::TooLate:
            NotCompeting = true;
            information("You tried to buy-in for this tournament too late.  Please try again on "
                        "the next question.");
            break;
        case Tag::LogFile:
            logs.push_back(payload(message, 10));
            if (logs.back() == "NO_LOG_FILE")
                information("You have not played any games for money.  Therefore, you have no "
                            "transaction logs.");
            // Ends the batch: messages behind this one in the same receive are not handled.
            return false;
        case Tag::UpdateWinner:
        case Tag::UpdateLoser: {
            const std::string entry =
                common::trim(payload(message, *tag == Tag::UpdateWinner ? 15 : 14));
            const int i = byNamePart(lstCompete, namePart(entry));
            // Moves the player to the top with the new text: {"bob 1", "ann 2"} and "ann 3" become
            // {"ann 3", "bob 1"}. A name not listed is ignored.
            if (i >= 0) {
                erase(lstCompete, i);
                lstCompete.insert(lstCompete.begin(), entry);
            }
            break;
        }
        case Tag::NotEnoughCash:
            NotCompeting = true;
            information("You do not have enough in your account to complete this transaction.  "
                        "Please add some more.");
            break;
        case Tag::LoginSuccessful:
            roomRow = true;
            lblStatus = "Login Successful!";
            caption = "Quizmint - Welcome User " + UserName + "/Current Room: " + label(combobox1);
            lblCurrentRoom = "Current Room: " + CurrentRoom;
            // On failure the login panel that send has just shown stays, and no room is joined.
            if (!send("CURRENT_QUESTION?***"))
                break;
            // Must come before joinLoginRoom, whose own send clears the flag again if it fails.
            LearningPlace = true;
            joinLoginRoom();
            makeVisible(false);
            break;
        case Tag::PrizeCount:
            Label16 = payload(message, 13);
            break;
        case Tag::CurrentBalance:
            lblBalance = "$" + payload(message, 17);
            // One rule whatever the number of decimals: "12" becomes "$12.00", "12.5" becomes
            // "$12.50" and "12.25" becomes "$12.250".
            lblBalance += lblBalance.find('.') == std::string::npos ? ".00" : "0";
            break;
        case Tag::Competitor: {
            const std::string name = payload(message, 12);
            // Looked up as received and trimmed only when stored.
            if (byNamePart(lstCompete, name) < 0)
                lstCompete.push_back(common::trim(name));
            erase(lstWatch, wholeItem(lstWatch, name));
            // Runs after the insertion because it looks for the player in lstCompete; addQuestion
            // reads the same list.
            keepListedPlace();
            addQuestion();
            break;
        }
        case Tag::OddManOut:
            NotCompeting = true;
            information("There was an odd number of players, and you were the last person to "
                        "buy-in for this question. Please wait until the next question to "
                        "compete.  It would not be fair to you to allow you to compete, when "
                        "there is less than 1 prize for every two players.  Your account has "
                        "been credited.");
            addQuestion();
            break;
        case Tag::Watcher: {
            const std::string name = payload(message, 9);
            if (wholeItem(lstWatch, name) < 0)
                lstWatch.push_back(common::trim(name));
            // Matched by name part, so an entry with more text behind the name goes too.
            erase(lstCompete, byNamePart(lstCompete, name));
            addQuestion();
            break;
        }
        case Tag::NotLoggedIn:
            NotCompeting = true;
            LearningPlace = false;
            connected = false;
            information("You have not yet logged in.  Please do so.");
            pnlLogin = true;
            Button4 = true;
            break;
        case Tag::InvalidLogin:
            NotCompeting = true;
            LearningPlace = false;
            connected = false;
            lblStatus = "Idle.";
            Button4 = true;
            focus = "txtUserName";
            makeVisible(true);
            confirmations.push_back(
                "You have entered an invalid login. Would you like to open a new account?");
            break;
        case Tag::Time:
            Label7 = payload(message, 6);
            lblCurrentRoom = "Current Room: " + CurrentRoom + " - Time: " + Label7;
            // The first time message after the player appears in either list ends the learning
            // phase; later competitor entries no longer restore a place.
            if (byNamePart(lstCompete, UserName) >= 0 || wholeItem(lstWatch, UserName) >= 0)
                LearningPlace = false;
            break;
        case Tag::CurrentQuestion:
            QuestionActive = true;
            // JudgedQuestion is left alone, so the same question sent again still counts as
            // decided.
            CurrentQuestion = payload(message, 18);
            addQuestion();
            break;
        case Tag::Clear:
            NotCompeting = true;
            QuestionActive = false;
            JudgedQuestion.clear();
            VerdictShown.clear();
            VerdictBeforeDrop = false;
            Memo1 = std::string(kNotice);
            if (!SpecialMessage.empty())
                Memo1 += "\r\n\r\n" + SpecialMessage;
            Panel4 = Label1 = false;
            Panel2 = true;
            // Has to follow both the reset of NotCompeting, which would undo it, and the clearing
            // of JudgedQuestion, which could block it.
            keepListedPlace();
            break;
        case Tag::Correct:
            NotCompeting = true;
            // Shows the whole message, tag included, while a wrong answer shows only what follows
            // its first 13 characters.
            verdict(message);
            break;
        case Tag::WrongAnswer:
            NotCompeting = true;
            verdict(payload(message, 14));
            break;
        }
        return true;
    }
};

} // namespace fuzzing
