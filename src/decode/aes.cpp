// AES (FIPS 197) with 128- and 256-bit keys, written to be read beside its
// section 5: the key expansion, the cipher's SubBytes, ShiftRows,
// MixColumns and AddRoundKey, and the inverse cipher's InvShiftRows,
// InvSubBytes and InvMixColumns, over a state of four columns.  Then the
// chaining mode and the padding that encrypted strings and streams use.
//
// The blocks themselves go through round tables: each byte of a round's
// input, looked up once, gives its whole contribution to its column
// (SubBytes and MixColumns, or their inverses, in one word).  The tables
// are built while compiling from the S-box, which is computed with
// arithmetic (the inverse in GF(2^8) as x^254, then the affine
// transformation) and checked against its listing, and a block through the
// tables is checked against the same block through the steps above.
// Lookups by data and key bytes make the time depend on them: the library
// derives every key from the empty password and the file's own bytes,
// which anyone reading the file has, so the time gives nothing away.
#include "decode/aes.h"

#include <algorithm>
#include <bit>
#include <new>

namespace tessary {
namespace {

using state = std::array<std::uint32_t, 4>;  // the columns, row 0 in the top byte

// The S-box of SubBytes, by the byte's high and low hexadecimal digits.
constexpr std::array<std::uint8_t, 256> s_box = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};

// The inverse S-box of InvSubBytes, laid out the same way.
constexpr std::array<std::uint8_t, 256> inv_s_box = {
    0x52, 0x09, 0x6a, 0xd5, 0x30, 0x36, 0xa5, 0x38, 0xbf, 0x40, 0xa3, 0x9e, 0x81, 0xf3, 0xd7, 0xfb,
    0x7c, 0xe3, 0x39, 0x82, 0x9b, 0x2f, 0xff, 0x87, 0x34, 0x8e, 0x43, 0x44, 0xc4, 0xde, 0xe9, 0xcb,
    0x54, 0x7b, 0x94, 0x32, 0xa6, 0xc2, 0x23, 0x3d, 0xee, 0x4c, 0x95, 0x0b, 0x42, 0xfa, 0xc3, 0x4e,
    0x08, 0x2e, 0xa1, 0x66, 0x28, 0xd9, 0x24, 0xb2, 0x76, 0x5b, 0xa2, 0x49, 0x6d, 0x8b, 0xd1, 0x25,
    0x72, 0xf8, 0xf6, 0x64, 0x86, 0x68, 0x98, 0x16, 0xd4, 0xa4, 0x5c, 0xcc, 0x5d, 0x65, 0xb6, 0x92,
    0x6c, 0x70, 0x48, 0x50, 0xfd, 0xed, 0xb9, 0xda, 0x5e, 0x15, 0x46, 0x57, 0xa7, 0x8d, 0x9d, 0x84,
    0x90, 0xd8, 0xab, 0x00, 0x8c, 0xbc, 0xd3, 0x0a, 0xf7, 0xe4, 0x58, 0x05, 0xb8, 0xb3, 0x45, 0x06,
    0xd0, 0x2c, 0x1e, 0x8f, 0xca, 0x3f, 0x0f, 0x02, 0xc1, 0xaf, 0xbd, 0x03, 0x01, 0x13, 0x8a, 0x6b,
    0x3a, 0x91, 0x11, 0x41, 0x4f, 0x67, 0xdc, 0xea, 0x97, 0xf2, 0xcf, 0xce, 0xf0, 0xb4, 0xe6, 0x73,
    0x96, 0xac, 0x74, 0x22, 0xe7, 0xad, 0x35, 0x85, 0xe2, 0xf9, 0x37, 0xe8, 0x1c, 0x75, 0xdf, 0x6e,
    0x47, 0xf1, 0x1a, 0x71, 0x1d, 0x29, 0xc5, 0x89, 0x6f, 0xb7, 0x62, 0x0e, 0xaa, 0x18, 0xbe, 0x1b,
    0xfc, 0x56, 0x3e, 0x4b, 0xc6, 0xd2, 0x79, 0x20, 0x9a, 0xdb, 0xc0, 0xfe, 0x78, 0xcd, 0x5a, 0xf4,
    0x1f, 0xdd, 0xa8, 0x33, 0x88, 0x07, 0xc7, 0x31, 0xb1, 0x12, 0x10, 0x59, 0x27, 0x80, 0xec, 0x5f,
    0x60, 0x51, 0x7f, 0xa9, 0x19, 0xb5, 0x4a, 0x0d, 0x2d, 0xe5, 0x7a, 0x9f, 0x93, 0xc9, 0x9c, 0xef,
    0xa0, 0xe0, 0x3b, 0x4d, 0xae, 0x2a, 0xf5, 0xb0, 0xc8, 0xeb, 0xbb, 0x3c, 0x83, 0x53, 0x99, 0x61,
    0x17, 0x2b, 0x04, 0x7e, 0xba, 0x77, 0xd6, 0x26, 0xe1, 0x69, 0x14, 0x63, 0x55, 0x21, 0x0c, 0x7d,
};

// Rcon[1..10]: the powers of x (the byte 02), each the top byte of its word.
constexpr std::array<std::uint8_t, 10> rcon = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

// Arithmetic in GF(2^8) on each of the eight bytes of a 64-bit word; no
// carry ever crosses from one byte into the next.
constexpr std::uint64_t lanes = 0x0101010101010101;

// xtime: multiplication by x, a shift left that adds the reduction
// polynomial's low byte 1b wherever the top bit fell out.
constexpr std::uint64_t xtime8(std::uint64_t a) {
    return ((a & (lanes * 0x7f)) << 1) ^ (((a >> 7) & lanes) * 0x1b);
}

// a * b, by adding a * x^i for every bit i set in b; the mask of each byte
// is 00 or ff from its bit, with no branch.
constexpr std::uint64_t multiply8(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    for (int bit = 0; bit < 8; ++bit) {
        product ^= a & (((b >> bit) & lanes) * 0xff);
        a = xtime8(a);
    }
    return product;
}

// Raising to a power of two, x^(2^k), is linear over the bits of a byte
// (squaring makes no cross terms when 1 + 1 = 0), so it is the sum of the
// images of the bits that are set: eight bytes for each power.
constexpr std::array<std::uint8_t, 8> images_of_bits(int exponent) {
    std::array<std::uint8_t, 8> images{};
    for (int bit = 0; bit < 8; ++bit) {
        std::uint64_t power = 1;
        for (int k = 0; k < exponent; ++k) power = multiply8(power, std::uint64_t{1} << bit);
        images[static_cast<std::size_t>(bit)] = static_cast<std::uint8_t>(power);
    }
    return images;
}
constexpr std::array<std::uint8_t, 8> square_images = images_of_bits(2), fourth_images = images_of_bits(4),
                                      sixteenth_images = images_of_bits(16);

constexpr std::uint64_t linear8(std::uint64_t a, const std::array<std::uint8_t, 8>& images) {
    std::uint64_t out = 0;
    for (std::size_t bit = 0; bit < 8; ++bit) out ^= ((a >> bit) & lanes) * images[bit];
    return out;
}

// The multiplicative inverse, x^254 (which leaves 00 as 00, as SubBytes
// wants), by x^2, x^3 = x^2 x, x^12 = (x^3)^4, x^15 = x^12 x^3,
// x^240 = (x^15)^16, x^252 = x^240 x^12 and x^254 = x^252 x^2: four
// multiplications and three of the cheaper powers.
constexpr std::uint64_t inverse8(std::uint64_t x) {
    const std::uint64_t x2 = linear8(x, square_images), x3 = multiply8(x2, x);
    const std::uint64_t x12 = linear8(x3, fourth_images), x15 = multiply8(x12, x3);
    const std::uint64_t x240 = linear8(x15, sixteenth_images);
    return multiply8(multiply8(x240, x12), x2);
}

// Each byte rotated left by k bits, 1 <= k <= 7.
constexpr std::uint64_t rotl_bytes8(std::uint64_t x, int k) {
    return ((x << k) & (lanes * ((0xff << k) & 0xff))) | ((x >> (8 - k)) & (lanes * (0xff >> (8 - k))));
}

// The S-box on every byte: the inverse, then the affine transformation
// b'_i = b_i + b_(i+4) + b_(i+5) + b_(i+6) + b_(i+7) + c_i with c = 63,
// which is the byte added to itself rotated left by 1 to 4 bits.
constexpr std::uint64_t sub_bytes8(std::uint64_t x) {
    const std::uint64_t b = inverse8(x);
    return b ^ rotl_bytes8(b, 1) ^ rotl_bytes8(b, 2) ^ rotl_bytes8(b, 3) ^ rotl_bytes8(b, 4) ^ (lanes * 0x63);
}

constexpr bool s_box_computed() {
    for (std::size_t base = 0; base < 256; base += 8) {
        std::uint64_t x = 0;
        for (std::size_t k = 0; k < 8; ++k) x |= static_cast<std::uint64_t>(base + k) << (8 * k);
        const std::uint64_t s = sub_bytes8(x);
        for (std::size_t k = 0; k < 8; ++k)
            if (((s >> (8 * k)) & 0xff) != s_box[base + k]) return false;
    }
    for (std::size_t x = 0; x < 256; ++x)
        if (inv_s_box[s_box[x]] != x) return false;
    return true;
}
static_assert(s_box_computed(), "the S-box arithmetic must give the S-box listing, and the inverse undo it");

// SubWord for the key expansion (the top four bytes of the word are 00 and
// their results are dropped).
constexpr std::uint32_t sub_word(std::uint32_t w) { return static_cast<std::uint32_t>(sub_bytes8(w)); }

constexpr std::uint32_t rot_word(std::uint32_t w) { return std::rotl(w, 8); }

constexpr void sub_bytes(state& s) {
    const std::uint64_t front = sub_bytes8(static_cast<std::uint64_t>(s[0]) << 32 | s[1]);
    const std::uint64_t back = sub_bytes8(static_cast<std::uint64_t>(s[2]) << 32 | s[3]);
    s = {static_cast<std::uint32_t>(front >> 32), static_cast<std::uint32_t>(front),
         static_cast<std::uint32_t>(back >> 32), static_cast<std::uint32_t>(back)};
}

constexpr void inv_sub_bytes(state& s) {
    for (std::uint32_t& c : s)
        c = static_cast<std::uint32_t>(inv_s_box[c >> 24]) << 24 |
            static_cast<std::uint32_t>(inv_s_box[(c >> 16) & 0xff]) << 16 |
            static_cast<std::uint32_t>(inv_s_box[(c >> 8) & 0xff]) << 8 | inv_s_box[c & 0xff];
}

// The column made of row 0 of a, row 1 of b, row 2 of c and row 3 of d.
constexpr std::uint32_t rows_of(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return (a & 0xff000000) | (b & 0x00ff0000) | (c & 0x0000ff00) | (d & 0x000000ff);
}

// Row r moves r columns to the left: column c takes row r from column c + r.
constexpr void shift_rows(state& s) {
    const auto [a, b, c, d] = s;
    s = {rows_of(a, b, c, d), rows_of(b, c, d, a), rows_of(c, d, a, b), rows_of(d, a, b, c)};
}

constexpr void inv_shift_rows(state& s) {
    const auto [a, b, c, d] = s;
    s = {rows_of(a, d, c, b), rows_of(b, a, d, c), rows_of(c, b, a, d), rows_of(d, c, b, a)};
}

// xtime on the four bytes of a column.
constexpr std::uint32_t xtime4(std::uint32_t a) { return ((a & 0x7f7f7f7f) << 1) ^ (((a >> 7) & 0x01010101) * 0x1b); }

// Format notes: with row 0 in the top byte, rotating a column left by 8
// bits brings row r + 1 to row r, so the products by 02, 03, 01, 01 of rows
// r, r + 1, r + 2, r + 3 are a column and three rotations of columns.
constexpr void mix_columns(state& s) {
    for (std::uint32_t& a : s) {
        const std::uint32_t a2 = xtime4(a);
        a = a2 ^ std::rotl(a2 ^ a, 8) ^ std::rotl(a, 16) ^ std::rotl(a, 24);
    }
}

// The same with 0e, 0b, 0d, 09, built from a times 02, 04 and 08.
constexpr void inv_mix_columns(state& s) {
    for (std::uint32_t& a : s) {
        const std::uint32_t a2 = xtime4(a), a4 = xtime4(a2), a8 = xtime4(a4);
        const std::uint32_t a9 = a8 ^ a, a11 = a9 ^ a2, a13 = a9 ^ a4, a14 = a8 ^ a4 ^ a2;
        a = a14 ^ std::rotl(a11, 8) ^ std::rotl(a13, 16) ^ std::rotl(a9, 24);
    }
}

constexpr void add_round_key(state& s, const aes_key& key, int round) {
    for (std::size_t c = 0; c < 4; ++c) s[c] ^= key.rk[4 * static_cast<std::size_t>(round) + c];
}

constexpr std::uint32_t load_word(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

constexpr state load(const std::uint8_t* in) {
    return {load_word(in), load_word(in + 4), load_word(in + 8), load_word(in + 12)};
}

constexpr void store(const state& s, std::uint8_t* out) {
    for (std::size_t k = 0; k < 16; ++k) out[k] = static_cast<std::uint8_t>(s[k / 4] >> (24 - 8 * (k % 4)));
}

constexpr bool usable(const aes_key& key) { return key.rounds == 10 || key.rounds == 14; }

// One round's table: for byte x of row 0 of a column, its contribution to
// the mixed column, (02, 01, 01, 03) times S(x) for the cipher and
// (0e, 09, 0d, 0b) times InvS(x) for the inverse cipher; rows 1 to 3 take
// the same word rotated right by 8, 16 and 24 bits.
constexpr std::uint8_t times(std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(multiply8(a, b)); }

constexpr std::array<std::uint32_t, 256> round_table(bool inverse) {
    std::array<std::uint32_t, 256> t{};
    for (std::size_t x = 0; x < 256; ++x) {
        const std::uint8_t v = inverse ? inv_s_box[x] : s_box[x];
        const std::array<std::uint8_t, 4> m =
            inverse ? std::array<std::uint8_t, 4>{0x0e, 0x09, 0x0d, 0x0b} : std::array<std::uint8_t, 4>{0x02, 0x01, 0x01, 0x03};
        t[x] = static_cast<std::uint32_t>(times(v, m[0])) << 24 | static_cast<std::uint32_t>(times(v, m[1])) << 16 |
               static_cast<std::uint32_t>(times(v, m[2])) << 8 | times(v, m[3]);
    }
    return t;
}
// The four rotations of one round's table, row r's bytes looked up in
// table r: a lookup then needs no rotation.
using tables4 = std::array<std::array<std::uint32_t, 256>, 4>;
constexpr tables4 rotated(const std::array<std::uint32_t, 256>& t) {
    tables4 out{};
    for (int r = 0; r < 4; ++r)
        for (std::size_t x = 0; x < 256; ++x) out[static_cast<std::size_t>(r)][x] = std::rotr(t[x], 8 * r);
    return out;
}
constexpr tables4 enc_table = rotated(round_table(false)), dec_table = rotated(round_table(true));

constexpr std::uint32_t byte_of(std::uint32_t w, int row) { return (w >> (24 - 8 * row)) & 0xff; }

// The last round has no mixing: the S-box bytes alone.
constexpr std::uint32_t last_column(const std::array<std::uint8_t, 256>& box, const state& s, std::size_t c, bool inverse,
                                    std::uint32_t key) {
    std::uint32_t out = 0;
    for (int r = 0; r < 4; ++r) {
        const std::size_t from = inverse ? (c + 4 - static_cast<std::size_t>(r)) % 4 : (c + static_cast<std::size_t>(r)) % 4;
        out |= static_cast<std::uint32_t>(box[byte_of(s[from], r)]) << (24 - 8 * r);
    }
    return out ^ key;
}

// A block through the tables: column c takes row r from column c + r
// (c - r for the inverse), each byte's word rotated into its row.  The
// inverse cipher takes its middle round
// keys through InvMixColumns (dk), since InvMixColumns of a sum is the sum
// of InvMixColumns.
constexpr std::uint32_t t(const tables4& table, std::uint32_t w, int row) {
    return table[static_cast<std::size_t>(row)][byte_of(w, row)];
}

constexpr state encrypt_tables(const aes_key& key, state s) {
    add_round_key(s, key, 0);
    const auto& e = enc_table;
    for (int round = 1; round < key.rounds; ++round) {
        const std::uint32_t* k = key.rk.data() + 4 * round;
        const auto [a, b, c, d] = s;
        s = {t(e, a, 0) ^ t(e, b, 1) ^ t(e, c, 2) ^ t(e, d, 3) ^ k[0], t(e, b, 0) ^ t(e, c, 1) ^ t(e, d, 2) ^ t(e, a, 3) ^ k[1],
             t(e, c, 0) ^ t(e, d, 1) ^ t(e, a, 2) ^ t(e, b, 3) ^ k[2], t(e, d, 0) ^ t(e, a, 1) ^ t(e, b, 2) ^ t(e, c, 3) ^ k[3]};
    }
    const std::size_t k = 4 * static_cast<std::size_t>(key.rounds);
    return {last_column(s_box, s, 0, false, key.rk[k]), last_column(s_box, s, 1, false, key.rk[k + 1]),
            last_column(s_box, s, 2, false, key.rk[k + 2]), last_column(s_box, s, 3, false, key.rk[k + 3])};
}

constexpr state decrypt_tables(const aes_key& key, state s) {
    add_round_key(s, key, key.rounds);
    const auto& e = dec_table;
    for (int round = key.rounds - 1; round >= 1; --round) {
        const std::uint32_t* k = key.dk.data() + 4 * round;
        const auto [a, b, c, d] = s;
        s = {t(e, a, 0) ^ t(e, d, 1) ^ t(e, c, 2) ^ t(e, b, 3) ^ k[0], t(e, b, 0) ^ t(e, a, 1) ^ t(e, d, 2) ^ t(e, c, 3) ^ k[1],
             t(e, c, 0) ^ t(e, b, 1) ^ t(e, a, 2) ^ t(e, d, 3) ^ k[2], t(e, d, 0) ^ t(e, c, 1) ^ t(e, b, 2) ^ t(e, a, 3) ^ k[3]};
    }
    return {last_column(inv_s_box, s, 0, true, key.rk[0]), last_column(inv_s_box, s, 1, true, key.rk[1]),
            last_column(inv_s_box, s, 2, true, key.rk[2]), last_column(inv_s_box, s, 3, true, key.rk[3])};
}

// Several blocks at once through the inverse tables: CBC decryption knows
// every cipher block in advance, and four independent chains of lookups
// keep the processor busy where one would wait on each lookup.
constexpr std::size_t lanes_at_once = 4;

constexpr void decrypt_tables_at_once(const aes_key& key, std::array<state, lanes_at_once>& blocks) {
    for (state& s : blocks) add_round_key(s, key, key.rounds);
    const auto& e = dec_table;
    for (int round = key.rounds - 1; round >= 1; --round) {
        const std::uint32_t* k = key.dk.data() + 4 * round;
        for (state& s : blocks) {
            const auto [a, b, c, d] = s;
            s = {t(e, a, 0) ^ t(e, d, 1) ^ t(e, c, 2) ^ t(e, b, 3) ^ k[0],
                 t(e, b, 0) ^ t(e, a, 1) ^ t(e, d, 2) ^ t(e, c, 3) ^ k[1],
                 t(e, c, 0) ^ t(e, b, 1) ^ t(e, a, 2) ^ t(e, d, 3) ^ k[2],
                 t(e, d, 0) ^ t(e, c, 1) ^ t(e, b, 2) ^ t(e, a, 3) ^ k[3]};
        }
    }
    for (state& s : blocks)
        s = {last_column(inv_s_box, s, 0, true, key.rk[0]), last_column(inv_s_box, s, 1, true, key.rk[1]),
             last_column(inv_s_box, s, 2, true, key.rk[2]), last_column(inv_s_box, s, 3, true, key.rk[3])};
}

// The same two through the steps of the standard, to check the tables.
constexpr state encrypt_steps(const aes_key& key, state s) {
    add_round_key(s, key, 0);
    for (int round = 1; round < key.rounds; ++round) {
        sub_bytes(s);
        shift_rows(s);
        mix_columns(s);
        add_round_key(s, key, round);
    }
    sub_bytes(s);
    shift_rows(s);
    add_round_key(s, key, key.rounds);
    return s;
}

constexpr state decrypt_steps(const aes_key& key, state s) {
    add_round_key(s, key, key.rounds);
    for (int round = key.rounds - 1; round >= 1; --round) {
        inv_shift_rows(s);
        inv_sub_bytes(s);
        add_round_key(s, key, round);
        inv_mix_columns(s);
    }
    inv_shift_rows(s);
    inv_sub_bytes(s);
    add_round_key(s, key, 0);
    return s;
}

constexpr void expand(const std::uint8_t* key, std::size_t nk, aes_key& out);

}  // namespace

// Format notes: the key fills the first Nk words; every later word is the
// word Nk before it plus the previous word, which is first rotated,
// substituted and given Rcon at the start of each key length, and (for
// 256-bit keys only) substituted halfway through.
bool aes_expand_key(std::span<const std::uint8_t> key, aes_key& out) noexcept {
    out = aes_key{};
    if (key.size() != 16 && key.size() != 32) return false;
    expand(key.data(), key.size() / 4, out);
    return true;
}

namespace {

constexpr void expand(const std::uint8_t* key, std::size_t nk, aes_key& out) {
    const int nr = static_cast<int>(nk) + 6;
    for (std::size_t i = 0; i < nk; ++i) out.rk[i] = load_word(key + 4 * i);
    for (std::size_t i = nk; i < 4 * static_cast<std::size_t>(nr + 1); ++i) {
        std::uint32_t temp = out.rk[i - 1];
        if (i % nk == 0)
            temp = sub_word(rot_word(temp)) ^ static_cast<std::uint32_t>(rcon[i / nk - 1]) << 24;
        else if (nk > 6 && i % nk == 4)
            temp = sub_word(temp);
        out.rk[i] = out.rk[i - nk] ^ temp;
    }
    out.rounds = nr;
    out.dk = out.rk;
    for (std::size_t w = 4; w < 4 * static_cast<std::size_t>(nr); w += 4) {
        state column = {out.rk[w], out.rk[w + 1], out.rk[w + 2], out.rk[w + 3]};
        inv_mix_columns(column);
        std::copy(column.begin(), column.end(), out.dk.begin() + static_cast<std::ptrdiff_t>(w));
    }
}

// The tables against the steps, for both key sizes, on a few blocks.
constexpr bool tables_agree() {
    for (std::size_t nk : {std::size_t{4}, std::size_t{8}}) {
        std::array<std::uint8_t, 32> key{};
        for (std::size_t k = 0; k < key.size(); ++k) key[k] = static_cast<std::uint8_t>(k * 37 + 11);
        aes_key expanded;
        expand(key.data(), nk, expanded);
        for (std::uint32_t seed : {0u, 0x01234567u, 0xdeadbeefu}) {
            const state block = {seed, seed * 3 + 1, ~seed, seed ^ 0x5a5a5a5a};
            const state cipher = encrypt_steps(expanded, block);
            if (encrypt_tables(expanded, block) != cipher) return false;
            if (decrypt_tables(expanded, cipher) != block || decrypt_steps(expanded, cipher) != block) return false;
            std::array<state, lanes_at_once> many;
            many.fill(cipher);
            decrypt_tables_at_once(expanded, many);
            for (const state& f : many)
                if (f != block) return false;
        }
    }
    return true;
}
static_assert(tables_agree(), "a block through the round tables must be the block through the steps");

}  // namespace

void aes_encrypt_block(const aes_key& key, const std::uint8_t in[16], std::uint8_t out[16]) noexcept {
    if (!usable(key)) {
        std::fill_n(out, 16, 0);
        return;
    }
    store(encrypt_tables(key, load(in)), out);
}

void aes_decrypt_block(const aes_key& key, const std::uint8_t in[16], std::uint8_t out[16]) noexcept {
    if (!usable(key)) {
        std::fill_n(out, 16, 0);
        return;
    }
    store(decrypt_tables(key, load(in)), out);
}

// Each plain block is added to the previous cipher block (the iv for the
// first) before it is encrypted.
void aes_cbc_encrypt(const aes_key& key, const std::uint8_t iv[16], std::span<const std::uint8_t> in,
                     std::span<std::uint8_t> out) noexcept {
    std::array<std::uint8_t, 16> chain;
    std::copy_n(iv, 16, chain.begin());
    const std::size_t blocks = std::min(in.size(), out.size()) / 16;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::array<std::uint8_t, 16> x;
        for (std::size_t k = 0; k < 16; ++k) x[k] = static_cast<std::uint8_t>(in[16 * b + k] ^ chain[k]);
        aes_encrypt_block(key, x.data(), chain.data());
        std::copy(chain.begin(), chain.end(), out.begin() + static_cast<std::ptrdiff_t>(16 * b));
    }
}

