// Framing: any bytes in any receive splits, each receive cut as a batch or taken message by
// message. The messages and the carried-over rest must be exactly what cutting the whole
// stream at each first "***" gives, however it was split.
#include "net/framing.h"
#include "net/messages.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte seeds the split points; the rest is the stream.
    unsigned seed = data[0];
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    net::Framer framer;
    std::vector<std::string> got;
    std::size_t at = 0;
    while (at < stream.size()) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t piece = 1 + (seed >> 16) % 64;
        const auto take = [&](std::string_view message) {
            got.emplace_back(message);
            if (const auto tag = net::findTag(message))
                (void)net::payloadOf(message, *tag);
            return true;
        };
        // As a batch, or taken one by one (the server's way): both in one stream.
        if ((seed >> 8) & 1) {
            if (!framer.feed(stream.substr(at, piece), take))
                std::abort();
        } else {
            const auto batch = framer.feed(stream.substr(at, piece));
            for (std::size_t i = 0; i < batch.size(); ++i)
                take(batch[i]);
        }
        at += piece;
    }

    std::vector<std::string> expected;
    std::size_t start = 0;
    for (auto pos = stream.find("***"); pos != std::string_view::npos;
         pos = stream.find("***", start)) {
        expected.emplace_back(stream.substr(start, pos - start));
        start = pos + 3;
    }
    if (got != expected || framer.pending() != stream.substr(start))
        std::abort();
    return 0;
}
