// SHA-256, SHA-384 and SHA-512, the digests of the standard security
// handler's revision 6 (its password hash mixes all three).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tessary {

// The digest of data under each of the three functions.
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) noexcept;
std::array<std::uint8_t, 48> sha384(std::span<const std::uint8_t> data) noexcept;
std::array<std::uint8_t, 64> sha512(std::span<const std::uint8_t> data) noexcept;

}  // namespace tessary
