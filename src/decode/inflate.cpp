// inflate: the DEFLATE decoder behind FlateDecode streams and object streams.
//
// This decoder exists so that the library can read compressed PDF streams
// without depending on any other library.  It is written to be small and to
// be read beside RFC 1951 (the DEFLATE format) and RFC 1950 (the two-byte
// header in front of it), not to be fast: Huffman codes are rebuilt for each
// dynamic block from per-length counts and a symbol table, and symbols are
// decoded one bit at a time.  Nothing is allocated.  The output goes into an
// area the caller provides and which is never enlarged; the caller sizes it.
//
// Two kinds of trouble are told apart.  Running out of input or out of
// output room fails the whole call and reports nothing.  A format error in
// the data (a bad block type, an impossible code, a distance too far back)
// ends decoding early but succeeds with the bytes decoded before it, so a
// damaged stream still yields what could be read of it.
#include "decode/inflate.h"

#include <array>
#include <cstring>
#include <span>

namespace tessary {
namespace {

constexpr int maxbits = 15;     // longest Huffman code
constexpr int maxlcodes = 286;  // literal/length codes in a dynamic block
constexpr int maxdcodes = 30;   // distance codes
constexpr int maxcodes = maxlcodes + maxdcodes;
constexpr int fixlcodes = 288;  // literal/length symbols of the fixed code
constexpr std::uint64_t max_area = 1073741824;  // 1 GiB

// Thrown by the bit readers when the input runs out; caught only in
// inflate_decompress, which turns it into a failed call.
struct input_exhausted {};

// The decoder state of one call.
struct state {
    const std::uint8_t* in;   // just past the two header bytes
    std::uint64_t in_len;
    std::uint64_t in_pos = 0;  // next unread byte
    std::uint8_t* out;
    std::uint64_t out_cap;
    std::uint64_t out_cnt = 0;  // bytes written so far
    std::int32_t bitbuf = 0;    // bits not yet used, lowest first
    std::int32_t bitcnt = 0;    // how many, 0..7 between symbols
};

// A canonical Huffman decoding table: count[len] codes of each length
// (count[0] counts the symbols without a code), and the symbols ordered by
// code length, then by value.
struct huffman {
    std::span<std::int16_t, maxbits + 1> count;
    std::span<std::int16_t> symbol;
};

// Format errors end decoding with success; any negative value is one.
// These values are told apart only to make a debugging session easier.
enum : int {
    err_stored_nlen = -2,
    err_counts = -3,
    err_lencode = -4,
    err_no_previous = -5,
    err_repeat_past = -6,
    err_litcode = -7,
    err_distcode = -8,
    err_no_end = -9,
    err_no_symbol = -10,
    err_distance = -11,
    err_block_type = -12,
};
constexpr int area_full = 1;

// bits: the next `need` bits (need <= 13) of the input, the first bit read
// as the least significant.  Abandons the call when the input runs out.
std::int32_t bits(state& s, int need) {
    std::int32_t val = s.bitbuf;
    while (s.bitcnt < need) {
        if (s.in_pos == s.in_len) throw input_exhausted{};
        val |= static_cast<std::int32_t>(s.in[s.in_pos++]) << s.bitcnt;
        s.bitcnt += 8;
    }
    s.bitbuf = val >> need;
    s.bitcnt -= need;
    return val & ((1 << need) - 1);
}

// decode: the next symbol of code h, or err_no_symbol when no code of up to
// 15 bits matches.  Abandons the call when the input runs out.
//
// Format notes:
// - Huffman codes are packed starting with their most significant bit,
//   unlike every other field of DEFLATE, so the code is built up one bit at
//   a time from the top.
// - In a canonical code the codes of one length are consecutive integers,
//   and the first code of length len+1 is (first code of len + count) * 2;
//   the distance of the code read so far from that first code indexes the
//   symbols of its length.
int decode(state& s, const huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= maxbits; ++len) {
        code |= bits(s, 1);
        const int count = h.count[len];
        if (code - first < count) return h.symbol[index + (code - first)];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return err_no_symbol;
}

// construct: fills h from the code lengths of n symbols (each 0..15).  0
// when the code is complete or has no codes at all, negative when it is
// over-subscribed, positive (the number of unused codes) when incomplete.
int construct(huffman& h, std::span<const std::int16_t> length) {
    for (auto& c : h.count) c = 0;
    for (std::int16_t len : length) ++h.count[len];
    if (h.count[0] == static_cast<int>(length.size())) return 0;

    int left = 1;  // codes of the current length still unassigned
    for (int len = 1; len <= maxbits; ++len) {
        left = 2 * left - h.count[len];
        if (left < 0) return left;
    }

    std::array<std::int16_t, maxbits + 1> offs{};
    for (int len = 1; len < maxbits; ++len) offs[len + 1] = static_cast<std::int16_t>(offs[len] + h.count[len]);
    for (std::size_t sym = 0; sym < length.size(); ++sym)
        if (length[sym] != 0) h.symbol[offs[length[sym]]++] = static_cast<std::int16_t>(sym);
    return left;
}

// stored: copies a stored block.  0 when done, area_full when it does not
// fit, err_stored_nlen when NLEN is not the complement of LEN.  Abandons
// the call when the header or the data is cut off.
//
// Format notes:
// - A stored block starts on a byte boundary: the bits left over from the
//   block header are dropped.
// - LEN and NLEN are 16-bit values written low byte first.
int stored(state& s) {
    s.bitbuf = 0;
    s.bitcnt = 0;
    if (s.in_len - s.in_pos < 4) throw input_exhausted{};
    const std::uint8_t* p = s.in + s.in_pos;
    const unsigned len = p[0] | (p[1] << 8), nlen = p[2] | (p[3] << 8);
    s.in_pos += 4;
    if (len != (~nlen & 0xffffu)) return err_stored_nlen;
    if (s.in_len - s.in_pos < len) throw input_exhausted{};
    if (s.out_cap - s.out_cnt < len) return area_full;
    if (len != 0) std::memcpy(s.out + s.out_cnt, s.in + s.in_pos, len);
    s.in_pos += len;
    s.out_cnt += len;
    return 0;
}

// Base values and extra bits of the length symbols 257..285 and of the
// distance symbols 0..29 (RFC 1951, section 3.2.5).
constexpr std::array<std::int16_t, 29> lens = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::int16_t, 29> lext = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> dists = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                 33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::int16_t, 30> dext = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// codes: decodes the symbols of one compressed block up to its end-of-block
// symbol.  0 at the end of the block, area_full when the output does not
// fit, negative on a format error.  Abandons the call when the input runs out.
//
// Format notes:
// - A length/distance pair may overlap the bytes it produces (distance 1,
//   length 10 repeats one byte ten times), so it is copied byte by byte.
// - The fixed code has symbols 286 and 287 and distance codes 30 and 31;
//   they never occur in valid data.
int codes(state& s, const huffman& lencode, const huffman& distcode) {
    int symbol;
    do {
        symbol = decode(s, lencode);
        if (symbol < 0) return symbol;
        if (symbol < 256) {
            if (s.out_cnt == s.out_cap) return area_full;
            s.out[s.out_cnt++] = static_cast<std::uint8_t>(symbol);
        } else if (symbol > 256) {
            const int li = symbol - 257;
            if (li >= static_cast<int>(lens.size())) return err_no_symbol;
            const std::uint64_t len = static_cast<std::uint64_t>(lens[li] + bits(s, lext[li]));
            const int di = decode(s, distcode);
            if (di < 0) return di;
            const std::uint64_t dist = dists[di] + static_cast<std::uint64_t>(bits(s, dext[di]));
            if (dist > s.out_cnt) return err_distance;
            if (s.out_cap - s.out_cnt < len) return area_full;
            for (std::uint64_t i = 0; i < len; ++i, ++s.out_cnt) s.out[s.out_cnt] = s.out[s.out_cnt - dist];
        }
    } while (symbol != 256);
    return 0;
}

// The fixed code, built by the first fixed block any call meets and shared
// read-only from then on.
std::array<std::int16_t, maxbits + 1> lencnt, distcnt;
std::array<std::int16_t, fixlcodes> lensym;
std::array<std::int16_t, maxdcodes> distsym;
huffman lencode{lencnt, lensym}, distcode{distcnt, distsym};
bool virgin = true;

// fixed: decodes a block with the fixed code; the result of codes.
int fixed(state& s) {
    if (virgin) {
        std::array<std::int16_t, fixlcodes> length{};
        for (int sym = 0; sym < fixlcodes; ++sym) length[sym] = sym < 144 ? 8 : sym < 256 ? 9 : sym < 280 ? 7 : 8;
        construct(lencode, length);
        std::array<std::int16_t, maxdcodes> dlength{};
        dlength.fill(5);
        construct(distcode, dlength);
        virgin = false;
    }
    return codes(s, lencode, distcode);
}

// The order in which the code lengths of the code-length code are sent.
constexpr std::array<std::uint8_t, 19> order = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// dynamic: reads the codes of a dynamic block, then decodes it with them.
// The result of codes, or negative on a format error in the code
// description.  Abandons the call when the input runs out.
//
// Format notes:
// - The literal/length and distance code lengths are sent as one run of
//   HLIT + HDIST lengths; a repeat may cross from one code into the other.
// - Code-length symbol 16 repeats the previous length, so it cannot come
//   first; 17 and 18 are runs of zeros.
// - A distance code of a single one-bit code (or none at all) is legal:
//   data of literals only, or of one distance, needs no more.
int dynamic(state& s) {
    std::array<std::int16_t, maxcodes> length{};
    std::array<std::int16_t, maxbits + 1> lcnt, dcnt;
    std::array<std::int16_t, maxlcodes> lsym;
    std::array<std::int16_t, maxdcodes> dsym;
    huffman lc{lcnt, lsym}, dc{dcnt, dsym};

    const int nlen = bits(s, 5) + 257, ndist = bits(s, 5) + 1, ncode = bits(s, 4) + 4;
    if (nlen > maxlcodes || ndist > maxdcodes) return err_counts;

    for (int i = 0; i < ncode; ++i) length[order[i]] = static_cast<std::int16_t>(bits(s, 3));
    if (construct(lc, std::span(length).first(19)) != 0) return err_lencode;

    int index = 0;
    while (index < nlen + ndist) {
        int symbol = decode(s, lc);
        if (symbol < 0) return symbol;
        if (symbol < 16) {
            length[index++] = static_cast<std::int16_t>(symbol);
            continue;
        }
        std::int16_t len = 0;
        int repeat;
        if (symbol == 16) {
            if (index == 0) return err_no_previous;
            len = length[index - 1];
            repeat = 3 + bits(s, 2);
        } else {
            repeat = symbol == 17 ? 3 + bits(s, 3) : 11 + bits(s, 7);
        }
        if (index + repeat > nlen + ndist) return err_repeat_past;
        while (repeat--) length[index++] = len;
    }
    if (length[256] == 0) return err_no_end;

    // An incomplete code is refused unless it is a single one-bit code.
    int err = construct(lc, std::span(length).first(nlen));
    if (err < 0 || (err > 0 && nlen != lc.count[0] + lc.count[1])) return err_litcode;
    err = construct(dc, std::span(length).subspan(nlen, ndist));
    if (err < 0 || (err > 0 && ndist != dc.count[0] + dc.count[1])) return err_distcode;
    return codes(s, lc, dc);
}

// blocks: decodes blocks until the final one.  0 when it has been decoded,
// area_full, or a negative format error.  Abandons the call when the input
// runs out.
int blocks(state& s) {
    int last;
    do {
        last = bits(s, 1);
        int err;
        switch (bits(s, 2)) {
        case 0: err = stored(s); break;
        case 1: err = fixed(s); break;
        case 2: err = dynamic(s); break;
        default: err = err_block_type; break;
        }
        if (err != 0) return err;
    } while (!last);
    return 0;
}

}  // namespace

// Format notes:
// - The RFC 1950 header is two bytes: the low four bits of the first give
//   the method (8 is DEFLATE); bit 5 of the second announces a preset
//   dictionary, which PDF streams never use.  The window size and the
//   header check value are not examined, nor is the Adler-32 trailer read.
std::int32_t inflate_decompress(const std::uint8_t* in, std::uint64_t in_len, std::uint8_t* out,
                                std::uint64_t out_cap, std::uint64_t* out_len) {
    std::uint64_t ignored;
    std::uint64_t& written = out_len ? *out_len : ignored;
    written = 0;
    if (in_len < 2 || out_cap > max_area || (in[0] & 0x0f) != 8 || (in[1] & 0x20) != 0) return -1;

    state s{.in = in + 2, .in_len = in_len - 2, .out = out, .out_cap = out_cap};
    int err;
    try {
        err = blocks(s);
    } catch (const input_exhausted&) {
        return -1;
    }
    if (err == area_full) return -1;
    written = s.out_cnt;  // after the final block, or up to a format error
    return 0;
}

}  // namespace tessary
