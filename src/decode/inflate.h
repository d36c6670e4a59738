// The DEFLATE decoder's entry points (FlateDecode streams, object
// streams): into an area the caller gives, into a block that grows up to a
// limit, and the bit-at-a-time reference the fast decoder is checked
// against.  inflate.cpp says how the decoder works.
#pragma once

#include <cstdint>

#include "foundation/mem.h"

namespace tessary {

// The result of a decode whose output did not fit the area: the caller may
// try again with a larger one, which no other failure would help.
inline constexpr std::int32_t inflate_area_full = -2;

// Decodes zlib-wrapped DEFLATE data (RFC 1950 header, RFC 1951 blocks)
// into out[0..out_cap).  0 on success with *out_len bytes written;
// inflate_area_full when the area is too small; -1 when the input runs
// out, out_cap exceeds 1 GiB or the header is refused (after a failure
// *out_len is 0).  A format error inside the data ends decoding early with
// success and the bytes decoded before it.
std::int32_t inflate_decompress(const std::uint8_t* in, std::uint64_t in_len, std::uint8_t* out,
                                std::uint64_t out_cap, std::uint64_t* out_len);

// The same decoding into a block that grows as output arrives, up to
// `limit` bytes: the result of inflate_decompress into an area of `limit`
// bytes, without holding more than the output has needed (at most twice
// it).  On success out holds the block (*out_len bytes used); on failure
// out is empty, and -1 also stands for memory running out.
std::int32_t inflate_decompress_growing(const std::uint8_t* in, std::uint64_t in_len, std::uint64_t limit,
                                        bytes_ptr& out, std::uint64_t* out_len);

// The same decoder reading one bit at a time: the plain form that
// inflate_decompress is checked against.  Same arguments, same results,
// same bytes on every input.
std::int32_t inflate_decompress_reference(const std::uint8_t* in, std::uint64_t in_len, std::uint8_t* out,
                                          std::uint64_t out_cap, std::uint64_t* out_len);

}  // namespace tessary
