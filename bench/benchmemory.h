#pragma once

// The memory figures the benchmarks report: what the process holds (resident pages) and what
// the allocator has handed out and not had back, whatever it does with the rest.

#include "common/platform.h"

#include <malloc.h>

namespace bench_memory {

// Resident memory of the process, in bytes.
inline double residentBytes()
{
    return static_cast<double>(common::platform::residentBytes());
}

// Bytes the allocator has handed out and not had back.
inline double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

} // namespace bench_memory
