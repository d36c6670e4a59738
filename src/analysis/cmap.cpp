// The CMap reader: the text of a ToUnicode stream or of an embedded
// encoding CMap turned into code space ranges and two lookup tables, one
// from codes to Unicode text and one from codes to CIDs.
//
// A CMap is a PostScript program, but only a handful of its operators carry
// the map; everything else (the header dictionaries, CIDSystemInfo, the
// resource-defining boilerplate) is read as tokens and passed over.  The
// blocks that matter are
//
//   n begincodespacerange <lo> <hi> ... endcodespacerange
//   n beginbfchar   <src> <dst> ... endbfchar
//   n beginbfrange  <lo> <hi> <dst> | [<dst> ...] ... endbfrange
//   n begincidchar  <src> cid ... endcidchar
//   n begincidrange <lo> <hi> cid ... endcidrange
//
// with /WMode n and /Name usecmap beside them.  The counts in front of the
// blocks are not trusted; a block runs to its end keyword, or to the first
// other keyword when a damaged file leaves the end keyword out, so one bad
// block does not swallow the rest of the map.
//
// A range is kept as one entry however many codes it spans, so a range over
// every two-byte code costs the same as a single code.  The entries of a
// kind are indexed after each parse by cutting the key space (code length,
// code) into pieces, each owned by the entry read last among those covering
// it; a lookup is one binary search.  Reading a child CMap after its parent
// therefore lets the child win, and within one CMap a later entry wins over
// an earlier one.
//
// Format notes:
// - A code's length is the length of its hex string: <41> and <0041> are
//   different codes, and the two ends of a range must have the same length.
// - Code space ranges bound every byte separately: <8140> <9FFC> admits
//   first bytes 81..9F and second bytes 40..FC, not every value between
//   8140 and 9FFC.  Mapping ranges (bfrange, cidrange) are plain intervals
//   of the code read as one big-endian number.
// - A bfrange destination string is raised by (code - lo) in its last
//   UTF-16 unit.  The unit is raised as a code point after surrogate pairs
//   are joined, so a range whose destination ends in a pair (a character
//   past U+FFFF) steps through characters, not through low surrogates.
// - Destinations are UTF-16BE and may hold several characters ("fi" for a
//   ligature).  A destination with an odd number of bytes has its last byte
//   read as a unit of its own, so <41> is "A"; an odd number of hex digits
//   has the missing last digit taken as 0.  Names in the place of a
//   destination (/space in old files) and empty strings map nothing.
#include "analysis/cmap.h"

#include <algorithm>
#include <new>
#include <numeric>

#include "foundation/scan.h"

namespace tessary {
namespace {

constexpr std::size_t max_entries = 1000000;  // mappings of both kinds together
constexpr std::size_t max_array = 65536;      // elements of one bfrange array
constexpr std::size_t max_text = 4194304;     // code points of all destinations
constexpr std::size_t max_dst_bytes = 512;    // 256 UTF-16 units in one destination
constexpr std::size_t max_spaces = 256;       // code space ranges
constexpr std::size_t max_name = 127;         // bytes kept of the usecmap name
constexpr char32_t replacement = 0xFFFD;

enum class tok : std::uint8_t { end, hex, name, number, keyword, open_array, close_array, other };

// One token.  text is the name without its slash, the keyword or the
// number; a hex string keeps its first max_dst_bytes bytes in bytes and
// counts all of them in size.
struct token {
    tok kind = tok::end;
    std::string_view text;
    std::size_t size = 0;
    std::array<std::uint8_t, max_dst_bytes> bytes{};
};

struct lexer {
    std::string_view s;
    std::size_t pos = 0;

    void skip_white_and_comments() {
        while (pos < s.size()) {
            const auto c = static_cast<unsigned char>(s[pos]);
            if (is_pdf_white(c)) {
                ++pos;
            } else if (c == '%') {
                while (pos < s.size() && s[pos] != '\n' && s[pos] != '\r') ++pos;
            } else {
                return;
            }
        }
    }

    // A literal string is only passed over; its escapes matter only in so
    // far as \) does not close it.  An unclosed one runs to the end.
    void skip_literal() {
        int depth = 1;
        ++pos;
        while (pos < s.size() && depth > 0) {
            const char c = s[pos++];
            if (c == '\\') {
                if (pos < s.size()) ++pos;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            }
        }
    }

