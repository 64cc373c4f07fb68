// Amount conversion and printing: never crashes, and the two agree with each other: every
// printed amount reads back as the same value, and every accepted text prints as the value it
// denotes (printing it and reading that back gives the same amount again).
#include "common/money.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto amount = common::parseAmount(text)) {
        const std::string printed = common::printAmount(*amount);
        const auto back = common::parseAmount(printed);
        if (!back || *back != *amount)
            std::abort();
        const std::string zeros = common::appendZeros(printed);
        if (zeros.size() < printed.size() + 1)
            std::abort();
    }

    // Any 64-bit count of ten-thousandths, taken from the input's first bytes.
    if (size >= sizeof(std::int64_t)) {
        std::int64_t units;
        std::memcpy(&units, data, sizeof units);
        const auto amount = common::Money::fromUnits(units);
        const auto back = common::parseAmount(common::printAmount(amount));
        if (!back || *back != amount)
            std::abort();
    }
    return 0;
}