// Each decrypted block is added to the previous cipher block; that block is
// kept aside first, since out may be where it was read from.
void aes_cbc_decrypt(const aes_key& key, const std::uint8_t iv[16], std::span<const std::uint8_t> in,
                     std::span<std::uint8_t> out) noexcept {
    std::array<std::uint8_t, 16> chain;
    std::copy_n(iv, 16, chain.begin());
    const std::size_t blocks = std::min(in.size(), out.size()) / 16;
    std::size_t b = 0;
    if (usable(key)) {
        // Four at a time; each is added to the cipher block before it,
        // kept aside first since out may be where it was read from.
        for (; b + lanes_at_once <= blocks; b += lanes_at_once) {
            std::array<state, lanes_at_once> x;
            std::array<std::uint8_t, 16> last;
            for (std::size_t k = 0; k < lanes_at_once; ++k) x[k] = load(in.data() + 16 * (b + k));
            std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(16 * (b + lanes_at_once - 1)), 16, last.begin());
            std::array<std::array<std::uint8_t, 16>, lanes_at_once - 1> before;
            for (std::size_t k = 0; k + 1 < lanes_at_once; ++k)
                std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(16 * (b + k)), 16, before[k].begin());
            decrypt_tables_at_once(key, x);
            for (std::size_t k = 0; k < lanes_at_once; ++k) {
                std::array<std::uint8_t, 16> plain;
                store(x[k], plain.data());
                const std::array<std::uint8_t, 16>& prev = k == 0 ? chain : before[k - 1];
                for (std::size_t j = 0; j < 16; ++j)
                    out[16 * (b + k) + j] = static_cast<std::uint8_t>(plain[j] ^ prev[j]);
            }
            chain = last;
        }
    }
    for (; b < blocks; ++b) {
        std::array<std::uint8_t, 16> cipher, plain;
        std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(16 * b), 16, cipher.begin());
        aes_decrypt_block(key, cipher.data(), plain.data());
        for (std::size_t k = 0; k < 16; ++k) out[16 * b + k] = static_cast<std::uint8_t>(plain[k] ^ chain[k]);
        chain = cipher;
    }
}