    // Reads the hex string at pos ('<' not yet passed).  White space inside
    // is allowed.  Any other character that is not a hex digit, or the end
    // of the text before '>', spoils the string: the token becomes `other`
    // and reading goes on at that character, so a string whose '>' is
    // missing at the end of a line (the next one starting with '<') costs
    // only its own entry.
    void read_hex(token& t) {
        ++pos;
        t.size = 0;
        int high = -1;
        auto put = [&t](std::uint8_t b) {
            if (t.size < t.bytes.size()) t.bytes[t.size] = b;
            ++t.size;
        };
        while (pos < s.size()) {
            const auto c = static_cast<unsigned char>(s[pos]);
            if (c == '>') {
                ++pos;
                if (high >= 0) put(static_cast<std::uint8_t>(high << 4));
                t.kind = tok::hex;
                return;
            }
            if (is_pdf_white(c)) {
                ++pos;
                continue;
            }
            const int v = hex_digit(c);
            if (v < 0) break;
            ++pos;
            if (high < 0) {
                high = v;
            } else {
                put(static_cast<std::uint8_t>(high << 4 | v));
                high = -1;
            }
        }
        t.kind = tok::other;
    }

    // Fills t with the next token; tok::end at the end of the text.  Every
    // call but the last moves pos forward.
    void next(token& t) {
        t.text = {};
        t.size = 0;
        skip_white_and_comments();
        if (pos >= s.size()) {
            t.kind = tok::end;
            return;
        }
        const auto c = static_cast<unsigned char>(s[pos]);
        const bool doubled = pos + 1 < s.size() && s[pos + 1] == s[pos];
        switch (c) {
        case '(':
            skip_literal();
            t.kind = tok::other;
            return;
        case '<':
            if (doubled) {
                pos += 2;
                t.kind = tok::other;
            } else {
                read_hex(t);
            }
            return;
        case '>':
            pos += doubled ? 2 : 1;
            t.kind = tok::other;
            return;
        case '[':
            ++pos;
            t.kind = tok::open_array;
            return;
        case ']':
            ++pos;
            t.kind = tok::close_array;
            return;
        case '/': {
            const std::size_t start = ++pos;
            while (pos < s.size() && is_pdf_regular(static_cast<unsigned char>(s[pos]))) ++pos;
            t.kind = tok::name;
            t.text = s.substr(start, pos - start);
            return;
        }
        default:
            break;
        }
        if (!is_pdf_regular(c)) {  // ) { }
            ++pos;
            t.kind = tok::other;
            return;
        }
        const std::size_t start = pos;
        while (pos < s.size() && is_pdf_regular(static_cast<unsigned char>(s[pos]))) ++pos;
        t.text = s.substr(start, pos - start);
        const bool numeric = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        t.kind = numeric ? tok::number : tok::keyword;
    }
};

// The value of a number token that is a whole number from 0 to 2^32 - 1;
// false for anything else (a sign other than '+', a fraction, a radix).
bool as_uint(const token& t, std::uint32_t& v) {
    if (t.kind != tok::number) return false;
    std::string_view d = t.text;
    if (!d.empty() && d.front() == '+') d.remove_prefix(1);
    if (d.empty()) return false;
    std::uint64_t n = 0;
    for (char c : d) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n > 0xFFFFFFFFu) return false;
    }
    v = static_cast<std::uint32_t>(n);
    return true;
}

struct src_code {
    std::uint32_t value = 0;
    std::uint8_t len = 0;
};

// The code of a hex string of 1 to 4 bytes; false for any other token.
bool as_code(const token& t, src_code& c) {
    if (t.kind != tok::hex || t.size < 1 || t.size > 4) return false;
    c.len = static_cast<std::uint8_t>(t.size);
    c.value = 0;
    for (std::size_t i = 0; i < t.size; ++i) c.value = c.value << 8 | t.bytes[i];
    return true;
}

bool room_for_entry(const cmap& m) {
    return m.unicode.entries.size() + m.cids.entries.size() < max_entries;
}

