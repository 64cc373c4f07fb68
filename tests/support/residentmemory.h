#pragma once

#include <fstream>

#include <unistd.h>

namespace testing_support {

// Resident memory of the process, in bytes (0 where /proc cannot tell): what a test of memory
// given back to the system reads before and after.
inline long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

} // namespace testing_support