bool aes_cbc_decrypt_pdf(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv_and_data,
                         std::vector<std::uint8_t>& out) noexcept {
    aes_key expanded;
    if (!aes_expand_key(key, expanded)) {
        out.clear();
        return false;
    }
    return aes_cbc_decrypt_pdf(expanded, iv_and_data, out);
}

bool aes_cbc_decrypt_pdf(const aes_key& key, std::span<const std::uint8_t> iv_and_data,
                         std::vector<std::uint8_t>& out) noexcept {
    // The plain bytes go to a vector of their own until the end, so the
    // data may even be held in out.
    std::vector<std::uint8_t> plain;
    const bool whole = iv_and_data.size() >= 32 && iv_and_data.size() % 16 == 0;
    try {
        if (!usable(key) || !whole) {
            out.clear();
            return false;
        }
        plain.resize(iv_and_data.size() - 16);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    aes_cbc_decrypt(key, iv_and_data.data(), iv_and_data.subspan(16), plain);
    // Valid padding is 1 to 16 bytes, every one of them its count.
    const std::uint8_t n = plain.back();
    bool padded = n >= 1 && n <= 16;
    for (std::size_t k = 1; padded && k <= n; ++k) padded = plain[plain.size() - k] == n;
    if (padded) plain.resize(plain.size() - n);
    out.swap(plain);
    return true;
}

}  // namespace tessary