// Adds the mapping of lo..hi to the UTF-16BE text of t.  Skipped when t is
// not a hex string or is empty, or a bound is reached.
void add_unicode(cmap& m, std::uint8_t len, std::uint32_t lo, std::uint32_t hi, const token& t) {
    if (t.kind != tok::hex || t.size == 0 || !room_for_entry(m)) return;
    const std::size_t n = std::min(t.size, t.bytes.size());
    std::array<char32_t, max_dst_bytes / 2 + 1> cps;  // filled up to count
    std::size_t count = 0;
    for (std::size_t i = 0; i < n;) {
        char32_t u = t.bytes[i];
        if (i + 1 < n) u = u << 8 | t.bytes[i + 1];
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const char32_t low = static_cast<char32_t>(t.bytes[i]) << 8 | t.bytes[i + 1];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = replacement;
        cps[count++] = u;
    }
    if (m.text.size() + count > max_text) return;
    cmap_entry e;
    e.lo = lo;
    e.hi = hi;
    e.value = static_cast<std::uint32_t>(m.text.size());
    e.count = static_cast<std::uint16_t>(count);
    e.len = len;
    m.unicode.entries.push_back(e);
    m.text.append(cps.data(), count);
    m.code_lengths = static_cast<std::uint8_t>(m.code_lengths | 1u << len);
}

void add_cid(cmap& m, std::uint8_t len, std::uint32_t lo, std::uint32_t hi, std::uint32_t cid) {
    if (!room_for_entry(m)) return;
    cmap_entry e;
    e.lo = lo;
    e.hi = hi;
    e.value = cid;
    e.len = len;
    m.cids.entries.push_back(e);
    m.code_lengths = static_cast<std::uint8_t>(m.code_lengths | 1u << len);
}

