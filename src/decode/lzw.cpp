// lzw: the decoder of LZWDecode stream data.
//
// PDF's LZW variant with its default parameters: codes of 9 to 12 bits
// packed most significant bit first, 256 clears the string table, 257 ends
// the data, and the code width grows one code earlier than the table alone
// would need ("early change").  Of the filter parameters only /EarlyChange
// reaches it, from the filter chain, as the choice of that last rule.  The
// decoder writes into an area the caller provides, or into a block that
// grows up to a limit; output that does not fit fails the call.  Like the DEFLATE decoder it is
// written to be read, not to be fast: strings are spelled out through the
// prefix chain one byte at a time.
#include "decode/lzw.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/mem.h"

namespace tessary {
namespace {

constexpr int clear_code = 256;
constexpr int end_code = 257;
constexpr int first_free = 258;
constexpr int table_size = 4096;  // 12-bit codes

// The decoder state of one call.
struct lzw_state {
    const std::uint8_t* in;
    std::uint64_t in_len;
    std::uint64_t bitpos = 0;  // of the next code, from the first bit of in
    int width = 9;
    int next = first_free;     // next free table entry
    int limit = 512;           // 1 << width
    std::array<std::int16_t, table_size> prefix{};
    std::array<std::uint8_t, table_size> suffix{};
    int prev = -1;             // previous code, -1 when there is none
    int early = 1;             // /EarlyChange: widths grow one code early (1) or not (0)
};

// The next code of s.width bits, or -1 when fewer bits remain.
int lzw_read_code(lzw_state& s) {
    int code = 0;
    for (int i = 0; i < s.width; ++i, ++s.bitpos) {
        const std::uint64_t byte = s.bitpos >> 3;
        if (byte >= s.in_len) return -1;
        code = (code << 1) | ((s.in[byte] >> (7 - (s.bitpos & 7))) & 1);
    }
    return code;
}

// Back to the state after a clear code: 9-bit codes, an empty table.
void lzw_clear(lzw_state& s) {
    s.width = 9;
    s.next = first_free;
    s.limit = 512;
    s.prev = -1;
}

// Spells the string of code k (below 256, or a table entry below s.next)
// into scratch so that it ends just before `end`; returns where it starts.
// Every prefix is an earlier entry, so the chain ends, and no string is
// longer than the 4096-byte scratch block.
int lzw_spell(const lzw_state& s, int k, std::uint8_t* scratch, int end) {
    int pos = end;
    while (k >= first_free && pos > 1) {
        scratch[--pos] = s.suffix[k];
        k = s.prefix[k];
    }
    scratch[--pos] = static_cast<std::uint8_t>(k);
    return pos;
}

}  // namespace

namespace {

// The output: the caller's fixed area, or a block that doubles as output
// arrives up to a limit.
struct lzw_out {
    std::uint8_t* out;
    std::uint64_t cap;
    bytes_ptr* block = nullptr;
    std::uint64_t limit = 0;
    bool no_memory = false;

    bool room(std::uint64_t written, std::uint64_t need) {
        if (cap - written >= need) return true;
        if (!block) return false;
        const int r = grow_block(*block, cap, written, need, limit);
        no_memory = r < 0;
        out = block->get();
        return r > 0;
    }
};

// Format notes:
// - A code may name the entry that is about to be added (it equals the next
//   free entry): the encoder emitted a string followed at once by itself
//   plus its first byte.  Its string is the previous string plus that
//   string's own first byte.
// - Widths grow one code early: the first 10-bit code follows the addition
//   of entry 510, not 511.  With the table full (4096 entries) nothing more
//   is added and codes stay 12 bits wide until a clear code.
// - The end-of-data code is optional; input that ends, even in the middle of
//   a code, ends the data.
// - A code the table cannot explain (above the next free entry, or a table
//   code arriving right after a clear) ends the data; what was decoded so
//   far is kept.
std::int32_t lzw_run(const std::uint8_t* in, std::uint64_t in_len, lzw_out& o, std::uint64_t* out_len,
                     int early = 1) {
    bytes_ptr scratch = bytes_alloc(table_size);
    if (!scratch) return -1;
    lzw_state s{.in = in, .in_len = in_len};
    s.early = early == 0 ? 0 : 1;
    std::uint64_t written = 0;

    for (;;) {
        const int k = lzw_read_code(s);
        if (k < 0 || k == end_code) break;
        if (k == clear_code) {
            lzw_clear(s);
            continue;
        }
        int start;
        if (k < 256 || k < s.next) {
            start = lzw_spell(s, k, scratch.get(), table_size);
        } else if (k == s.next && s.prev >= 0) {
            start = lzw_spell(s, s.prev, scratch.get(), table_size - 1);
            scratch[table_size - 1] = scratch[start];
        } else {
            break;  // a code the table cannot explain: the data ends here
        }
        const std::uint64_t len = static_cast<std::uint64_t>(table_size - start);
        if (!o.room(written, len)) return o.no_memory ? -1 : lzw_area_full;
        std::memcpy(o.out + written, scratch.get() + start, len);
        written += len;

        if (s.prev >= 0 && s.next < table_size) {
            s.prefix[s.next] = static_cast<std::int16_t>(s.prev);
            s.suffix[s.next] = scratch[start];
            ++s.next;
            if (s.next + s.early == s.limit && s.width < 12) {
                ++s.width;
                s.limit *= 2;
            }
        }
        s.prev = k;
    }
    if (out_len) *out_len = written;
    return 0;
}

}  // namespace

std::int32_t lzw_decompress(const std::uint8_t* in, std::uint64_t in_len, std::uint8_t* out,
                            std::uint64_t out_cap, std::uint64_t* out_len) {
    lzw_out o{out, out_cap};
    return lzw_run(in, in_len, o, out_len);
}

std::int32_t lzw_decompress_growing(const std::uint8_t* in, std::uint64_t in_len, std::uint64_t limit,
                                    bytes_ptr& out, std::uint64_t* out_len, int early_change) {
    const std::uint64_t first = std::min<std::uint64_t>(limit, in_len * 2 + 256);
    out = first > SIZE_MAX ? nullptr : bytes_alloc(static_cast<std::size_t>(first));
    if (!out) return -1;
    lzw_out o{out.get(), first, &out, limit};
    const std::int32_t r = lzw_run(in, in_len, o, out_len, early_change);
    if (r != 0) out.reset();
    return r;
}

}  // namespace tessary
