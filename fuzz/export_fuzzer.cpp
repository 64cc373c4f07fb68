// The records' CSV export on records of any bytes: the file is always well-formed RFC 4180 and
// valid UTF-8, a strict reader finds one row per record under the header, and every cell reads
// back as its field: the text as Windows-1252 decoded, a date either as it came or as the same
// day in ISO form, an amount either as it came or as the same exact value with two or more
// decimals. A cell a spreadsheet could run as a formula is guarded by one leading apostrophe,
// which the reader takes off; only an amount written as a number may start with "-".

#include "support.h"

#include "account/recordsexport.h"
#include "common/cp1252.h"
#include "common/money.h"
#include "tests/support/csvreader.h"

#include <QString>
#include <QStringDecoder>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzing::require;
using testing_support::unguardedCell;

std::string utf8(std::string_view cp1252)
{
    const QByteArray bytes = common::fromCp1252(cp1252).toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool isDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether a spreadsheet could take the cell for a formula.
bool runsAsFormula(std::string_view cell)
{
    return !cell.empty() &&
           std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

// A text cell: the field back once its guard is off, and nothing a spreadsheet would run.
void checkText(const std::string& field, const std::string& cell, const char* what)
{
    require(unguardedCell(cell) == utf8(field), what);
    require(!runsAsFormula(cell),
            [&] { return std::string("a formula in ") + what + ": '" + cell + "'"; });
}

void checkDate(const std::string& field, const std::string& cell)
{
    if (unguardedCell(cell) == utf8(field)) {
        checkText(field, cell, "the date cell");
        return;
    }
    // yyyy-mm-dd from mm/dd/yyyy, nothing else.
    require(cell.size() == 10 && cell[4] == '-' && cell[7] == '-', [&] {
        return "a date cell neither as sent nor ISO: '" + field + "' -> '" + cell + "'";
    });
    const std::string back = cell.substr(5, 2) + "/" + cell.substr(8, 2) + "/" + cell.substr(0, 4);
    require(back == field,
            [&] { return "an ISO date of another day: '" + field + "' -> '" + cell + "'"; });
}

void checkAmount(const std::string& field, const std::string& cell)
{
    if (unguardedCell(cell) == utf8(field)) {
        checkText(field, cell, "an amount cell kept as text");
        return;
    }
    require(!field.empty() && field.front() == '$', [&] {
        return "an amount without its sign rewritten: '" + field + "' -> '" + cell + "'";
    });
    std::string_view number(cell);
    if (!number.empty() && number.front() == '-')
        number.remove_prefix(1);
    const std::size_t point = number.find('.');
    require(point != std::string_view::npos && isDigits(number.substr(0, point)) &&
                isDigits(number.substr(point + 1)) && number.size() - point - 1 >= 2 &&
                number.size() - point - 1 <= 4,
            [&] { return "an amount cell not in two to four decimals: '" + cell + "'"; });
    const auto sent = common::parseExactAmount(std::string_view(field).substr(1));
    const auto written = common::parseExactAmount(cell);
    require(sent && written && *sent == *written,
            [&] { return "an amount cell of another value: '" + field + "' -> '" + cell + "'"; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // The records' texts, which the records' fields read; never moved once filled.
    std::array<std::array<std::string, 10>, 16> texts;
    std::vector<account::LogRecord> records;
    while (input.remaining_bytes() > 0 && records.size() < texts.size()) {
        auto& text = texts[records.size()];
        account::LogRecord r;
        std::size_t f = 0;
        for (std::string_view* field :
             {&r.time, &r.date, &r.buyIn, &r.balanceBefore, &r.balanceAfter, &r.question,
              &r.yourAnswer, &r.correctAnswer, &r.won, &r.prize}) {
            text[f] = input.ConsumeRandomLengthString(64);
            *field = text[f++];
        }
        records.push_back(r);
    }

    const std::string csv = account::recordsCsv(records);

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(csv.data(), static_cast<qsizetype>(csv.size())));
    require(!decoder.hasError(), "the file is not valid UTF-8");

    const auto rows = testing_support::readCsv(csv);
    require(rows.has_value(), "the file is not well-formed CSV");
    require(rows->size() == records.size() + 1, "not one row per record under the header");
    require(rows->front().size() == account::kExportColumns.size(), "the header's columns");
    for (std::size_t i = 0; i < records.size(); ++i) {
        const account::LogRecord& r = records[i];
        const std::vector<std::string>& row = (*rows)[i + 1];
        require(row.size() == account::kExportColumns.size(), "a row's columns");
        checkDate(std::string(r.date), row[0]);
        checkText(std::string(r.time), row[1], "the time cell");
        checkAmount(std::string(r.buyIn), row[2]);
        checkAmount(std::string(r.balanceBefore), row[3]);
        checkAmount(std::string(r.balanceAfter), row[4]);
        checkAmount(std::string(r.prize), row[5]);
        checkText(std::string(r.won), row[6], "the winner cell");
        checkText(std::string(r.yourAnswer), row[7], "the answer cell");
        checkText(std::string(r.correctAnswer), row[8], "the correct answer cell");
        checkText(std::string(r.question), row[9], "the question cell");
    }
    return 0;
}
