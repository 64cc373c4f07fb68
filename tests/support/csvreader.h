#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

using CsvRows = std::vector<std::vector<std::string>>;

// A strict RFC 4180 reader: fields split by commas, rows ended by CR LF (the last one may lack
// it), a quoted field taking commas, CR, LF and doubled quotes as its text. None when the text
// breaks the format anywhere: a quote inside an unquoted field, a lone CR or LF between fields,
// anything after a closing quote, a quoted field never closed.
inline std::optional<CsvRows> readCsv(std::string_view text)
{
    CsvRows rows;
    std::vector<std::string> row;
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (n == 0)
        return rows;
    while (true) {
        std::string field;
        if (i < n && text[i] == '"') {
            ++i;
            while (true) {
                if (i >= n)
                    return std::nullopt;
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"')
                    return std::nullopt;
                field += text[i++];
            }
        }
        row.push_back(std::move(field));
        if (i >= n) {
            rows.push_back(std::move(row));
            return rows;
        }
        if (text[i] == ',') {
            ++i;
            continue;
        }
        if (text.substr(i, 2) != "\r\n")
            return std::nullopt;
        i += 2;
        rows.push_back(std::move(row));
        row.clear();
        if (i == n)
            return rows;
    }
}

// A cell's text without the guard our export puts before a text that a spreadsheet could take
// as a formula: exactly one apostrophe, taken from a cell that starts with apostrophes followed
// by "=", "+", "-", "@", TAB or CR. Any other cell is its text as it is.
inline std::string unguardedCell(std::string_view cell)
{
    const std::size_t first = cell.find_first_not_of('\'');
    const bool guarded = first != 0 && first != std::string_view::npos &&
                         std::string_view("=+-@\t\r").find(cell[first]) != std::string_view::npos;
    return std::string(guarded ? cell.substr(1) : cell);
}

} // namespace testing_support
