#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace common {

// An exact amount of dollars: a signed count of ten-thousandths. Sums and comparisons never
// go through binary floating point, so balances add up to the cent and beyond.
class Money final {
public:
    static constexpr std::int64_t kUnitsPerDollar = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t units) { return Money(units); }
    static constexpr Money fromDollars(std::int64_t dollars)
    {
        return Money(dollars * kUnitsPerDollar);
    }

    constexpr std::int64_t units() const { return m_units; }

    friend constexpr auto operator<=>(Money, Money) = default;
    // A result outside the 64-bit range throws std::overflow_error rather than wrapping.
    friend Money operator+(Money a, Money b);
    friend Money operator-(Money a, Money b);

private:
    constexpr explicit Money(std::int64_t units) : m_units(units) {}

    std::int64_t m_units = 0;
};

// Text to amount. Accepts exactly: optional spaces, an optional sign, digits with an optional
// decimal point and more digits (at least one digit in all), an optional exponent ("E" or "e",
// optional sign, digits), optional spaces. The point is always ".": amounts on the wire, in the
// room labels and in the client's own fields are written that way whatever the desktop's locale.
// The value is rounded to four decimals (ties to even, the usual rule for currency) and must fit
// the 64-bit range; otherwise there is no value.
std::optional<Money> parseAmount(std::string_view text);

// As parseAmount, but no value when the text carries a nonzero digit beyond the fourth decimal:
// an amount that someone asks to be paid or booked is taken as written or not at all.
std::optional<Money> parseExactAmount(std::string_view text);

// Amount to text in its shortest form: "2.2", "5.5", "11", "1000", "-3.5".
std::string printAmount(Money amount);

// "$" and the shortest form: "$11", "$97.8", "$-3.5".
std::string printDollars(Money amount);

// "$" and at least two decimals, the way a player reads money: "$2.20", "$4.00", "$1000.00";
// a finer amount keeps its further digits ("$0.0125"), nothing is rounded away.
std::string printDollarsWithCents(Money amount);

// Display rule for amount texts: no point gets ".00", a point gets one "0" more
// ("12.5" -> "12.50", "12" -> "12.00", "7.25" -> "7.250").
std::string appendZeros(std::string_view amountText);

std::ostream& operator<<(std::ostream& out, Money amount);

} // namespace common
