// The work area a password hash computes in, and the large blocks a crowded list grows in: every
// byte usable, of any size asked for, and on Linux advised into huge pages, the work area out of
// core dumps as well (the kernel's own view of the mapping, /proc/self/smaps, says whether the
// advice was taken).

#include "common/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

#if defined(__linux__)
// The VmFlags line of the mapping that holds `address`.
std::string mappingFlags(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' &&
            line.find(':') > line.find(' ')) {
            inside = from <= at && at < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}
#endif

struct Kind {
    const char* name;
    void* (*allocate)(std::size_t);
    void (*free)(void*, std::size_t);
    bool outOfDumps;
};
const Kind kKinds[] = {
    {"work area", common::platform::allocateWorkArea, common::platform::freeWorkArea, true},
    {"large block", common::platform::allocateLargeBlock, common::platform::freeLargeBlock, false},
};

TEST(WorkArea, EveryByteOfAnySizeIsUsable)
{
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    for (const Kind& kind : kKinds)
        for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, kHuge - 1, kHuge,
                                        kHuge + 1, std::size_t{64} << 20}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(bytes) + " bytes");
            auto* area = static_cast<unsigned char*>(kind.allocate(bytes));
            ASSERT_NE(area, nullptr);
            std::memset(area, 0xA5, bytes);
            EXPECT_EQ(area[0], 0xA5);
            EXPECT_EQ(area[bytes - 1], 0xA5);
#if defined(__linux__)
            // Aligned to a huge page, so that all of it can be in them.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(area) % kHuge, 0u);
            const std::string flags = mappingFlags(area);
            EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
            EXPECT_EQ(flags.find(" dd") != std::string::npos, kind.outOfDumps) << flags;
#endif
            kind.free(area, bytes);
        }
    for (const Kind& kind : kKinds)
        kind.free(nullptr, 100); // nothing to give back: no harm
}

TEST(WorkArea, RefusesSizesThatCannotBeMapped)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(kind.allocate(0), nullptr);
        EXPECT_EQ(kind.allocate(SIZE_MAX), nullptr);
        EXPECT_EQ(kind.allocate(SIZE_MAX - 4096), nullptr);
    }
}

} // namespace
