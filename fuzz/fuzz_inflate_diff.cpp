// The table-driven DEFLATE decoder against the bit-serial one on the same
// input, and the growing block against the fixed area: the first byte picks
// the output-area size, the rest is the stream.  Any difference in result,
// out_len or the bytes of the area is a crash.
#include <cstring>
#include <vector>

#include "decode/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Sizes from 0 up, in steps that land on and beside small results.
    const std::size_t cap = data[0] < 128 ? data[0] : static_cast<std::size_t>(data[0] - 127) * 509;
    std::vector<std::uint8_t> ref(cap, 0x5a), fast(cap, 0x5a);
    std::uint64_t ref_len = 7, fast_len = 9;
    const int r = tessary::inflate_decompress_reference(data + 1, size - 1, ref.data(), cap, &ref_len);
    const int f = tessary::inflate_decompress(data + 1, size - 1, fast.data(), cap, &fast_len);
    if (r != f || ref_len != fast_len) __builtin_trap();
    if (cap != 0 && std::memcmp(ref.data(), fast.data(), cap) != 0) __builtin_trap();
    tessary::bytes_ptr block;
    std::uint64_t grown_len = 11;
    const int g = tessary::inflate_decompress_growing(data + 1, size - 1, cap, block, &grown_len);
    if (g != r || grown_len != ref_len || (g == 0) != (block != nullptr)) __builtin_trap();
    if (g == 0 && grown_len != 0 && std::memcmp(block.get(), ref.data(), grown_len) != 0) __builtin_trap();
    return 0;
}
