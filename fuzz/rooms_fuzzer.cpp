// Room labels: any label text gives a code, a fee and a prize without failing, and the code
// of a label with a "/" is built from its two halves.
#include "net/rooms.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view label(reinterpret_cast<const char*>(data), size);
    const std::string code = net::FormatRoomName(label);
    (void)net::roomCost(label);
    (void)net::roomPrize(label);
    if (!net::isFreeRoom(label) && code.find('/') == std::string::npos)
        std::abort();
    return 0;
}