void add_space(cmap& m, const src_code& lo, const src_code& hi) {
    if (m.spaces.size() >= max_spaces) return;
    codespace_range r;
    r.len = lo.len;
    for (int i = 0; i < lo.len; ++i) {
        const int shift = 8 * (lo.len - 1 - i);
        r.lo[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(lo.value >> shift);
        r.hi[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(hi.value >> shift);
    }
    m.spaces.push_back(r);
}

// Passes over the rest of an array whose '[' has been read, nested arrays
// included.  A keyword ends it early and is left to be read again.
void skip_array(lexer& lx, token& t) {
    std::size_t depth = 1;
    for (;;) {
        const std::size_t at = lx.pos;
        lx.next(t);
        if (t.kind == tok::end) return;
        if (t.kind == tok::keyword) {
            lx.pos = at;
            return;
        }
        if (t.kind == tok::open_array) ++depth;
        if (t.kind == tok::close_array && --depth == 0) return;
    }
}

// Reads the destination array of the bfrange lo..hi, '[' read: element k
// maps the code lo + k.  Elements past hi or past max_array are read and
// dropped; an element that is not a hex string maps nothing but keeps its
// place.
void read_range_array(lexer& lx, token& t, cmap& m, const src_code& lo, const src_code& hi) {
    std::size_t k = 0;
    for (;;) {
        const std::size_t at = lx.pos;
        lx.next(t);
        switch (t.kind) {
        case tok::end:
        case tok::close_array:
            return;
        case tok::keyword:
            lx.pos = at;
            return;
        case tok::open_array:
            skip_array(lx, t);
            break;
        case tok::hex:
            if (k < max_array && k <= hi.value - lo.value) {
                const auto code = lo.value + static_cast<std::uint32_t>(k);
                add_unicode(m, lo.len, code, code, t);
            }
            break;
        default:
            break;
        }
        if (k < max_array) ++k;
    }
}

enum class block { codespace, bfchar, bfrange, cidchar, cidrange, notdef };

// Reads the entries of one block up to its end keyword (begin keyword
// read).  An entry starts at a hex string of 1 to 4 bytes; anything else
// where an entry should start is dropped, which brings a block with a stray
// operand back in step.  An entry whose operands are unfit is skipped.
void read_block(lexer& lx, token& t, cmap& m, block kind, std::string_view end_word) {
    const int operands = kind == block::codespace || kind == block::bfchar || kind == block::cidchar ? 2 : 3;
    int slot = 0;
    src_code lo, hi;
    bool hi_ok = false;
    for (;;) {
        const std::size_t at = lx.pos;
        lx.next(t);
        if (t.kind == tok::end) return;
        if (t.kind == tok::keyword) {
            if (t.text != end_word) lx.pos = at;
            return;
        }
        if (slot == 0) {
            if (t.kind == tok::open_array) skip_array(lx, t);
            else if (as_code(t, lo)) slot = 1;
            continue;
        }
        if (slot == 1 && operands == 3) {
            if (t.kind == tok::open_array) skip_array(lx, t);
            hi_ok = as_code(t, hi) && hi.len == lo.len && hi.value >= lo.value;
            slot = 2;
            continue;
        }
        slot = 0;
        std::uint32_t cid = 0;
        switch (kind) {
        case block::codespace: {
            src_code top;
            if (as_code(t, top) && top.len == lo.len && top.value >= lo.value) add_space(m, lo, top);
            break;
        }
        case block::bfchar:
            add_unicode(m, lo.len, lo.value, lo.value, t);
            break;
        case block::cidchar:
            if (as_uint(t, cid)) add_cid(m, lo.len, lo.value, lo.value, cid);
            break;
        case block::bfrange:
            if (t.kind == tok::open_array) {
                if (hi_ok) read_range_array(lx, t, m, lo, hi);
                else skip_array(lx, t);
            } else if (hi_ok) {
                add_unicode(m, lo.len, lo.value, hi.value, t);
            }
            break;
        case block::cidrange:
            if (hi_ok && as_uint(t, cid)) add_cid(m, lo.len, lo.value, hi.value, cid);
            break;
        case block::notdef:
            break;
        }
        if (t.kind == tok::open_array && kind != block::bfrange) skip_array(lx, t);
    }
}

std::uint64_t key_of(std::uint8_t len, std::uint32_t code) {
    return static_cast<std::uint64_t>(len) << 32 | code;
}

// Rebuilds the lookup index of t from its entries: a sweep over the points
// where entries start and end, keeping the entries that cover the current
// point in a heap by position, the last read on top.  Entries that have
// ended are dropped from the heap only when they come to the top, which is
// enough since only the top is asked for.  The index is replaced only when
// the whole of it could be built; on an allocation failure the old one stays
// (it refers to entries that are all still there).
void build_index(cmap_table& t) {
    const auto& es = t.entries;
    const std::size_t n = es.size();
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    auto lo_key = [&es](std::uint32_t i) { return key_of(es[i].len, es[i].lo); };
    auto hi_key = [&es](std::uint32_t i) { return key_of(es[i].len, es[i].hi); };
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return lo_key(a) < lo_key(b); });
    std::vector<std::uint64_t> points;
    points.reserve(2 * n);
    for (std::uint32_t i = 0; i < n; ++i) {
        points.push_back(lo_key(i));
        points.push_back(hi_key(i) + 1);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());

    std::vector<std::uint64_t> starts;
    std::vector<std::uint32_t> winners;
    std::vector<std::uint32_t> heap;
    std::size_t next = 0;
    for (const std::uint64_t p : points) {
        while (next < n && lo_key(order[next]) <= p) {
            heap.push_back(order[next++]);
            std::push_heap(heap.begin(), heap.end());
        }
        while (!heap.empty() && hi_key(heap.front()) < p) {
            std::pop_heap(heap.begin(), heap.end());
            heap.pop_back();
        }
        const std::uint32_t w = heap.empty() ? cmap_table::no_entry : heap.front();
        if (winners.empty() ? w != cmap_table::no_entry : w != winners.back()) {
            starts.push_back(p);
            winners.push_back(w);
        }
    }
    t.starts.swap(starts);
    t.winners.swap(winners);
}

// The entry that owns the code of len bytes, or nullptr.
const cmap_entry* find(const cmap_table& t, std::uint32_t code, int len) {
    if (len < 1 || len > 4 || t.starts.size() != t.winners.size()) return nullptr;
    const std::uint64_t key = key_of(static_cast<std::uint8_t>(len), code);
    const auto it = std::upper_bound(t.starts.begin(), t.starts.end(), key);
    if (it == t.starts.begin()) return nullptr;
    const std::uint32_t w = t.winners[static_cast<std::size_t>(it - t.starts.begin()) - 1];
    if (w >= t.entries.size()) return nullptr;
    const cmap_entry& e = t.entries[w];
    if (e.len != len || code < e.lo || code > e.hi) return nullptr;
    return &e;
}

bool in_space(const codespace_range& r, std::string_view s, std::size_t pos) {
    for (std::size_t i = 0; i < r.len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if (b < r.lo[i] || b > r.hi[i]) return false;
    }
    return true;
}

}  // namespace

