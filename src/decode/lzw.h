// The LZW decoder's entry points (LZWDecode streams): into an area the
// caller gives, or into a block that grows up to a limit, with /EarlyChange
// the one parameter it takes.  lzw.cpp describes the code format.
#pragma once

#include <cstdint>

#include "foundation/mem.h"

namespace tessary {

// The result of a decode whose output did not fit the area.
inline constexpr std::int32_t lzw_area_full = -2;

// Decodes LZWDecode data (9-12 bit codes, MSB first, clear 256, end 257,
// early change) into out[0..out_cap).  0 on success, storing the byte count
// in *out_len when out_len is not null; lzw_area_full when the output does
// not fit, -1 when memory runs out (*out_len untouched on failure).
std::int32_t lzw_decompress(const std::uint8_t* in, std::uint64_t in_len, std::uint8_t* out,
                            std::uint64_t out_cap, std::uint64_t* out_len);

// The same decoding into a block that grows as output arrives, up to
// `limit` bytes: the result of lzw_decompress into an area of `limit`
// bytes.  On success out holds the block; on failure it is empty.
// early_change 0 is /EarlyChange 0: a code width grows one code later.
std::int32_t lzw_decompress_growing(const std::uint8_t* in, std::uint64_t in_len, std::uint64_t limit,
                                    bytes_ptr& out, std::uint64_t* out_len, int early_change = 1);

}  // namespace tessary
