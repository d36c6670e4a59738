// RC4: a key schedule that shuffles a permutation of the 256 byte values
// under the key, and a keystream drawn from that permutation while it goes
// on being shuffled.  There is no standard of its own; RFC 6229 gives the
// keystreams it is checked against.
//
// RC4 is a cipher of key-dependent table lookups by its nature: both the
// schedule and the keystream index the permutation by values that come
// from the key.  Nothing else here depends on the key.
#include "decode/rc4.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tessary {

void rc4(std::span<const std::uint8_t> key, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) noexcept {
    const std::size_t n = std::min(in.size(), out.size());
    if (key.empty()) {
        if (in.data() != out.data()) std::copy_n(in.data(), n, out.data());
        return;
    }
    // The key schedule: j walks the permutation, stirred by the key bytes
    // taken in turn (the key repeats when it is shorter than 256 bytes).
    std::array<std::uint8_t, 256> s;
    for (std::size_t i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
        std::swap(s[i], s[j]);
    }
    // The keystream: one byte per step, the permutation shuffled as it goes.
    std::uint8_t i = 0;
    j = 0;
    for (std::size_t pos = 0; pos < n; ++pos) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        out[pos] = static_cast<std::uint8_t>(in[pos] ^ s[static_cast<std::uint8_t>(s[i] + s[j])]);
    }
}

}  // namespace tessary
