// The LZW decoder; the first input byte picks the output-area size.
#include <vector>

#include "decode/lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t cap = static_cast<std::size_t>(data[0]) * 64;
    std::vector<std::uint8_t> out(cap);
    std::uint64_t out_len = 0;
    int r = tessary::lzw_decompress(data + 1, size - 1, out.data(), cap, &out_len);
    if (r == 0 && out_len > cap) __builtin_trap();
    return 0;
}
