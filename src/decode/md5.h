// MD5, the message digest the standard security handler builds its keys
// from (RFC 1321): the one-shot digest and the same digest fed in pieces.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tessary {

// A digest being computed: the four-word buffer, the bytes of the block not
// yet complete, and how many bytes have been fed so far.
struct md5_state {
    std::array<std::uint32_t, 4> buffer{};  // A, B, C, D
    std::array<std::uint8_t, 64> block{};   // the first length % 64 bytes are pending
    std::uint64_t length = 0;               // bytes fed, modulo 2^64
};

// The 16-byte MD5 digest of data.
std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> data) noexcept;

// Sets the state to that of an empty message.
void md5_init(md5_state& st) noexcept;

// Feeds data after everything fed before; any split of a message into
// pieces gives the digest of the whole.
void md5_update(md5_state& st, std::span<const std::uint8_t> data) noexcept;

// The digest of everything fed since md5_init; the state is then set as
// md5_init sets it, ready for another message.
std::array<std::uint8_t, 16> md5_final(md5_state& st) noexcept;

}  // namespace tessary
