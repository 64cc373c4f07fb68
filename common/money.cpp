#include "money.h"

#include <limits>
#include <stdexcept>

namespace common {

namespace {

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Exact decimal reading: the digits (leading zeros dropped) and the power of ten they are
// scaled by, so "12.345e1" becomes 12345 x 10^-2.
struct Decimal {
    std::string_view integerDigits;
    std::string_view fractionDigits;
    bool negative = false;
    std::int64_t exponent = 0;
};

std::optional<Decimal> scan(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    Decimal d;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        d.negative = text[i] == '-';
        ++i;
    }
    std::size_t start = i;
    while (i < n && isDigit(text[i]))
        ++i;
    d.integerDigits = text.substr(start, i - start);
    if (i < n && text[i] == '.') {
        ++i;
        start = i;
        while (i < n && isDigit(text[i]))
            ++i;
        d.fractionDigits = text.substr(start, i - start);
    }
    if (d.integerDigits.empty() && d.fractionDigits.empty())
        return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            expNegative = text[i] == '-';
            ++i;
        }
        if (i >= n || !isDigit(text[i]))
            return std::nullopt;
        // Saturate: the digits shift the value by fewer places than the text is long, so an
        // exponent beyond that (plus the 19 digits of the range) leaves it zero or out of
        // range either way. A fixed cap would misread a long run of digits.
        const auto cap = static_cast<std::int64_t>(n) + 64;
        std::int64_t exp = 0;
        for (; i < n && isDigit(text[i]); ++i) {
            if (exp <= cap)
                exp = exp * 10 + (text[i] - '0');
        }
        d.exponent = expNegative ? -exp : exp;
    }
    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        return std::nullopt;
    return d;
}

enum class Rounding { ToFourDecimals, Refused };

std::optional<Money> parse(std::string_view text, Rounding rounding)
{
    const auto d = scan(text);
    if (!d)
        return std::nullopt;

    // All digits in one run; the value is digits x 10^(scale - 4) dollars, i.e. digits x
    // 10^scale units, with scale counting the fraction digits against the four kept ones.
    std::string digits;
    digits.reserve(d->integerDigits.size() + d->fractionDigits.size());
    digits.append(d->integerDigits);
    digits.append(d->fractionDigits);
    std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return Money::fromUnits(0);
    digits.erase(0, firstNonZero);

    const std::int64_t scale =
        d->exponent + 4 - static_cast<std::int64_t>(d->fractionDigits.size());

    // Magnitude in units, kept in 128 bits; the limit below is one past what a negative
    // amount may reach, so anything beyond it is out of range for either sign.
    __extension__ typedef unsigned __int128 Wide;
    const Wide limit = static_cast<Wide>(std::numeric_limits<std::int64_t>::max()) + 1;

    Wide magnitude = 0;
    std::size_t kept = digits.size();
    if (scale < 0) {
        const std::int64_t dropped = -scale;
        kept = dropped >= static_cast<std::int64_t>(digits.size())
                   ? 0
                   : digits.size() - static_cast<std::size_t>(dropped);
    }
    for (std::size_t i = 0; i < kept; ++i) {
        magnitude = magnitude * 10 + static_cast<unsigned>(digits[i] - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    if (scale > 0) {
        for (std::int64_t s = 0; s < scale; ++s) {
            magnitude *= 10;
            if (magnitude > limit)
                return std::nullopt;
        }
    } else if (scale < 0) {
        // Round the dropped digits: above half rounds up, exactly half goes to even.
        const std::int64_t dropped = -scale;
        std::string_view rest;
        if (dropped <= static_cast<std::int64_t>(digits.size())) {
            rest = std::string_view(digits).substr(kept);
        } else {
            rest = {}; // all digits lie further right than the first dropped place
        }
        // All nonzero digits lie past the fourth decimal when none is kept; otherwise any
        // nonzero dropped digit changes the value.
        const bool changes = kept == 0 || rest.find_first_not_of('0') != std::string_view::npos;
        if (changes && rounding == Rounding::Refused)
            return std::nullopt;
        bool roundUp = false;
        if (dropped <= static_cast<std::int64_t>(digits.size()) && !rest.empty()) {
            const char first = rest.front();
            const bool tail = rest.find_first_not_of('0', 1) != std::string_view::npos;
            if (first > '5' || (first == '5' && tail))
                roundUp = true;
            else if (first == '5' && !tail)
                roundUp = (magnitude % 2) == 1;
        }
        if (roundUp) {
            magnitude += 1;
            if (magnitude > limit)
                return std::nullopt;
        }
    }

    if (d->negative) {
        if (magnitude == limit)
            return Money::fromUnits(std::numeric_limits<std::int64_t>::min());
        return Money::fromUnits(-static_cast<std::int64_t>(magnitude));
    }
    if (magnitude == limit)
        return std::nullopt;
    return Money::fromUnits(static_cast<std::int64_t>(magnitude));
}

} // namespace

std::optional<Money> parseAmount(std::string_view text)
{
    return parse(text, Rounding::ToFourDecimals);
}

std::optional<Money> parseExactAmount(std::string_view text)
{
    return parse(text, Rounding::Refused);
}

Money operator+(Money a, Money b)
{
    std::int64_t sum;
    if (__builtin_add_overflow(a.m_units, b.m_units, &sum))
        throw std::overflow_error("Amount out of range");
    return Money(sum);
}

Money operator-(Money a, Money b)
{
    std::int64_t difference;
    if (__builtin_sub_overflow(a.m_units, b.m_units, &difference))
        throw std::overflow_error("Amount out of range");
    return Money(difference);
}

std::string printAmount(Money amount)
{
    const std::int64_t units = amount.units();
    const bool negative = units < 0;
    // Two's complement: the magnitude of the smallest value still fits unsigned.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(units) + 1 : static_cast<std::uint64_t>(units);
    const std::uint64_t whole = magnitude / Money::kUnitsPerDollar;
    std::uint64_t fraction = magnitude % Money::kUnitsPerDollar;

    std::string out;
    if (negative)
        out += '-';
    out += std::to_string(whole);
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 4 - digits.size(), '0');
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        out += '.';
        out += digits;
    }
    return out;
}

std::string printDollars(Money amount)
{
    // A char, not "$": GCC 12 at -O3 warns falsely (-Wrestrict) on a one-letter literal
    // put in front of a std::string.
    return '$' + printAmount(amount);
}

std::string printDollarsWithCents(Money amount)
{
    std::string out = printDollars(amount);
    const auto point = out.find('.');
    if (point == std::string::npos)
        out += ".00";
    else if (out.size() - point == 2)
        out += '0';
    return out;
}

std::string appendZeros(std::string_view amountText)
{
    std::string out(amountText);
    out += amountText.find('.') == std::string_view::npos ? ".00" : "0";
    return out;
}

std::ostream& operator<<(std::ostream& out, Money amount)
{
    return out << printAmount(amount);
}

} // namespace common
