// The DEFLATE decoder over every output-area size edge: the first input
// byte picks the area size.
#include <vector>

#include "decode/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t cap = static_cast<std::size_t>(data[0]) * 64;
    std::vector<std::uint8_t> out(cap);
    std::uint64_t out_len = 7;
    int r = tessary::inflate_decompress(data + 1, size - 1, out.data(), cap, &out_len);
    if (r != 0 && out_len != 0) __builtin_trap();
    if (r == 0 && out_len > cap) __builtin_trap();
    return 0;
}
