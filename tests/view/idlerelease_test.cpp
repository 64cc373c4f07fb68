#include "view/idlerelease.h"

#include "common/platform.h"

#include "testapplication.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)

using common::platform::residentBytes;

// The event loop until it would wait for more.
void runUntilIdle()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

#endif

// Many small blocks freed in the middle of the heap (a room's rows, a log's entries), held
// there by one allocated after them: only a release gives their pages back, and only once the
// program asked for one and its loop has run out of work.
TEST(IdleRelease, FreedMemoryGoesBackAtTheNextIdleMomentOnceAsked)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the heap is not glibc's own here";
#else
    testing_support::testApplication();
    view::releaseFreedMemoryWhenIdle();
    runUntilIdle();
    if (residentBytes() == 0)
        GTEST_SKIP() << "no /proc/self/statm here";

    const long before = residentBytes();
    std::vector<std::unique_ptr<char[]>> rows;
    rows.reserve(200000);
    for (int i = 0; i < 200000; ++i) {
        rows.push_back(std::make_unique<char[]>(120));
        rows.back()[0] = 1;
    }
    auto pin = std::make_unique<char[]>(120);
    pin[0] = 1;
    rows.clear();
    rows.shrink_to_fit();
    const long freed = residentBytes();
    // Some 26 MB of small blocks, all still resident.
    ASSERT_GT(freed - before, 16L << 20);

    runUntilIdle();
    EXPECT_GT(residentBytes() - before, (freed - before) * 3 / 4)
        << "nothing asked for a release, yet the memory went";

    common::platform::releaseFreedMemorySoon();
    runUntilIdle();
    const long released = residentBytes();
    EXPECT_LT(released - before, (freed - before) / 4)
        << "freed: +" << (freed - before) << " bytes, after the release: +" << (released - before);
    EXPECT_FALSE(common::platform::releaseFreedMemoryIfAsked()) << "asked once, released once";
#endif
}

} // namespace
