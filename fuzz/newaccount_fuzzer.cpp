// The new-account reply: judgeNewAccountReply on any text, and the window judging the reply
// once it is whole as its pieces arrive (boxes let further pieces in, nested).
// Blank text waits, "ACCOUNT_CREATED" anywhere is success, anything else is a refusal; the
// request on the wire is exactly the five fields as typed.
#include "support.h"

#include "account/newaccountform.h"
#include "common/handlerguard.h"
#include "common/text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using account::NewAccountReply;
using fuzzing::require;

// The text without the blanks (bytes up to space) at either end.
std::string_view withoutOuterBlanks(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

NewAccountReply expectedJudgement(std::string_view text)
{
    const std::string_view reply = withoutOuterBlanks(text);
    if (reply.empty())
        return NewAccountReply::None;
    if (reply.find("ACCOUNT_CREATED") != std::string_view::npos)
        return NewAccountReply::Created;
    return NewAccountReply::Refused;
}

// Whether a reply so far, blanks trimmed, ends in the start of "ACCOUNT_CREATED" without
// holding the word or a terminator.
bool mayBeUnfinishedSuccess(std::string_view text)
{
    const std::string_view reply = withoutOuterBlanks(text);
    const std::string_view word = "ACCOUNT_CREATED";
    if (reply.empty() || reply.find(word) != std::string_view::npos ||
        reply.find("***") != std::string_view::npos)
        return false;
    for (std::size_t length = 1; length < word.size() && length <= reply.size(); ++length)
        if (reply.substr(reply.size() - length) == word.substr(0, length))
            return true;
    return false;
}

// Runs the close handler when the window asks to close, as the window layer does.
class CloseRunner final : public common::FormObserver {
public:
    explicit CloseRunner(account::NewAccountForm& window) : m_window(window)
    {
        window.form().setObserver(this);
    }
    void propertyChanged(common::Control&, common::Property) override {}
    void itemInserted(common::Control&, int) override {}
    void itemRemoved(common::Control&, int) override {}
    void itemsReset(common::Control&) override {}
    void focusRequested(common::Control&) override {}
    void closeRequested(common::Form&) override
    {
        ++closes;
        m_window.windowClosed();
    }
    int closes = 0;

private:
    account::NewAccountForm& m_window;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    {
        const std::string reply = input.ConsumeRandomLengthString(256);
        require(account::judgeNewAccountReply(reply) == expectedJudgement(reply),
                [&] { return "judged '" + fuzzing::printable(reply) + "' wrongly"; });
    }

    testing_support::FakeMainWindow form1;
    fuzzing::ScriptedConnection mainConnection;
    mainConnection.setActive(true);
    fuzzing::ScriptedConnection connection;
    fuzzing::ScriptedDialogs dialogs(input);
    account::NewAccountForm form4(form1, mainConnection, connection, dialogs, common::Settings{});
    CloseRunner closer(form4);

    std::vector<std::string> expectedBoxes;
    const auto receive = [&] {
        connection.arrive(input.ConsumeRandomLengthString(64));
        connection.raiseDataAvailable();
    };
    // One request, one verdict: the reply gathers until it can no longer be a success still
    // coming in pieces, and once judged, what follows is not.
    bool waiting = true;
    std::string pending;
    connection.onRead = [&](const std::string& text) {
        if (!waiting)
            return;
        pending += text;
        if (mayBeUnfinishedSuccess(pending))
            return;
        const NewAccountReply verdict = expectedJudgement(pending);
        pending.clear();
        switch (verdict) {
        case NewAccountReply::None:
            break;
        case NewAccountReply::Created:
            waiting = false;
            expectedBoxes.emplace_back("Account successfully created!");
            break;
        case NewAccountReply::Refused:
            waiting = false;
            expectedBoxes.emplace_back("This username is already taken, please choose another.");
            break;
        }
    };
    dialogs.whileOpen = [&](int depth) {
        if (depth <= 4 && connection.active() && input.ConsumeBool())
            receive();
    };

    std::string fields[6];
    for (std::string& field : fields)
        field = input.ConsumeRandomLengthString(24);
    fields[2] += "@";
    fields[5] = fields[4];
    const char* names[6] = {"fname", "lname", "email", "uname", "pword1", "pword2"};
    for (int i = 0; i < 6; ++i)
        form4.form()[names[i]].setText(fields[i]);
    common::runHandler(dialogs, [&] { form4.submit(); });
    require(connection.active() && !mainConnection.active(), "submit switches connections");
    connection.raiseConnected();
    const std::string request = "NEW_ACCOUNT:FNAME:" + fields[0] + ";LNAME:" + fields[1] +
                                ";EMAIL:" + fields[2] + ";UNAME:" + fields[3] +
                                ";PWORD:" + fields[4] + ";***";
    require(connection.sent.size() == 1 && connection.sent[0] == request, "the request bytes");

    while (input.remaining_bytes() > 0 && connection.active())
        receive();

    require(dialogs.informations == expectedBoxes, "the boxes of the replies judged");
    require(dialogs.errors.empty(), "an error reached a boundary");
    bool created = false;
    for (const auto& box : expectedBoxes)
        created = created || box == "Account successfully created!";
    if (created) {
        require(form1.userName == fields[3] && form1.password == fields[4],
                "the new login handed to the login panel");
        require(closer.closes >= 1, "the window closes after success");
    } else {
        require(form1.userName.empty(), "a refusal filled the login panel");
        require(closer.closes == 0, "the window closed without success");
    }
    return 0;
}
