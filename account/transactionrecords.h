#pragma once

#include "account/logrecord.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "forms/recordswindowcontrols.h"
#include "net/connection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace account {

// The balance after a record's buy-in, as the records window shows it: a minus b, each after
// dropping its first character (the currency sign), exact, in the shortest form; "0" when either
// does not convert or the difference does not fit.
std::string subtractAmounts(std::string_view a, std::string_view b);

// The transaction records window ("Transaction Records").
class TransactionRecords final {
public:
    // The designed controls, with an empty list. `mainConnection` is the main window's
    // connection, on which the log is asked for.
    TransactionRecords(net::Connection& mainConnection, common::Dialogs& dialogs);

    common::Form& form() { return m_controls.form(); }

    // What is left of the last log after its records were read ("NO_LOG_FILE" stays whole).
    const std::string& unreadLogText() const { return m_logText; }
    // The parsed log; absent until the first log has been parsed.
    const std::optional<std::vector<LogRecord>>& records() const { return m_records; }

    // Before each showing: the list emptied, both stepping buttons enabled. The records stay
    // until the next log replaces them.
    void prepareForShowing();
    // Asks the server for the log; without a connection the window closes with a notice.
    void requestLog();
    // The record of the list's chosen entry (the first when none is chosen).
    void showChosenRecord();
    void showNext();
    void showPrevious();
    void close();

    // The dispatcher's hand-over of a LOG_FILE payload: parsed into records, listed, the
    // chosen one shown. Entries are appended to what the list holds.
    void receiveLog(std::string payload);

private:
    void clearList();
    void parseLogText();
    // Selects an entry from code, as the list itself would: its text follows the selection.
    static void select(common::Control& list, int index);

    std::string m_logText;
    // The log text the records were read from: their fields are stretches of it.
    std::string m_recordText;
    std::optional<std::vector<LogRecord>> m_records;
    net::Connection& m_mainConnection;
    common::Dialogs& m_dialogs;
    forms::RecordsWindowControls m_controls;
};

} // namespace account
