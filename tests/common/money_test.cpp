/*
 * Pins down the behaviour of a fixed-point money type that counts in ten-thousandths of a dollar,
 * and of the functions that turn text into it and back. Most tests walk a table of inputs and
 * expected results, where an empty optional means that the parser must refuse the text. The
 * parsing tables come first, then the printing tables, and a round trip over fixed and random
 * amounts ties the two directions together. The last tests check that the process locale has no
 * influence and that sums are exact and throw on overflow. Only the locale test changes
 * process-wide state, and a guard object puts that back.
 */
#include "common/money.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <locale>
#include <optional>
#include <stdexcept>
#include <random>
#include <string>

using namespace std::string_literals;
using common::Money;

namespace {

// The range of the count itself: in dollars it runs from -922337203685477.5808 to
// 922337203685477.5807, so the negative side reaches one unit further.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The expected value in ten-thousandths, or nothing for a refused text.
struct ParseCase {
    // Must be a std::string and not a C string, because some cases hold a NUL character. Cut at
    // the NUL, "5\0" would become the valid "5" and the case would test nothing.
    std::string text;
    std::optional<std::int64_t> units;
};

// Shows the raw unit count instead of using printAmount, so a failure message from a parsing test
// does not depend on the printing code.
std::string describe(const std::optional<Money>& value)
{
    return value ? std::to_string(value->units()) + " units" : "refused";
}

TEST(ParseAmount, AcceptsExactlyTheDesignedFormsAndRoundsToFourDecimals)
{
    // Rounding looks at the whole value after the exponent is applied. "123.45678e-2" is 12345.678
    // units and gives 12346. "0.00015" is 1.5 units and goes to the even 2, and "0.00025" is 2.5
    // units and also goes to 2. A single nonzero digit far behind the half still tips it upwards.
    // At the upper end "922337203685477.58075" is a half whose even neighbour ends in 5808, one
    // unit too many, so it is refused, while the matching half at the lower end rounds to 5808 and
    // fits.
    const ParseCase cases[] = {
        // Plain forms.
        {"12", 120000},
        {"0", 0},
        {"-0", 0},
        {"+0.0", 0},
        {" +12.50 ", 125000},
        {"   7   ", 70000},
        {"-0.5", -5000},
        {".5", 5000},
        {"+.5", 5000},
        {"5.", 50000},
        {"-5.", -50000},
        {"2.20", 22000},
        {"1000", 10000000},
        {"00000000000000000000000012", 120000},
        {"12.000000000000000000000000", 120000},
        {"0.0001", 1},
        {"-0.0001", -1},
        // Exponents.
        {"1e3", 10000000},
        {"1E-2", 100},
        {"2.5e+1", 250000},
        {"1.5E1", 150000},
        {"5e0", 50000},
        {"5e-0", 50000},
        {".5e1", 50000},
        {"5.e1", 500000},
        {"123.45678e-2", 12346},
        {"100000000000000000000000000000e-30", 1000},
        {"0.00000000000000000000000000001e30", 100000},
        {"1e000000000000000000000000000003", 10000000},
        // Rounding to four decimals: above half up, below half down, exactly half to even.
        {"0.00005", 0},
        {"0.00015", 2},
        {"0.00025", 2},
        {"0.00035", 4},
        {"0.000151", 2},
        {"0.000149", 1},
        {"0.000049999", 0},
        {"0.0000500000000000000000001", 1},
        {"0.00004999999999999999999999", 0},
        {"-0.00005", 0},
        {"-0.00015", -2},
        {"-0.00025", -2},
        {"-0.000151", -2},
        {"0.99995", 10000},
        {"9.99995", 100000},
        {"5e-5", 0},
        {"15e-5", 2},
        {"1e-4", 1},
        {"1e-5", 0},
        {"6e-5", 1},
        {"1e-9999999999999999999999", 0},
        {"0e99999999999999999999", 0},
        {"0.000e999999", 0},
        // The ends of the range.
        {"922337203685477.5807", kMax},
        {"+922337203685477.5807", kMax},
        {"-922337203685477.5808", kMin},
        {"922337203685477.58074", kMax},
        {"922337203685477.580749999", kMax},
        {"922337203685477.58070001", kMax},
        {"-922337203685477.58084", kMin},
        {"-922337203685477.58085", kMin}, // half, and ...5808 is even
        {"9223372036854775807e-4", kMax},
        {"0.9223372036854775807e15", kMax},
        {"-9.223372036854775808e14", kMin},
        {"922337203685477.5806", kMax - 1},
        // Refused: nothing but the designed characters, no empty number.
        {"", std::nullopt},
        {" ", std::nullopt},
        {".", std::nullopt},
        {" . ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+.", std::nullopt},
        {"abc", std::nullopt},
        {"$10", std::nullopt},
        {"10$", std::nullopt},
        {"1 000", std::nullopt},
        {"1,000", std::nullopt},
        {"2,20", std::nullopt},
        {"\t5", std::nullopt},
        {"5\t", std::nullopt},
        {"\n5", std::nullopt},
        {"5\r\n", std::nullopt},
        {"5\0"s, std::nullopt},
        {"\0"s
         "5",
         std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1e-", std::nullopt},
        {"1e 3", std::nullopt},
        {"1 e3", std::nullopt},
        {"1e3.5", std::nullopt},
        {"1e3e3", std::nullopt},
        {"e5", std::nullopt},
        {".e5", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"- 5", std::nullopt},
        {"5-", std::nullopt},
        {"5+", std::nullopt},
        {"1.2.3", std::nullopt},
        {"..5", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"\xA0"
         "5",
         std::nullopt},
        // Refused: out of range, also when only the rounding leaves the range.
        {"922337203685477.5808", std::nullopt},
        {"-922337203685477.5809", std::nullopt},
        {"922337203685477.58075", std::nullopt},
        {"-922337203685477.58086", std::nullopt},
        {"-922337203685477.580850001", std::nullopt},
        {"1e15", std::nullopt},
        {"-1e15", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1e19", std::nullopt},
        {"1e99999", std::nullopt},
        {"1e999999999999999999999999", std::nullopt},
        {"0.0001e99999999999999999", std::nullopt},
        {"-1e999999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = common::parseAmount(c.text);
        // Both sides are optionals, so a refusal equals only a refusal: a refused text never
        // passes for an amount of zero, nor the other way round.
        const auto expected =
            c.units ? std::optional<Money>(Money::fromUnits(*c.units)) : std::optional<Money>();
        EXPECT_EQ(parsed, expected) << "parseAmount(\"" << c.text << "\") gave " << describe(parsed)
                                    << ", expected " << describe(expected);
    }
}

// An exponent may be as long as the digits it shifts: only the whole text tells whether the
// value is huge, tiny or ordinary.
TEST(ParseAmount, LongDigitRunsWithLongExponentsBalanceOut)
{
    // A million digits is far beyond any integer or floating-point type, so a parser cannot pass
    // by first collecting the digits into a number.
    const std::string zeros(1'000'000, '0');
    struct Long {
        std::string text;
        std::optional<std::int64_t> units;
        const char* what;
    };
    // In the rounding case 999999 zeros stand between the point and "15", which puts the 1 at
    // decimal place 1000000. Shifting by 999996 moves it to place 4 and the 5 to place 5, so the
    // value is 0.00015, or 1.5 units, and rounds to 2.
    const Long cases[] = {
        {"1" + zeros + "e-1000000", 10000, "a million zeros shifted back"},
        {"0." + zeros.substr(1) + "1e1000000", 10000, "a millionth of a millionth shifted up"},
        {"0." + zeros.substr(1) + "15e999996", 2, "rounding after a long shift"},
        {"1" + zeros + "e-999999", 100000, "ten"},
        {"1" + zeros, std::nullopt, "a million digits"},
        {"0." + zeros + "1", 0, "a million zeros after the point"},
    };
    for (const auto& c : cases) {
        const auto parsed = common::parseAmount(c.text);
        const auto expected =
            c.units ? std::optional<Money>(Money::fromUnits(*c.units)) : std::optional<Money>();
        // The message carries the label and not the text, which can be over a million characters
        // long.
        EXPECT_EQ(parsed, expected) << c.what << ": gave " << describe(parsed);
    }
}

// Exactly what parseAmount accepts and keeps; whatever rounding would change has no value.
TEST(ParseExactAmount, TakesAnAmountAsWrittenOrNotAtAll)
{
    const std::string zeros(1'000'000, '0');
    // What counts is whether value is lost, not how many decimals are written. "1.23456e1" is
    // 12.3456 and fits in four decimals, and the extra zeros of "12.3400000" change nothing, but
    // "1.23456" would lose its last digit and is refused.
    const ParseCase cases[] = {
        {"25", 250000},
        {" 25 ", 250000},
        {"0", 0},
        {"-5", -50000},
        {"0.0001", 1},
        {"-0.0001", -1},
        {"12.3400000", 123400},
        {"1.5e1", 150000},
        {"1234.5678", 12345678},
        {"1.23456e1", 123456},
        {"100000000000000000000000000000e-30", 1000},
        {"922337203685477.5807", kMax},
        {"-922337203685477.5808", kMin},
        {"0." + zeros + "1", std::nullopt},
        {"1" + zeros + "e-1000000", 10000},
        {"0.00001", std::nullopt},
        {"0.00005", std::nullopt},
        {"1.23456", std::nullopt},
        {"-0.00015", std::nullopt},
        {"123.45678e-2", std::nullopt},
        {"1e-5", std::nullopt},
        {"1e15", std::nullopt},
        {"abc", std::nullopt},
        {"$10", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = common::parseExactAmount(c.text);
        const auto expected =
            c.units ? std::optional<Money>(Money::fromUnits(*c.units)) : std::optional<Money>();
        // Cutting the text to 40 characters keeps the message readable for the million-digit
        // cases; an empty text is fine too, since a substring may start at the very end.
        EXPECT_EQ(parsed, expected) << "parseExactAmount(\"" << c.text.substr(0, 40)
                                    << "\") gave " << describe(parsed);
        // Whatever it takes, parseAmount reads the same.
        if (parsed) {
            // The check runs one way only. The reverse does not hold: parseAmount rounds "0.00001"
            // to zero, while the exact form refuses it.
            EXPECT_EQ(common::parseAmount(c.text), parsed) << c.text.substr(0, 40);
        }
    }
}

TEST(PrintDollars, PutsTheSignBeforeTheShortestForm)
{
    // The minus sign belongs to the number and follows the dollar sign, as in "$-3.5", and a
    // default-constructed amount prints as zero.
    EXPECT_EQ(common::printDollars(Money::fromDollars(11)), "$11");
    EXPECT_EQ(common::printDollars(Money::fromUnits(978000)), "$97.8");
    EXPECT_EQ(common::printDollars(Money{}), "$0");
    EXPECT_EQ(common::printDollars(Money::fromUnits(-35000)), "$-3.5");
}

struct PrintCase {
    std::int64_t units;
    std::string text;
};

TEST(PrintDollarsWithCents, ShowsTwoDecimalsAndKeepsFinerDigits)
{
    // Two decimals are a minimum and not a rounding: 22000 units print as 2.20, but 125 units keep
    // all four decimals as 0.0125.
    const PrintCase cases[] = {
        {22000, "$2.20"},      {40000, "$4.00"},   {0, "$0.00"},
        {10000000, "$1000.00"}, {978000, "$97.80"}, {72500, "$7.25"},
        {125, "$0.0125"},      {5, "$0.0005"},     {-35000, "$-3.50"},
    };
    for (const auto& c : cases) {
        const std::string shown = common::printDollarsWithCents(Money::fromUnits(c.units));
        EXPECT_EQ(shown, c.text) << c.units << " units";
        // The shown text reads back as the same amount.
        EXPECT_EQ(common::parseAmount(shown.substr(1)), Money::fromUnits(c.units)) << shown;
    }
}

TEST(PrintAmount, WritesTheShortestForm)
{
    // The zeros between the point and the first nonzero digit must be kept, so 10 units give 0.001
    // and not 0.1, while trailing ones are dropped. The smallest value needs its own case because
    // its magnitude does not fit in a signed 64-bit integer: negating it before printing would
    // overflow.
    const PrintCase cases[] = {
        {0, "0"},
        {22000, "2.2"},
        {55000, "5.5"},
        {110000, "11"},
        {10000000, "1000"},
        {125000, "12.5"},
        {12345, "1.2345"},
        {100005, "10.0005"},
        {5000, "0.5"},
        {1, "0.0001"},
        {10, "0.001"},
        {1000, "0.1"},
        {-1, "-0.0001"},
        {-35000, "-3.5"},
        {-10000, "-1"},
        {-5000, "-0.5"},
        {kMax, "922337203685477.5807"},
        {kMin, "-922337203685477.5808"},
        {kMin + 1, "-922337203685477.5807"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::printAmount(Money::fromUnits(c.units)), c.text)
            << "printAmount(" << c.units << " units)";
    }
}

TEST(AppendZeros, AddsTwoDecimalsOrOneZero)
{
    // The expected results follow from the text alone: without a point ".00" is added, with one or
    // more points a single "0". That is why "7.25" becomes "7.250", and why texts that are no
    // amount at all are padded and not refused.
    const std::pair<std::string, std::string> cases[] = {
        {"12.5", "12.50"},
        {"12", "12.00"},
        {"7.25", "7.250"},
        {"0", "0.00"},
        {"-3", "-3.00"},
        {"-3.5", "-3.50"},
        {"", ".00"},
        {"12.", "12.0"},
        {"abc", "abc.00"},
        {"1e3", "1e3.00"},
        // The records window pads amounts with their currency sign, and whatever the log holds.
        {"7.8", "7.80"},
        {"10", "10.00"},
        {"$2.2", "$2.20"},
        {"$11", "$11.00"},
        {"2.25", "2.250"},
        {".", ".0"},
        {"$-3.5", "$-3.50"},
        {"1.2.3", "1.2.30"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(common::appendZeros(text), shown) << "appendZeros(\"" << text << "\")";
}

TEST(PrintAmount, RoundTripsThroughParseAmount)
{
    std::vector<std::int64_t> sample = {0,        1,        -1,       9,        10,   9999,
                                        10000,    10001,    -9999,    -10000,   kMax, kMin,
                                        kMax - 1, kMin + 1, 12345678, -87654321};
    // The fixed seed yields the same samples on every run, so a failure can be repeated.
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 20000; ++i) {
        // Spread over every magnitude, not only near the ends of the range.
        const auto bits = static_cast<std::int64_t>(random());
        // The shift of 0 to 63 bits sets the magnitude: by 0 the full width stays, by 40 only 24
        // bits remain, and by 63 just 0 or -1. The remainder keeps the shift below the width of
        // the type, as a shift by 64 would be undefined.
        sample.push_back(bits >> (random() % 64));
    }
    for (const std::int64_t units : sample) {
        const Money value = Money::fromUnits(units);
        const std::string text = common::printAmount(value);
        const auto back = common::parseAmount(text);
        // This has to stop the test before the next line reads the optional. It also rules out an
        // empty text, which parseAmount refuses, so the later calls to back() and front() have a
        // character to read.
        ASSERT_TRUE(back.has_value()) << units << " printed as \"" << text << "\" is refused";
        ASSERT_EQ(back->units(), units) << "printed as \"" << text << "\"";
        // Shortest: no trailing zero or point, no leading zero but the one before a point.
        if (text.find('.') != std::string::npos) {
            // Checked only when there is a point, since a whole amount such as "10" rightly ends
            // in a zero.
            ASSERT_NE(text.back(), '0') << text;
            ASSERT_NE(text.back(), '.') << text;
        }
        const std::string_view digits = std::string_view(text).substr(text.front() == '-' ? 1 : 0);
        // "0" passes by its length and "0.5" by the point after the zero, while "05" would fail.
        ASSERT_FALSE(digits.size() > 1 && digits[0] == '0' && digits[1] != '.') << text;
        // Needs its own check: "-0" parses to zero, so the round trip would accept it, and without
        // the minus it is a plain "0" to the check above.
        ASSERT_FALSE(text == "-0") << text;
    }
}

// Restores the process locale however the test ends.
class LocaleGuard final {
public:
    // Passing a null pointer only asks for the current locale. The answer is copied into a string
    // because a later setlocale call may overwrite the buffer it points to.
    LocaleGuard() : m_c(std::setlocale(LC_ALL, nullptr)), m_cpp(std::locale()) {}
    ~LocaleGuard()
    {
        // C functions and C++ streams take their locale from different places, and setlocale does
        // not touch the C++ one, so both are restored.
        std::setlocale(LC_ALL, m_c.c_str());
        std::locale::global(m_cpp);
    }
    // A copy would restore the locale a second time, at whatever moment it happened to be
    // destroyed.
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

private:
    std::string m_c;
    std::locale m_cpp;
};

TEST(ParseAmount, IgnoresTheProcessLocale)
{
    // Must be created before the first setlocale call below, or it would save the changed locale.
    // The skip and the failed assertion both leave by returning, so its destructor runs on those
    // paths too.
    LocaleGuard guard;
    const char* chosen = nullptr;
    // The same locale goes by different names on different systems. For an unknown name setlocale
    // returns null and changes nothing, so the loop can simply try the next.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name)) {
            chosen = name;
            break;
        }
    }
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma is installed (tried de_DE and fr_FR; "
                        "create one with: localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    // Without a decimal comma in force the checks below would pass without proving anything, so
    // the test stops here.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << chosen;
    // Streams created from here on pick up this locale as well, including its digit grouping.
    std::locale::global(std::locale(chosen));

    // A locale-dependent reader such as strtod would expect a comma here and stop at the point,
    // giving 2 instead of 2.20.
    EXPECT_EQ(common::parseAmount("2.20"), Money::fromUnits(22000)) << chosen;
    EXPECT_EQ(common::parseAmount("5.50"), Money::fromUnits(55000)) << chosen;
    EXPECT_EQ(common::parseAmount("1.5e1"), Money::fromUnits(150000)) << chosen;
    EXPECT_EQ(common::parseAmount("2,20"), std::nullopt) << chosen;
    EXPECT_EQ(common::printAmount(Money::fromUnits(22000)), "2.2") << chosen;
    // Four digits are enough to reveal a thousands separator, which a stream using the German
    // locale could insert as "1.000".
    EXPECT_EQ(common::printAmount(Money::fromUnits(10000000)), "1000") << chosen;
}

TEST(Money, SumsAndComparisonsAreExact)
{
    // Ten dimes are a dollar, which binary floating point does not give.
    Money sum;
    // Each step adds exactly 1000 units, so ten of them make 10000, which is one dollar.
    for (int i = 0; i < 10; ++i)
        sum = sum + *common::parseAmount("0.1");
    EXPECT_EQ(sum, Money::fromDollars(1));
    // The two amounts are 54999 and 55000 units, the closest that two different amounts can be.
    EXPECT_LT(*common::parseAmount("5.4999"), *common::parseAmount("5.5"));
    EXPECT_EQ(*common::parseAmount("5.50") - *common::parseAmount("2.20"),
              *common::parseAmount("3.3"));
}

} // namespace

TEST(MoneyArithmetic, SumsAreExactAndOverflowThrows)
{
    using common::Money;
    EXPECT_EQ((Money::fromUnits(22000) + Money::fromUnits(-5500)).units(), 16500);
    EXPECT_EQ((Money::fromUnits(5500) - Money::fromUnits(55000)).units(), -49500);
    const auto max = Money::fromUnits(std::numeric_limits<std::int64_t>::max());
    const auto min = Money::fromUnits(std::numeric_limits<std::int64_t>::min());
    // One unit past either end is the smallest possible overflow. Signed overflow is undefined in
    // C++, so it has to be detected and reported as an exception instead of wrapping around.
    EXPECT_THROW(max + Money::fromUnits(1), std::overflow_error);
    EXPECT_THROW(min - Money::fromUnits(1), std::overflow_error);
    // Operands at the very limit are fine as long as the result fits; only the result decides
    // whether an exception is thrown.
    EXPECT_EQ((max - max).units(), 0);
}
