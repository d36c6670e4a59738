// SHA-256, SHA-384 and SHA-512 (FIPS 180-4), written to be read beside
// its sections 4 to 6: the functions and constants of each word size, the
// padding and parsing of the message into blocks, and the four steps of the
// hash computation for each block.  SHA-256 works on 32-bit words in
// 64-byte blocks, SHA-512 on 64-bit words in 128-byte blocks; SHA-384 is
// SHA-512 from other initial hash values, cut to its first six words.
//
// The computation neither branches on nor indexes by the message: the
// schedule and the constants are indexed by the step counter alone.
#include "decode/sha2.h"

#include <algorithm>
#include <bit>

namespace tessary {
namespace {

template <class Word>
constexpr Word ch(Word x, Word y, Word z) { return (x & y) ^ (~x & z); }

template <class Word>
constexpr Word maj(Word x, Word y, Word z) { return (x & y) ^ (x & z) ^ (y & z); }

// SHA-256's functions and constants: the first 32 bits of the fractional
// parts of the cube roots of the first 64 primes.
struct sha256_words {
    using word = std::uint32_t;
    static constexpr std::size_t rounds = 64;
    static constexpr word big_sigma0(word x) { return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22); }
    static constexpr word big_sigma1(word x) { return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25); }
    static constexpr word small_sigma0(word x) { return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3); }
    static constexpr word small_sigma1(word x) { return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10); }
    static constexpr std::array<word, 64> k = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
    };
};

// SHA-384's and SHA-512's: the first 64 bits of the fractional parts of the
// cube roots of the first 80 primes.
struct sha512_words {
    using word = std::uint64_t;
    static constexpr std::size_t rounds = 80;
    static constexpr word big_sigma0(word x) { return std::rotr(x, 28) ^ std::rotr(x, 34) ^ std::rotr(x, 39); }
    static constexpr word big_sigma1(word x) { return std::rotr(x, 14) ^ std::rotr(x, 18) ^ std::rotr(x, 41); }
    static constexpr word small_sigma0(word x) { return std::rotr(x, 1) ^ std::rotr(x, 8) ^ (x >> 7); }
    static constexpr word small_sigma1(word x) { return std::rotr(x, 19) ^ std::rotr(x, 61) ^ (x >> 6); }
    static constexpr std::array<word, 80> k = {
        0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
        0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
        0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
        0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
        0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
        0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
        0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
        0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
        0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
        0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
        0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
        0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
        0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
        0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
        0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
        0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
        0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
        0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
        0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
        0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
    };
};

// The initial hash values H(0): the first 32 or 64 bits of the fractional
// parts of the square roots of the first eight primes (SHA-256, SHA-512)
// and of the ninth to sixteenth primes (SHA-384).
constexpr std::array<std::uint32_t, 8> sha256_initial = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};
constexpr std::array<std::uint64_t, 8> sha384_initial = {
    0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
    0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4,
};
constexpr std::array<std::uint64_t, 8> sha512_initial = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179,
};

template <class Word>
Word load_big_endian(const std::uint8_t* p) {
    Word w = 0;
    for (std::size_t k = 0; k < sizeof(Word); ++k) w = static_cast<Word>(w << 8 | p[k]);
    return w;
}

// The hash computation for one block (of 16 words).
template <class F>
void compress(std::array<typename F::word, 8>& hash, const std::uint8_t* block) {
    using word = typename F::word;
    // 1. Prepare the message schedule.
    std::array<word, F::rounds> w;
    for (std::size_t t = 0; t < 16; ++t) w[t] = load_big_endian<word>(block + sizeof(word) * t);
    for (std::size_t t = 16; t < F::rounds; ++t)
        w[t] = F::small_sigma1(w[t - 2]) + w[t - 7] + F::small_sigma0(w[t - 15]) + w[t - 16];
    // 2. Initialize the eight working variables with the previous hash value.
    word a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4], f = hash[5], g = hash[6], h = hash[7];
    // 3. The rounds.
    for (std::size_t t = 0; t < F::rounds; ++t) {
        const word t1 = h + F::big_sigma1(e) + ch(e, f, g) + F::k[t] + w[t];
        const word t2 = F::big_sigma0(a) + maj(a, b, c);
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // 4. Compute the intermediate hash value.
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
    hash[5] += f;
    hash[6] += g;
    hash[7] += h;
}

// Pads and parses the message, runs every block through compress and
// returns the first N bytes of the final hash value, each word with its
// most significant byte first.
//
// Format notes: the padding is a 1 bit, then 0 bits, then the message
// length in bits as a number of two words (64 bits for SHA-256, 128 for
// SHA-512), ending a block; when the bit and the length do not fit after
// the last bytes of the message, they take a further block.
template <class F, std::size_t N>
std::array<std::uint8_t, N> digest(std::span<const std::uint8_t> message,
                                   const std::array<typename F::word, 8>& initial) {
    using word = typename F::word;
    constexpr std::size_t block = 16 * sizeof(word), length_bytes = 2 * sizeof(word);
    std::array<word, 8> hash = initial;
    const std::size_t whole = message.size() / block * block;
    for (std::size_t pos = 0; pos < whole; pos += block) compress<F>(hash, message.data() + pos);

    std::array<std::uint8_t, 2 * block> tail{};
    const std::size_t rest = message.size() - whole;
    std::copy_n(message.data() + whole, rest, tail.begin());
    tail[rest] = 0x80;
    const std::size_t end = rest + 1 + length_bytes <= block ? block : 2 * block;
    const std::uint64_t size = message.size();
    const std::uint64_t bits_low = size << 3, bits_high = size >> 61;
    for (std::size_t k = 0; k < 8; ++k) {
        tail[end - 1 - k] = static_cast<std::uint8_t>(bits_low >> (8 * k));
        if constexpr (length_bytes == 16) tail[end - 9 - k] = static_cast<std::uint8_t>(bits_high >> (8 * k));
    }
    for (std::size_t pos = 0; pos < end; pos += block) compress<F>(hash, tail.data() + pos);

    std::array<std::uint8_t, N> out;
    for (std::size_t k = 0; k < N; ++k)
        out[k] = static_cast<std::uint8_t>(hash[k / sizeof(word)] >> (8 * (sizeof(word) - 1 - k % sizeof(word))));
    return out;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) noexcept {
    return digest<sha256_words, 32>(data, sha256_initial);
}

std::array<std::uint8_t, 48> sha384(std::span<const std::uint8_t> data) noexcept {
    return digest<sha512_words, 48>(data, sha384_initial);
}

std::array<std::uint8_t, 64> sha512(std::span<const std::uint8_t> data) noexcept {
    return digest<sha512_words, 64>(data, sha512_initial);
}

}  // namespace tessary
