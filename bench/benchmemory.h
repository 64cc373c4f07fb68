#pragma once

// The memory figures the benchmarks report: what the process holds (resident pages) and what
// the allocator has handed out and not had back, whatever it does with the rest.

#include <malloc.h>

#include <fstream>

namespace bench_memory {

// Resident memory of the process, in bytes.
inline double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0;
}

// Bytes the allocator has handed out and not had back.
inline double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

} // namespace bench_memory
