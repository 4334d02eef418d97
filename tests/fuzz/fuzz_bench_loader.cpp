// The bench loader on any text: a bench, or a sim::BenchError. Any other
// exception escapes and counts as a crash.
#include "sim/bench.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        sim::parse_bench(text, "fuzz.json");
    } catch (const sim::BenchError&) {
    }
    return 0;
}