void cmap_parse(std::string_view text, cmap& m) {
    try {
        lexer lx{text};
        token t;
        std::string_view name;  // the name just before the current token, if it was one
        for (;;) {
            std::string_view previous_name;
            std::swap(previous_name, name);
            lx.next(t);
            if (t.kind == tok::end) break;
            if (t.kind == tok::name) {
                name = t.text;
                continue;
            }
            if (t.kind == tok::number) {
                std::uint32_t v = 0;
                if (previous_name == "WMode" && as_uint(t, v) && v <= 0x7FFFFFFF)
                    m.wmode = static_cast<std::int32_t>(v);
                continue;
            }
            if (t.kind != tok::keyword) continue;
            const std::string_view w = t.text;
            if (w == "begincodespacerange") read_block(lx, t, m, block::codespace, "endcodespacerange");
            else if (w == "beginbfchar") read_block(lx, t, m, block::bfchar, "endbfchar");
            else if (w == "beginbfrange") read_block(lx, t, m, block::bfrange, "endbfrange");
            else if (w == "begincidchar") read_block(lx, t, m, block::cidchar, "endcidchar");
            else if (w == "begincidrange") read_block(lx, t, m, block::cidrange, "endcidrange");
            else if (w == "beginnotdefrange") read_block(lx, t, m, block::notdef, "endnotdefrange");
            else if (w == "usecmap" && !previous_name.empty())
                m.usecmap.assign(previous_name.substr(0, max_name));
        }
    } catch (const std::bad_alloc&) {
        // What was read before memory ran out is kept.
    }
    try {
        build_index(m.unicode);
        build_index(m.cids);
    } catch (const std::bad_alloc&) {
    }
}

int cmap_next_code(const cmap& m, std::string_view s, std::size_t pos, std::uint32_t& code) {
    code = 0;
    if (pos >= s.size()) return 0;
    const std::size_t left = std::min<std::size_t>(s.size() - pos, 4);
    std::size_t n = 0;
    if (m.spaces.empty()) {
        n = m.code_lengths == 1u << 2 ? 2 : 1;
    } else {
        for (std::size_t len = 1; len <= left && n == 0; ++len)
            for (const codespace_range& r : m.spaces)
                if (r.len == len && in_space(r, s, pos)) {
                    n = len;
                    break;
                }
        if (n == 0) {
            // No range admits the bytes: take the length of the shortest
            // range that admits the first byte, else a single byte.
            const auto b = static_cast<unsigned char>(s[pos]);
            for (const codespace_range& r : m.spaces)
                if (r.len >= 1 && r.len <= 4 && b >= r.lo[0] && b <= r.hi[0] && (n == 0 || r.len < n))
                    n = r.len;
            if (n == 0) n = 1;
        }
    }
    n = std::min(n, left);
    for (std::size_t i = 0; i < n; ++i) code = code << 8 | static_cast<unsigned char>(s[pos + i]);
    return static_cast<int>(n);
}

bool cmap_unicode(const cmap& m, std::uint32_t code, int len, std::u32string& out) {
    const cmap_entry* e = find(m.unicode, code, len);
    if (!e || e->count == 0 || e->value > m.text.size() || m.text.size() - e->value < e->count) return false;
    const std::size_t old = out.size();
    try {
        out.append(m.text, e->value, e->count);
        const std::uint64_t last = static_cast<std::uint64_t>(out.back()) + (code - e->lo);
        const bool valid = last <= 0x10FFFF && !(last >= 0xD800 && last <= 0xDFFF);
        out.back() = valid ? static_cast<char32_t>(last) : replacement;
    } catch (const std::bad_alloc&) {
        out.resize(old);
        return false;
    }
    return true;
}

bool cmap_cid(const cmap& m, std::uint32_t code, int len, std::uint32_t& cid) {
    const cmap_entry* e = find(m.cids, code, len);
    if (!e) return false;
    const std::uint64_t v = static_cast<std::uint64_t>(e->value) + (code - e->lo);
    if (v > 0xFFFFFFFFu) return false;
    cid = static_cast<std::uint32_t>(v);
    return true;
}

bool cmap_empty(const cmap& m) { return m.unicode.entries.empty() && m.cids.entries.empty(); }

}  // namespace tessary
