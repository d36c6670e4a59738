#pragma once

#include <cstdint>

namespace tessary {

// Decodes LZWDecode data (9-12 bit codes, MSB first, clear 256, end 257,
// early change) into out[0..out_cap).  0 on success, storing the byte count
// in *out_len when out_len is not null; -1 when the output does not fit or
// memory runs out (*out_len untouched).
std::int32_t lzw_decompress(const std::uint8_t* in, std::uint64_t in_len, std::uint8_t* out,
                            std::uint64_t out_cap, std::uint64_t* out_len);

}  // namespace tessary
