// frame_check on any bytes, and the text of its result.
#include "link/frame.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int result = frame_check(data, size);
    char text[128];
    frame_result_text(result, text, sizeof text);
    return 0;
}
