// inflate: the DEFLATE decoder behind FlateDecode streams and object streams.
//
// This decoder exists so that the library can read compressed PDF streams
// without depending on any other library.  The block structure is written
// to be read beside RFC 1951 (the DEFLATE format) and RFC 1950 (the two-byte
// header in front of it): Huffman codes are rebuilt for each dynamic block
// from per-length counts and a symbol table.  The output goes into an area
// the caller provides and which is never enlarged, or into a block that
// grows as output arrives up to a size the caller sets: both give the same
// result, and the second holds only the room the output has needed.
//
// Two kinds of trouble are told apart.  Running out of input or out of
// output room fails the whole call and reports nothing.  A format error in
// the data (a bad block type, an impossible code, a distance too far back)
// ends decoding early but succeeds with the bytes decoded before it, so a
// damaged stream still yields what could be read of it.
//
// The block logic runs over one of two bit readers.  The serial reader
// fetches a byte at a time and decodes a symbol one code bit at a time; it
// is the plain form of the decoder and stays as the reference the fast one
// is checked against.  The wide reader keeps up to 63 bits in a 64-bit word
// and decodes most symbols with one probe of a table indexed by the next
// code bits.  It consumes exactly the bits the serial reader does and runs
// out of input at exactly the same symbol, so both give the same bytes,
// the same result and the same out_len on every input.
#include "decode/inflate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <bit>
#include <cstring>
#include <span>
#include <type_traits>

#include "foundation/mem.h"

namespace tessary {
namespace {

constexpr int maxbits = 15;     // longest Huffman code
constexpr int maxlcodes = 286;  // literal/length codes in a dynamic block
constexpr int maxdcodes = 30;   // distance codes
constexpr int maxcodes = maxlcodes + maxdcodes;
constexpr int fixlcodes = 288;  // literal/length symbols of the fixed code
constexpr std::uint64_t max_area = 1073741824;  // 1 GiB

// Thrown by the bit readers when the input runs out; caught only at the
// entry points, which turn it into a failed call.
struct input_exhausted {};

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

// The input, the output area and what has been used of them; the part both
// readers share.
struct streams {
    const std::uint8_t* in;   // just past the two header bytes
    std::uint64_t in_len;
    std::uint64_t in_pos = 0;  // next byte not yet fetched
    std::uint8_t* out;
    std::uint64_t out_cap;
    std::uint64_t out_cnt = 0;  // bytes written so far
    // A growing area: the block out lies in, and the size it may reach; no
    // block for the caller's fixed area.
    bytes_ptr* block = nullptr;
    std::uint64_t limit = 0;
    bool no_memory = false;

    // Makes room for need more bytes: true when out has it, doubling a
    // growing block (up to limit) when it must.  False when the room would
    // pass the area, or memory runs out (no_memory is then set).
    bool room(std::uint64_t need) {
        if (out_cap - out_cnt >= need) return true;
        if (!block) return false;
        const int r = grow_block(*block, out_cap, out_cnt, need, limit);
        no_memory = r < 0;
        out = block->get();
        return r > 0;
    }
};

// The serial reader: a byte is fetched only when a bit of it is needed.
struct serial : streams {
    std::int32_t bitbuf = 0;  // bits not yet used, lowest first
    std::int32_t bitcnt = 0;  // how many, 0..7 between symbols

    // bits: the next `need` bits (need <= 13) of the input, the first bit
    // read as the least significant.  Abandons the call when the input runs
    // out.
    std::int32_t bits(int need) {
        std::int32_t val = bitbuf;
        while (bitcnt < need) {
            if (in_pos == in_len) throw input_exhausted{};
            val |= static_cast<std::int32_t>(in[in_pos++]) << bitcnt;
            bitcnt += 8;
        }
        bitbuf = val >> need;
        bitcnt -= need;
        return val & ((1 << need) - 1);
    }

