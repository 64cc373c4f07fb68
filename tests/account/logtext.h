/*
 * Builds the text of one log record for tests that need a server's reply. Each value is written
 * between its tag and ";;;" in the fixed field order, and joining several results gives a log of
 * several records.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace testing_support {

// One record of a transaction log as the server writes it: the ten fields in their order.
inline std::string record(std::string_view time, std::string_view date, std::string_view fee,
                          std::string_view before, std::string_view after,
                          std::string_view question, std::string_view yours,
                          std::string_view correct, std::string_view won, std::string_view prize)
{
    std::string r;
    // The order of this list is part of the format, since a reader that takes fields one after
    // another depends on it. Values are appended without any escaping, so a value that holds ";;;"
    // ends its field early and shifts the ones after it. The last field gets its terminator too,
    // which lets records be joined directly.
    for (const auto& [tag, value] :
         std::initializer_list<std::pair<const char*, std::string_view>>{{"TIME:", time},
                                                                         {"DATE:", date},
                                                                         {"QAMOUNT:", fee},
                                                                         {"BALBEFORE:", before},
                                                                         {"BALAFTER:", after},
                                                                         {"QUESTION:", question},
                                                                         {"YANSWER:", yours},
                                                                         {"CANSWER:", correct},
                                                                         {"CORRECT:", won},
                                                                         {"PRIZE:", prize}})
        r.append(tag).append(value).append(";;;");
    return r;
}

} // namespace testing_support
