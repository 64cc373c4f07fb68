#pragma once

#include "account/logrecord.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "net/connection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace account {

// Display helpers of the records window.
// No "." gets ".00", a "." gets one "0" more.
std::string AppendZeros(std::string_view s);
// a minus b, each after dropping its first character (the currency sign), exact, in the
// shortest form; "0" when either does not convert or the difference does not fit.
std::string subtractAmounts(std::string_view a, std::string_view b);

// The transaction records window ("Transaction Records").
class TransactionRecords final {
public:
    // Builds the designed controls and runs clearList. `mainConnection` is the main window's
    // connection, on which the log is asked for.
    TransactionRecords(net::Connection& mainConnection, common::Dialogs& dialogs);

    common::Form& form() { return m_form; }

    // The payload of the last LOG_FILE reply, consumed by parseLogText.
    std::string LogText;
    // The parsed log; absent until the first log has been parsed.
    std::optional<std::vector<LogRecord>> Records;

    void clearList();
    void requestLog();
    void showRecordChosenIn(common::Control& sender);
    void showChosenRecord();
    void showNext();
    void showPrevious();
    void close();
    void parseLogText();
    std::string takeField(std::string_view tag);

    // The dispatcher's hand-over: LogText := payload, then parseLogText.
    void receiveLog(std::string payload);

private:
    // Selects an entry from code, as the list itself would: its text follows the selection.
    static void select(common::Control& list, int index);

    net::Connection& m_mainConnection;
    common::Dialogs& m_dialogs;
    common::Form m_form;
};

} // namespace account