    // decode: the next symbol of code h, or err_no_symbol when no code of up
    // to 15 bits matches.  Abandons the call when the input runs out.
    //
    // Format notes:
    // - Huffman codes are packed starting with their most significant bit,
    //   unlike every other field of DEFLATE, so the code is built up one bit
    //   at a time from the top.
    // - In a canonical code the codes of one length are consecutive
    //   integers, and the first code of length len+1 is (first code of len +
    //   count) * 2; the distance of the code read so far from that first
    //   code indexes the symbols of its length.
    int decode(const huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= maxbits; ++len) {
            code |= bits(1);
            const int count = h.count[len];
            if (code - first < count) return h.symbol[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return err_no_symbol;
    }

    // Drops the bits left of the current byte: a stored block starts on a
    // byte boundary.
    void align() {
        bitbuf = 0;
        bitcnt = 0;
    }
};

// Tops up a bit holder of nbits (< 64) bits from the eight input bytes at
// in[pos], which must exist: afterwards 56 to 63 bits are held, and pos has
// moved past the whole bytes counted.  Bits above nbits are the following
// input bytes, never garbage.
inline void refill8(const std::uint8_t* in, std::uint64_t& pos, std::uint64_t& hold, int& nbits) {
    std::uint64_t v;
    std::memcpy(&v, in + pos, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    hold |= v << nbits;
    pos += static_cast<unsigned>(63 - nbits) >> 3;
    nbits |= 56;
}

// The wide reader.  hold keeps nbits fetched but unused bits, lowest first;
// bits of hold above nbits are either zero or the next input bytes, never
// anything else, so they may be looked at but are not counted as read.
struct wide : streams {
    std::uint64_t hold = 0;
    int nbits = 0;

    // Fetches bytes until at least 56 bits are held or the input is used up.
    void refill() {
        if (in_len - in_pos >= 8) {
            refill8(in, in_pos, hold, nbits);
            return;
        }
        while (nbits <= 56 && in_pos < in_len) {
            hold |= static_cast<std::uint64_t>(in[in_pos++]) << nbits;
            nbits += 8;
        }
    }

    void consume(int n) {
        hold >>= n;
        nbits -= n;
    }

    std::int32_t bits(int need) {
        if (nbits < need) {
            refill();
            if (nbits < need) throw input_exhausted{};
        }
        const std::int32_t val = static_cast<std::int32_t>(hold & ((1u << need) - 1));
        consume(need);
        return val;
    }

    // The canonical walk of the serial reader, over the held bits: the same
    // symbol after the same number of bits, and out of input exactly where
    // the serial reader would be.
    int decode(const huffman& h) {
        if (nbits < maxbits) refill();
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= maxbits; ++len) {
            if (len > nbits) throw input_exhausted{};
            code |= static_cast<int>((hold >> (len - 1)) & 1);
            const int count = h.count[len];
            if (code - first < count) {
                consume(len);
                return h.symbol[index + (code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        consume(maxbits);
        return err_no_symbol;
    }

    // Gives back the whole bytes held, then drops the bits left of the
    // current byte, so that in_pos is where the serial reader would be.
    void align() {
        in_pos -= static_cast<unsigned>(nbits) >> 3;
        hold = 0;
        nbits = 0;
    }
};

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

// The 10-bit values with their bits in reverse order.
constexpr int root_max = 10;
constexpr std::array<std::uint16_t, 1u << root_max> reversed = [] {
    std::array<std::uint16_t, 1u << root_max> t{};
    for (unsigned v = 0; v < t.size(); ++v)
        for (int b = 0; b < root_max; ++b)
            if (v >> b & 1u) t[v] = static_cast<std::uint16_t>(t[v] | 1u << (root_max - 1 - b));
    return t;
}();

// What a table entry holds beside a symbol: for the literal/length code
// the base length and extra bits of a length symbol, for the distance code
// those of the distance; nothing for the code-length code.
enum class code_kind { litlen, dist, plain };

// An entry: code length (bits 0-3; 0 for none), symbol (bits 4-12), extra
// bits (13-16) and base value (17-31) of the symbol.
constexpr std::uint32_t symbol_entry(code_kind kind, int sym) {
    std::uint32_t extra = 0, base = 0;
    if (kind == code_kind::litlen && sym >= 257 && sym - 257 < static_cast<int>(lens.size())) {
        extra = static_cast<std::uint32_t>(lext[static_cast<std::size_t>(sym - 257)]);
        base = static_cast<std::uint32_t>(lens[static_cast<std::size_t>(sym - 257)]);
    } else if (kind == code_kind::dist && sym >= 0 && sym < static_cast<int>(dists.size())) {
        extra = static_cast<std::uint32_t>(dext[static_cast<std::size_t>(sym)]);
        base = dists[static_cast<std::size_t>(sym)];
    }
    return static_cast<std::uint32_t>(sym) << 4 | extra << 13 | base << 17;
}
constexpr int entry_length(std::uint32_t e) { return static_cast<int>(e & 15); }
constexpr int entry_symbol(std::uint32_t e) { return static_cast<int>(e >> 4 & 0x1ff); }
constexpr int entry_extra(std::uint32_t e) { return static_cast<int>(e >> 13 & 15); }
constexpr std::uint32_t entry_base(std::uint32_t e) { return e >> 17; }

// A table of the codes of up to `root` bits of one Huffman code, indexed by
// the next `root` input bits (the first bit read lowest); an entry of code
// length 0 marks a longer code or none, which the canonical walk decides.
template <int root>
struct lookup {
    static_assert(root <= root_max);
    std::array<std::uint32_t, 1u << root> entry;

    void build(const huffman& h, code_kind kind) {
        entry.fill(0);
        unsigned code = 0;  // canonical code, most significant bit first
        int index = 0;
        for (int len = 1; len <= root; ++len) {
            for (int k = 0; k < h.count[len]; ++k, ++code) {
                const unsigned rev = reversed[code] >> (root_max - len);  // as the input delivers it
                const std::uint32_t e = symbol_entry(kind, h.symbol[index++]) | static_cast<std::uint32_t>(len);
                for (unsigned r = rev; r < entry.size(); r += 1u << len) entry[r] = e;
            }
            code <<= 1;
        }
    }
};

constexpr int lit_root = 10;
constexpr int dist_root = 8;

// One symbol by a table probe, falling back to the canonical walk for codes
// longer than the table and for bit patterns that are no code.
template <int root>
int decode_fast(wide& s, const lookup<root>& t, const huffman& h) {
    if (s.nbits < maxbits) s.refill();
    const std::uint32_t e = t.entry[s.hold & ((1u << root) - 1)];
    const int len = entry_length(e);
    if (len == 0) return s.decode(h);
    if (len > s.nbits) throw input_exhausted{};
    s.consume(len);
    return entry_symbol(e);
}

// stored: copies a stored block.  0 when done, area_full when it does not
// fit, err_stored_nlen when NLEN is not the complement of LEN.  Abandons
// the call when the header or the data is cut off.
//
// Format notes:
// - A stored block starts on a byte boundary: the bits left over from the
//   block header are dropped.
// - LEN and NLEN are 16-bit values written low byte first.
template <class R>
int stored(R& s) {
    s.align();
    if (s.in_len - s.in_pos < 4) throw input_exhausted{};
    const std::uint8_t* p = s.in + s.in_pos;
    const unsigned len = p[0] | (p[1] << 8), nlen = p[2] | (p[3] << 8);
    s.in_pos += 4;
    if (len != (~nlen & 0xffffu)) return err_stored_nlen;
    if (s.in_len - s.in_pos < len) throw input_exhausted{};
    if (!s.room(len)) return area_full;
    if (len != 0) std::memcpy(s.out + s.out_cnt, s.in + s.in_pos, len);
    s.in_pos += len;
    s.out_cnt += len;
    return 0;
}

// Copies len bytes from dist bytes back; an overlapping copy (dist < len)
// repeats the recent bytes, as a byte-by-byte copy does.
void copy_back(std::uint8_t* to, std::uint64_t dist, std::uint64_t len) {
    const std::uint8_t* from = to - dist;
    if (dist >= len) {
        // No overlap: short copies as two fixed-size moves that may cover
        // the same middle bytes twice.
        if (len >= 8 && len <= 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + len - 8, from + len - 8, 8);
        } else if (len >= 4 && len < 8) {
            std::memcpy(to, from, 4);
            std::memcpy(to + len - 4, from + len - 4, 4);
        } else if (len < 4) {
            for (std::uint64_t i = 0; i < len; ++i) to[i] = from[i];
        } else {
            std::memcpy(to, from, len);
        }
    } else if (dist == 1) {
        std::memset(to, *from, len);
    } else if (dist >= 8) {
        // Each eight bytes read were written before this step reads them.
        std::uint64_t i = 0;
        for (; i + 8 <= len; i += 8) std::memcpy(to + i, from + i, 8);
        for (; i < len; ++i) to[i] = from[i];
    } else {
        for (std::uint64_t i = 0; i < len; ++i) to[i] = from[i];
    }
}

// codes: decodes the symbols of one compressed block up to its end-of-block
// symbol.  0 at the end of the block, area_full when the output does not
// fit, negative on a format error.  Abandons the call when the input runs
// out.  `next` reads one symbol of a code.
//
// Format notes:
// - A length/distance pair may overlap the bytes it produces (distance 1,
//   length 10 repeats one byte ten times).
// - The fixed code has symbols 286 and 287 and distance codes 30 and 31;
//   they never occur in valid data.
template <class R, class Lit, class Dist>
int codes_with(R& s, Lit next_lit, Dist next_dist) {
    for (;;) {
        const int symbol = next_lit();
        if (symbol < 0) return symbol;
        if (symbol < 256) {
            if (s.out_cnt == s.out_cap && !s.room(1)) return area_full;
            s.out[s.out_cnt++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        if (symbol == 256) return 0;
        const int li = symbol - 257;
        if (li >= static_cast<int>(lens.size())) return err_no_symbol;
        const std::uint64_t len = static_cast<std::uint64_t>(lens[li] + s.bits(lext[li]));
        const int di = next_dist();
        if (di < 0) return di;
        const std::uint64_t dist = dists[di] + static_cast<std::uint64_t>(s.bits(dext[di]));
        if (dist > s.out_cnt) return err_distance;
        if (!s.room(len)) return area_full;
        copy_back(s.out + s.out_cnt, dist, len);
        s.out_cnt += len;
    }
}

int codes(serial& s, const huffman& lencode, const huffman& distcode) {
    return codes_with(s, [&] { return s.decode(lencode); }, [&] { return s.decode(distcode); });
}

constexpr int input_low = 2;  // codes_wide: fewer than 8 input bytes are left

// The body of codes for the wide reader while at least 8 input bytes are
// left: then one refill holds 56 bits or more, enough for a whole
// length/distance pair (15 + 5 + 15 + 13 bits), so no step inside a symbol
// can run out of input.  The reader's fields live in locals here, as stores
// into the output could otherwise change them; they go back into s before
// every exit and around the canonical walk that decodes codes longer than
// a table.  The results are those of codes, or input_low.
int codes_wide(wide& s, const huffman& lencode, const huffman& distcode, const lookup<lit_root>& lt,
               const lookup<dist_root>& dt) {
    std::uint64_t hold = s.hold, in_pos = s.in_pos, out_cnt = s.out_cnt;
    int nbits = s.nbits;
    const std::uint8_t* const in = s.in;
    std::uint8_t* out = s.out;
    std::uint64_t out_cap = s.out_cap;
    const std::uint64_t in_len = s.in_len;
    auto save = [&] {
        s.hold = hold;
        s.nbits = nbits;
        s.in_pos = in_pos;
        s.out_cnt = out_cnt;
    };
    auto load = [&] {
        hold = s.hold;
        nbits = s.nbits;
        in_pos = s.in_pos;
    };
    auto take = [&](int n) {
        const auto v = static_cast<std::uint32_t>(hold & ((1u << n) - 1));
        hold >>= n;
        nbits -= n;
        return v;
    };
    auto leave = [&](int result) {
        save();
        return result;
    };
    // Room for need more bytes, the area growing when it can.
    auto room = [&](std::uint64_t need) {
        if (out_cap - out_cnt >= need) return true;
        s.out_cnt = out_cnt;
        if (!s.room(need)) return false;
        out = s.out;
        out_cap = s.out_cap;
        return true;
    };
    // The entry of one symbol by a table probe, or by the canonical walk
    // over the state in s for a code longer than the table; false when the
    // walk finds no code (a format error).
    auto probe = [&]<int root>(const lookup<root>& t, const huffman& h, code_kind kind, std::uint32_t& e) {
        e = t.entry[hold & ((1u << root) - 1)];
        if (const int len = entry_length(e)) {
            take(len);
            return true;
        }
        save();
        const int sym = s.decode(h);
        load();
        if (sym < 0) return false;
        e = symbol_entry(kind, sym);
        return true;
    };
    while (in_len - in_pos >= 8) {
        refill8(in, in_pos, hold, nbits);

        std::uint32_t e;
        if (!probe(lt, lencode, code_kind::litlen, e)) return leave(err_no_symbol);
        const int symbol = entry_symbol(e);
        if (symbol < 256) {
            if (out_cnt == out_cap && !room(1)) return leave(area_full);
            out[out_cnt++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        if (symbol == 256) return leave(0);
        const int li = symbol - 257;
        if (li >= static_cast<int>(lens.size())) return leave(err_no_symbol);
        const std::uint64_t len = entry_base(e) + take(entry_extra(e));
        if (!probe(dt, distcode, code_kind::dist, e)) return leave(err_no_symbol);
        const std::uint64_t dist = entry_base(e) + take(entry_extra(e));
        if (dist > out_cnt) return leave(err_distance);
        if (out_cap - out_cnt < len && !room(len)) return leave(area_full);
        copy_back(out + out_cnt, dist, len);
        out_cnt += len;
    }
    return leave(input_low);
}

int codes(wide& s, const huffman& lencode, const huffman& distcode, const lookup<lit_root>& lt,
          const lookup<dist_root>& dt) {
    const int r = codes_wide(s, lencode, distcode, lt, dt);
    if (r != input_low) return r;
    // Near the end of the input every step checks what is left.
    return codes_with(s, [&] { return decode_fast(s, lt, lencode); },
                      [&] { return decode_fast(s, dt, distcode); });
}

int codes(wide& s, const huffman& lencode, const huffman& distcode) {
    lookup<lit_root> lt;
    lookup<dist_root> dt;
    lt.build(lencode, code_kind::litlen);
    dt.build(distcode, code_kind::dist);
    return codes(s, lencode, distcode, lt, dt);
}

// construct: fills h from the code lengths of n symbols (each 0..15).  0
// when the code is complete or has no codes at all, negative when it is
// over-subscribed, positive (the number of unused codes) when incomplete.
int construct(huffman& h, std::span<const std::int16_t> length) {
    // Counted in a local array: increments of the table itself would wait
    // on one another through memory.
    std::array<int, maxbits + 1> count{};
    for (std::int16_t len : length) ++count[static_cast<std::size_t>(len)];
    for (int len = 0; len <= maxbits; ++len) h.count[len] = static_cast<std::int16_t>(count[len]);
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

// The fixed code with the probe tables of the wide reader, built once in
// the process (the first fixed block that any thread meets builds it; the
// others wait for it) and shared read-only from then on.
struct fixed_code {
    std::array<std::int16_t, maxbits + 1> lencnt{}, distcnt{};
    std::array<std::int16_t, fixlcodes> lensym{};
    std::array<std::int16_t, maxdcodes> distsym{};
    huffman lencode{lencnt, lensym}, distcode{distcnt, distsym};
    lookup<lit_root> lit;
    lookup<dist_root> dist;

    fixed_code() {
        std::array<std::int16_t, fixlcodes> length{};
        for (int sym = 0; sym < fixlcodes; ++sym) length[sym] = sym < 144 ? 8 : sym < 256 ? 9 : sym < 280 ? 7 : 8;
        construct(lencode, length);
        std::array<std::int16_t, maxdcodes> dlength{};
        dlength.fill(5);
        construct(distcode, dlength);
        lit.build(lencode, code_kind::litlen);
        dist.build(distcode, code_kind::dist);
    }
    fixed_code(const fixed_code&) = delete;
    fixed_code& operator=(const fixed_code&) = delete;
};

const fixed_code& the_fixed_code() {
    static const fixed_code code;  // initialised once, safely across threads
    return code;
}

// fixed: decodes a block with the fixed code; the result of codes.
template <class R>
int fixed(R& s) {
    const fixed_code& f = the_fixed_code();
    if constexpr (std::is_same_v<R, wide>)
        return codes(s, f.lencode, f.distcode, f.lit, f.dist);
    else
        return codes(s, f.lencode, f.distcode);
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
template <class R>
int dynamic(R& s) {
    std::array<std::int16_t, maxcodes> length{};
    std::array<std::int16_t, maxbits + 1> lcnt, dcnt;
    std::array<std::int16_t, maxlcodes> lsym;
    std::array<std::int16_t, maxdcodes> dsym;
    huffman lc{lcnt, lsym}, dc{dcnt, dsym};

    const int nlen = s.bits(5) + 257, ndist = s.bits(5) + 1, ncode = s.bits(4) + 4;
    if (nlen > maxlcodes || ndist > maxdcodes) return err_counts;

    for (int i = 0; i < ncode; ++i) length[order[i]] = static_cast<std::int16_t>(s.bits(3));
    if (construct(lc, std::span(length).first(19)) != 0) return err_lencode;
    // The wide reader probes a table of the code-length code (lengths up to
    // 7 bits); the serial one walks the code.
    lookup<7> clt;
    if constexpr (std::is_same_v<R, wide>) clt.build(lc, code_kind::plain);
    auto next_length_symbol = [&] {
        if constexpr (std::is_same_v<R, wide>)
            return decode_fast(s, clt, lc);
        else
            return s.decode(lc);
    };

    int index = 0;
    while (index < nlen + ndist) {
        int symbol = next_length_symbol();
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
            repeat = 3 + s.bits(2);
        } else {
            repeat = symbol == 17 ? 3 + s.bits(3) : 11 + s.bits(7);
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
template <class R>
int blocks(R& s) {
    int last;
    do {
        last = s.bits(1);
        int err;
        switch (s.bits(2)) {
        case 0: err = stored(s); break;
        case 1: err = fixed(s); break;
        case 2: err = dynamic(s); break;
        default: err = err_block_type; break;
        }
        if (err != 0) return err;
    } while (!last);
    return 0;
}

// Format notes:
// - The RFC 1950 header is two bytes: the low four bits of the first give
//   the method (8 is DEFLATE); bit 5 of the second announces a preset
//   dictionary, which PDF streams never use.  The window size and the
//   header check value are not examined, nor is the Adler-32 trailer read.
template <class R>
std::int32_t run(const std::uint8_t* in, std::uint64_t in_len, std::uint8_t* out, std::uint64_t out_cap,
                 std::uint64_t* out_len, bytes_ptr* block = nullptr, std::uint64_t limit = 0) {
    std::uint64_t ignored;
    std::uint64_t& written = out_len ? *out_len : ignored;
    written = 0;
    const std::uint64_t area = block ? limit : out_cap;
    if (in_len < 2 || area > max_area || (in[0] & 0x0f) != 8 || (in[1] & 0x20) != 0) return -1;

    R s;
    s.in = in + 2;
    s.in_len = in_len - 2;
    s.out = out;
    s.out_cap = out_cap;
    s.block = block;
    s.limit = limit;
    int err;
    try {
        err = blocks(s);
    } catch (const input_exhausted&) {
        return -1;
    }
    if (err == area_full) return s.no_memory ? -1 : inflate_area_full;
    written = s.out_cnt;  // after the final block, or up to a format error
    return 0;
}

}  // namespace

std::int32_t inflate_decompress(const std::uint8_t* in, std::uint64_t in_len, std::uint8_t* out,
                                std::uint64_t out_cap, std::uint64_t* out_len) {
    return run<wide>(in, in_len, out, out_cap, out_len);
}

std::int32_t inflate_decompress_reference(const std::uint8_t* in, std::uint64_t in_len, std::uint8_t* out,
                                          std::uint64_t out_cap, std::uint64_t* out_len) {
    return run<serial>(in, in_len, out, out_cap, out_len);
}

std::int32_t inflate_decompress_growing(const std::uint8_t* in, std::uint64_t in_len, std::uint64_t limit,
                                        bytes_ptr& out, std::uint64_t* out_len) {
    out.reset();
    // The block starts at a little more than the input and doubles as
    // output arrives.
    const std::uint64_t first = std::min<std::uint64_t>(limit, in_len * 2 + 256);
    if (limit <= max_area) {
        out = bytes_alloc(static_cast<std::size_t>(first));
        if (!out) {
            if (out_len) *out_len = 0;
            return -1;
        }
    }
    const std::int32_t r = run<wide>(in, in_len, out.get(), out ? first : 0, out_len, &out, limit);
    if (r != 0) out.reset();
    return r;
}

}  // namespace tessary
