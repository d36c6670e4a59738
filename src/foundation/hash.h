// The 64-bit FNV-1a digest the library keys its caches and fingerprints
// with: cheap, byte by byte, and the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessary {

inline constexpr std::uint64_t fnv_basis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t fnv_prime = 0x100000001b3ULL;

// Feeds n bytes at p to the digest h.
inline void fnv1a_feed(std::uint64_t& h, const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t k = 0; k < n; ++k) {
        h ^= b[k];
        h *= fnv_prime;
    }
}
inline void fnv1a_feed(std::uint64_t& h, std::string_view bytes) { fnv1a_feed(h, bytes.data(), bytes.size()); }

// The digest of the bytes from the offset basis.
[[nodiscard]] inline std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t h = fnv_basis;
    fnv1a_feed(h, bytes);
    return h;
}

}  // namespace tessary
