#pragma once

#include "account/logrecord.h"
#include "common/dialogs.h"
#include "net/connection.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace account {

class TransactionRecords;

// The history as a CSV file (RFC 4180), for a spreadsheet or the player's own books: one header
// row, then one row per record in the log's order, lines ended by CR LF, UTF-8.
//
// - Date: the log's mm/dd/yyyy as yyyy-mm-dd; Time: hh:mm:ss as it comes (already ISO 8601).
//   Two columns rather than one date-time, so that a record whose date is not a real one keeps
//   its time readable.
// - Amounts without their "$", with two decimals and "." whatever the desktop's locale: "$2.2"
//   is 2.20, "$-3.5" is -3.50. An amount with a third or fourth decimal keeps it (97.8125): the
//   balance is exact to the ten-thousandth, and a file for the books must not round it.
// - Any text the log holds that is not a date or an amount in its expected form (an empty
//   field, "$1,000") is written as it came, like every other text field.
// - A text field that a spreadsheet could take as a formula, one that starts with "=", "+",
//   "-", "@", TAB or CR, gets a leading apostrophe, which spreadsheets take as "this is text"
//   (the question and the answers come from the server's question bank, and a name like
//   "=HYPERLINK(...)" must not run on the player's machine). So that the guard can always be
//   told from the text, a text that starts with apostrophes followed by one of those
//   characters gets one more: a reader strips exactly one leading apostrophe from a cell that
//   starts with apostrophes and then such a character, and has the text back. The amounts this
//   file writes are numbers and stay plain, negative ones too ("-3.50").
// - The log's bytes are Windows-1252; each becomes its character in UTF-8, the five the code
//   page leaves undefined included, so nothing is lost or replaced.
// - A field is quoted when it holds a comma, a quote, CR or LF, and its quotes are doubled; the
//   question's line breaks stay in its field.
inline constexpr std::array<std::string_view, 10> kExportColumns = {
    "Date",  "Time",         "Buy-In Fee",  "Balance Before Buy-In", "Final Balance",
    "Prize", "Prize Winner", "Your Answer", "Correct Answer",        "Question",
};

// A text field as the file holds it: guarded against formulas (see above), otherwise as it is.
std::string exportedText(std::string_view text);
// "05/31/2026" as "2026-05-31"; anything else that is not a real date in that form as text.
std::string exportedDate(std::string_view logDate);
// "$2.2" as "2.20" (see above); anything else as text.
std::string exportedAmount(std::string_view logAmount);
// One field of a row, quoted where RFC 4180 requires it.
std::string csvField(std::string_view utf8);
// The whole file.
std::string recordsCsv(const std::vector<LogRecord>& records);

// Writes `bytes` as the file `path` through a temporary file in the same folder, renamed over
// the target once everything is on the disk: the target is then the new file whole, or, on any
// failure, as it was before (absent, or the old file), and no temporary file is left behind.
// The reason when it failed.
std::optional<std::string> saveWhole(const std::filesystem::path& path, std::string_view bytes);

// The Transaction Records menu's "Export...": the player's history, downloaded afresh the way
// the records window downloads it (so it is the whole history of the player logged in now, and
// the records window holds it afterwards), written to a file the player picks.
class RecordsExport final {
public:
    RecordsExport(TransactionRecords& records, net::Connection& mainConnection,
                  common::Dialogs& dialogs, common::SaveFileDialog& saveDialog);

    // Asks the server for the log; the export goes on when it arrives. Without a connection
    // the player is told, as the records window tells them.
    void exportRecords();
    // Every LOG_FILE reply comes through here: the records window takes it as always, then
    // the first reply after a request carries on with the export. A reply with no log
    // ("NO_LOG_FILE") has been reported by the window and ends the export there: the records
    // the window may still hold then are an older log's.
    void receiveLog(std::string payload);
    // The history window asks for the log itself: a reply still awaited by an export (lost
    // with a dropped connection) must not open a save dialog over that window later.
    void historyShown() { m_awaitingLog = false; }

    bool awaitingLog() const { return m_awaitingLog; }

private:
    void save(const std::vector<LogRecord>& records);

    TransactionRecords& m_records;
    net::Connection& m_mainConnection;
    common::Dialogs& m_dialogs;
    common::SaveFileDialog& m_saveDialog;
    bool m_awaitingLog = false;
};

} // namespace account
