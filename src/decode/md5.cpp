// MD5 as RFC 1321 describes it, written to be read beside its section 3:
// the message is padded and its length appended (steps 1 and 2), the
// buffer starts from four fixed words (step 3), every 16-word block goes
// through four rounds of sixteen operations (step 4), and the buffer,
// low-order byte first, is the digest (step 5).
//
// Nothing here branches on or indexes by the data: the rounds take their
// word order, shifts and constants from the step counter alone.
#include "decode/md5.h"

#include <algorithm>
#include <bit>

namespace tessary {
namespace {

// The auxiliary functions of the four rounds, each taking three words to one.
constexpr std::uint32_t f(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
constexpr std::uint32_t g(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
constexpr std::uint32_t h(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t i(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// The function of each round, by its number from 0.
constexpr std::uint32_t round_function(std::size_t round, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    switch (round) {
        case 0: return f(x, y, z);
        case 1: return g(x, y, z);
        case 2: return h(x, y, z);
        default: return i(x, y, z);
    }
}

// T[1..64]: the integer part of 4294967296 * abs(sin(i)), i in radians.
constexpr std::array<std::uint32_t, 64> t_table = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,  // round 1
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,  // round 2
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,  // round 3
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,  // round 4
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// The k of each operation [abcd k s i]: which word of the block it adds.
constexpr std::array<std::uint8_t, 64> k_table = {
    0, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  // round 1
    1, 6,  11, 0,  5,  10, 15, 4,  9,  14, 3,  8,  13, 2,  7,  12,  // round 2
    5, 8,  11, 14, 1,  4,  7,  10, 13, 0,  3,  6,  9,  12, 15, 2,   // round 3
    0, 7,  14, 5,  12, 3,  10, 1,  8,  15, 6,  13, 4,  11, 2,  9,   // round 4
};

// The s of each operation: the four left rotations of each round, in turn.
constexpr std::array<std::array<int, 4>, 4> s_table = {{
    {7, 12, 17, 22},
    {5, 9, 14, 20},
    {4, 11, 16, 23},
    {6, 10, 15, 21},
}};

// Step 3: the buffer of an empty message (the words 01 23 45 67, 89 ab cd
// ef, fe dc ba 98, 76 54 32 10, low-order byte first).
constexpr std::array<std::uint32_t, 4> initial_buffer = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Step 4 for one block of 64 bytes.
//
// Format notes:
// - Words are read low-order byte first, unlike the SHA family.
// - Every operation is a = b + ((a + fn(b,c,d) + X[k] + T[i]) <<< s), and
//   the next one works on the words in the order d, a, b, c.  Here the
//   words move round one place after each operation instead, so every
//   operation is written the same way; after 64 they are back in place.
void process_block(std::array<std::uint32_t, 4>& buffer, const std::uint8_t* p) {
    std::array<std::uint32_t, 16> x;
    for (std::size_t j = 0; j < 16; ++j)
        x[j] = static_cast<std::uint32_t>(p[4 * j]) | static_cast<std::uint32_t>(p[4 * j + 1]) << 8 |
               static_cast<std::uint32_t>(p[4 * j + 2]) << 16 | static_cast<std::uint32_t>(p[4 * j + 3]) << 24;
    std::uint32_t a = buffer[0], b = buffer[1], c = buffer[2], d = buffer[3];
    for (std::size_t step = 0; step < 64; ++step) {
        const std::size_t round = step / 16;
        const std::uint32_t sum = a + round_function(round, b, c, d) + x[k_table[step]] + t_table[step];
        const std::uint32_t rotated = b + std::rotl(sum, s_table[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
    buffer[0] += a;
    buffer[1] += b;
    buffer[2] += c;
    buffer[3] += d;
}

}  // namespace

void md5_init(md5_state& st) noexcept {
    st.buffer = initial_buffer;
    st.block = {};
    st.length = 0;
}

void md5_update(md5_state& st, std::span<const std::uint8_t> data) noexcept {
    const std::size_t pending = static_cast<std::size_t>(st.length % 64);
    st.length += data.size();
    std::size_t pos = 0;
    if (pending != 0) {
        pos = std::min(data.size(), 64 - pending);
        std::copy_n(data.data(), pos, st.block.data() + pending);
        if (pending + pos < 64) return;
        process_block(st.buffer, st.block.data());
    }
    for (; data.size() - pos >= 64; pos += 64) process_block(st.buffer, data.data() + pos);
    std::copy_n(data.data() + pos, data.size() - pos, st.block.data());
}

std::array<std::uint8_t, 16> md5_final(md5_state& st) noexcept {
    // Step 1: a single 1 bit, then 0 bits up to 448 modulo 512 bits; always
    // at least one byte, so 56 bytes pending take a whole further block.
    static constexpr std::array<std::uint8_t, 64> padding = {0x80};
    const std::uint64_t bits = st.length * 8;  // the length modulo 2^64, as the RFC takes it
    const std::size_t pending = static_cast<std::size_t>(st.length % 64);
    md5_update(st, std::span(padding).first(pending < 56 ? 56 - pending : 120 - pending));
    // Step 2: the length in bits, low-order byte first; it ends the block.
    std::array<std::uint8_t, 8> length;
    for (std::size_t j = 0; j < 8; ++j) length[j] = static_cast<std::uint8_t>(bits >> (8 * j));
    md5_update(st, length);
    // Step 5: A, B, C, D, each low-order byte first.
    std::array<std::uint8_t, 16> digest;
    for (std::size_t j = 0; j < 16; ++j) digest[j] = static_cast<std::uint8_t>(st.buffer[j / 4] >> (8 * (j % 4)));
    md5_init(st);
    return digest;
}

std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> data) noexcept {
    md5_state st;
    md5_init(st);
    md5_update(st, data);
    return md5_final(st);
}

}  // namespace tessary
