#include "account/recordsexport.h"

#include "account/transactionrecords.h"
#include "common/cp1252.h"
#include "common/money.h"
#include "common/qtpath.h"
#include "net/messages.h"
#include "net/requests.h"

#include <QSaveFile>

#include <chrono>
#include <utility>

namespace account {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int number(std::string_view digits)
{
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// Whether a text starts, after any apostrophes, with a character that a common spreadsheet may
// take as the start of a formula (TAB and CR too: some skip them before they look).
bool needsGuard(std::string_view text)
{
    const std::size_t first = text.find_first_not_of('\'');
    return first != std::string_view::npos &&
           std::string_view("=+-@\t\r").find(text[first]) != std::string_view::npos;
}

} // namespace

std::string exportedText(std::string_view text)
{
    if (!needsGuard(text))
        return std::string(text);
    std::string guarded;
    guarded.reserve(text.size() + 1);
    guarded += '\'';
    guarded += text;
    return guarded;
}

std::string exportedDate(std::string_view d)
{
    const bool shaped = d.size() == 10 && isDigit(d[0]) && isDigit(d[1]) && d[2] == '/' &&
                        isDigit(d[3]) && isDigit(d[4]) && d[5] == '/' && isDigit(d[6]) &&
                        isDigit(d[7]) && isDigit(d[8]) && isDigit(d[9]);
    if (!shaped)
        return exportedText(d);
    const std::chrono::year_month_day date{std::chrono::year(number(d.substr(6, 4))),
                                           std::chrono::month(unsigned(number(d.substr(0, 2)))),
                                           std::chrono::day(unsigned(number(d.substr(3, 2))))};
    if (!date.ok())
        return exportedText(d);
    std::string iso;
    iso.append(d.substr(6, 4))
        .append("-")
        .append(d.substr(0, 2))
        .append("-")
        .append(d.substr(3, 2));
    return iso;
}

std::string exportedAmount(std::string_view text)
{
    if (text.empty() || text.front() != '$')
        return exportedText(text);
    // Exact: an amount that would have to be rounded is kept as written.
    const auto amount = common::parseExactAmount(text.substr(1));
    if (!amount)
        return exportedText(text);
    // Without its "$", so that a spreadsheet reads the cell as a number.
    return common::printDollarsWithCents(*amount).substr(1);
}

std::string csvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string recordsCsv(const std::vector<LogRecord>& records)
{
    std::string csv;
    const auto addRow = [&csv](const std::array<std::string, kExportColumns.size()>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                csv += ',';
            // Each cell's bytes are Windows-1252 as the log holds them; the file is UTF-8.
            const QByteArray utf8 = common::fromCp1252(cells[i]).toUtf8();
            csv +=
                csvField(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        }
        csv += "\r\n";
    };
    std::array<std::string, kExportColumns.size()> header;
    for (std::size_t i = 0; i < header.size(); ++i)
        header[i] = kExportColumns[i];
    addRow(header);
    for (const LogRecord& r : records)
        addRow({exportedDate(r.date), exportedText(r.time), exportedAmount(r.buyIn),
                exportedAmount(r.balanceBefore), exportedAmount(r.balanceAfter),
                exportedAmount(r.prize), exportedText(r.won), exportedText(r.yourAnswer),
                exportedText(r.correctAnswer), exportedText(r.question)});
    return csv;
}

std::optional<std::string> saveWhole(const std::filesystem::path& path, std::string_view bytes)
{
    // QSaveFile writes a new file beside the target and renames it over the target on commit,
    // after forcing it to the disk; one left uncommitted removes its new file.
    QSaveFile file(common::qtPath(path));
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString().toStdString();
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString().toStdString();
    return std::nullopt;
}

RecordsExport::RecordsExport(TransactionRecords& records, net::Connection& mainConnection,
                             common::Dialogs& dialogs, common::SaveFileDialog& saveDialog)
    : m_records(records), m_mainConnection(mainConnection), m_dialogs(dialogs),
      m_saveDialog(saveDialog)
{
}

void RecordsExport::exportRecords()
{
    try {
        m_mainConnection.sendText(net::GetLogRequest());
    } catch (const net::NotConnectedError&) {
        m_awaitingLog = false;
        m_dialogs.information("Not logged in - cannot get log.");
        return;
    }
    // The reply lands in the records window, which appends its entries to whatever its list
    // holds; its next showing empties the list anyway, so start it from empty now, as a showing
    // would, and the entries match the records they belong to.
    m_records.prepareForShowing();
    m_awaitingLog = true;
}

void RecordsExport::receiveLog(std::string payload)
{
    const bool withLog = payload != net::kNoLogFile;
    m_records.receiveLog(std::move(payload));
    if (!std::exchange(m_awaitingLog, false) || !withLog || !m_records.records())
        return;
    save(*m_records.records());
}

void RecordsExport::save(const std::vector<LogRecord>& records)
{
    // Written out before the dialog: the event loop turns while it is open, and what the
    // records window holds may change meanwhile; the file is the log that was asked for.
    const std::string csv = recordsCsv(records);
    const std::size_t count = records.size();
    const auto path = m_saveDialog.chooseSaveFile(
        {"Export Transaction Records", "quizmint-history.csv", "CSV files", "csv"});
    if (!path)
        return;
    // Shown in the box as the player typed it; the boxes take Windows-1252 bytes.
    const std::string shownPath = common::toCp1252(common::qtPath(*path));
    if (const auto failure = saveWhole(*path, csv)) {
        m_dialogs.information("The history could not be exported to " + shownPath + ": " +
                              common::toCp1252(QString::fromStdString(*failure)) +
                              ". No file was written.");
        return;
    }
    m_dialogs.information(std::to_string(count) + (count == 1 ? " record was" : " records were") +
                          " exported to " + shownPath + ".");
}

} // namespace account
