// The records window's display helpers: appendZeros pads by its one rule, and subtractAmounts
// is exactly the amount conversion, an exact subtraction and the amount printing, "0" whenever
// a side does not convert or the difference leaves the 64-bit range.
#include "support.h"

#include "account/transactionrecords.h"
#include "common/money.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using common::Money;
using fuzzing::require;

std::string expectedPadding(std::string_view s)
{
    return std::string(s) + (s.find('.') == std::string_view::npos ? ".00" : "0");
}

// The difference by the shared money arithmetic, which refuses to wrap.
std::string expectedDifference(std::string_view a, std::string_view b)
{
    const auto left = common::parseAmount(a.empty() ? a : a.substr(1));
    const auto right = common::parseAmount(b.empty() ? b : b.substr(1));
    if (!left || !right)
        return "0";
    try {
        return common::printAmount(*left - *right);
    } catch (const std::overflow_error&) {
        return "0";
    }
}

// Shortest form: digits, and a point only before a fraction that does not end in 0.
bool shortestForm(std::string_view text)
{
    if (text.starts_with('-'))
        text.remove_prefix(1);
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    if (whole.empty() || (whole.size() > 1 && whole[0] == '0'))
        return false;
    for (const char c : text)
        if (c != '.' && (c < '0' || c > '9'))
            return false;
    if (point == std::string_view::npos)
        return true;
    const std::string_view fraction = text.substr(point + 1);
    return !fraction.empty() && fraction.size() <= 4 && fraction.back() != '0' &&
           fraction.find('.') == std::string_view::npos;
}

void checkSubtraction(std::string_view a, std::string_view b)
{
    const std::string got = account::subtractAmounts(a, b);
    const std::string expected = expectedDifference(a, b);
    require(got == expected, [&] {
        return "subtractAmounts('" + fuzzing::printable(a) + "', '" + fuzzing::printable(b) +
               "') gave '" + got + "', expected '" + expected + "'";
    });
    require(shortestForm(got), [&] { return "not in shortest form: '" + got + "'"; });
    require(common::appendZeros(got) == expectedPadding(got), "padding of a difference");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string a = input.ConsumeRandomLengthString(64);
    const std::string b = input.ConsumeRandomLengthString(64);
    require(common::appendZeros(a) == expectedPadding(a), "appendZeros");
    checkSubtraction(a, b);

    // Amounts as the server writes them: any sign character, then the printed amount.
    const auto x = input.ConsumeIntegral<std::int64_t>();
    const auto y = input.ConsumeIntegral<std::int64_t>();
    const char sign = input.ConsumeIntegral<char>();
    const std::string left = sign + common::printAmount(Money::fromUnits(x));
    const std::string right = sign + common::printAmount(Money::fromUnits(y));
    checkSubtraction(left, right);
    std::int64_t difference = 0;
    const bool fits = !__builtin_sub_overflow(x, y, &difference);
    require(account::subtractAmounts(left, right) ==
                (fits ? common::printAmount(Money::fromUnits(difference)) : std::string("0")),
            "difference of printed amounts");
    return 0;
}
