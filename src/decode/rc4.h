// RC4, the stream cipher of the standard security handler's revisions 2
// to 4 and of its /V2 crypt filters.
#pragma once

#include <cstdint>
#include <span>

namespace tessary {

// Writes in[n] ^ keystream[n] to out[n] for the first min(in.size(),
// out.size()) bytes, the keystream being that of key (1 to 256 bytes are
// used; bytes past the 256th cannot change the key schedule).  Encrypting
// and decrypting are the same call.  in and out may be the same bytes (but
// must not overlap otherwise).  An empty key has no key schedule: the bytes
// are copied unchanged.
void rc4(std::span<const std::uint8_t> key, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) noexcept;

}  // namespace tessary
