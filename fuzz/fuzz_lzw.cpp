// The LZW decoder; the first input byte picks the output-area size.  The
// growing block bounded by that size must give what the fixed area gives,
// and the late change (/EarlyChange 0) is decoded too.
#include <cstring>
#include <vector>

#include "decode/lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t cap = static_cast<std::size_t>(data[0]) * 64;
    std::vector<std::uint8_t> out(cap);
    std::uint64_t out_len = 0;
    int r = tessary::lzw_decompress(data + 1, size - 1, out.data(), cap, &out_len);
    if (r == 0 && out_len > cap) __builtin_trap();
    tessary::bytes_ptr block;
    std::uint64_t grown_len = 0;
    const int g = tessary::lzw_decompress_growing(data + 1, size - 1, cap, block, &grown_len);
    if (g != r || (r == 0 && (grown_len != out_len || (out_len && std::memcmp(block.get(), out.data(), out_len) != 0))))
        __builtin_trap();
    const int late = tessary::lzw_decompress_growing(data + 1, size - 1, cap, block, &grown_len, 0);
    if (late == 0 && grown_len > cap) __builtin_trap();
    return 0;
}
