// The DEFLATE decoder: zlib's streams of every kind decode to zlib's input,
// and the failure policy holds for hand-built damaged streams.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "decode/inflate.h"

using namespace tessary;
using namespace std::string_literals;

namespace {

struct result {
    std::int32_t rc;
    std::uint64_t len;
    std::string out;
};

// Decodes with an area of exactly cap bytes.
result inflate(const std::string& in, std::uint64_t cap) {
    std::vector<std::uint8_t> area(cap);
    std::uint64_t len = 12345;
    std::int32_t rc = inflate_decompress(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(),
                                         area.data(), cap, &len);
    std::string out(reinterpret_cast<const char*>(area.data()), rc == 0 ? len : 0);
    return {rc, len, out};
}

// zlib-wrapped (wbits 15) or raw (wbits -15) DEFLATE with a strategy.
std::string zlib_deflate(const std::string& data, int level, int strategy, int wbits = 15) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, wbits, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    return out;
}

std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

// Words from a small vocabulary: long matches, dynamic codes.
std::string text_bytes(std::size_t n, unsigned seed) {
    static const char* words[] = {"page ", "content ", "stream ", "BT ", "/F1 12 Tf ", "(Hello) Tj ",
                                  "ET\n", "q 1 0 0 1 72 720 cm ", "Q\n", "endstream "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) s += words[rng() % std::size(words)];
    s.resize(n);
    return s;
}

// Writes DEFLATE bits: fields least significant bit first, Huffman codes
// most significant bit first.
class bit_writer {
public:
    void put(unsigned value, int n) {
        for (int i = 0; i < n; ++i) bit((value >> i) & 1);
    }
    void huff(unsigned code, int len) {
        for (int i = len - 1; i >= 0; --i) bit((code >> i) & 1);
    }
    void bytes(const std::string& s) {
        align();
        out_ += s;
    }
    void align() { nbits_ = 0; }
    [[nodiscard]] std::string str() const { return out_; }

private:
    void bit(unsigned b) {
        if (nbits_ == 0) out_ += '\0';
        if (b) out_.back() = static_cast<char>(out_.back() | (1 << nbits_));
        nbits_ = (nbits_ + 1) & 7;
    }
    std::string out_ = "\x78\x9c";
    int nbits_ = 0;
};

// Canonical codes for a set of code lengths (RFC 1951, section 3.2.2).
std::vector<unsigned> canonical(const std::vector<int>& lengths) {
    int count[16] = {}, next[16] = {};
    for (int l : lengths) ++count[l];
    count[0] = 0;
    for (int len = 1, code = 0; len < 16; ++len) next[len] = code = (code + count[len - 1]) << 1;
    std::vector<unsigned> codes(lengths.size());
    for (std::size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i]) codes[i] = static_cast<unsigned>(next[lengths[i]]++);
    return codes;
}

// The fixed code of a literal/length symbol.
void fixed_symbol(bit_writer& w, int sym) {
    if (sym < 144) w.huff(0x30 + sym, 8);
    else if (sym < 256) w.huff(0x190 + sym - 144, 9);
    else if (sym < 280) w.huff(sym - 256, 7);
    else w.huff(0xc0 + sym - 280, 8);
}

// A stored block of s.
void stored_block(bit_writer& w, bool last, const std::string& s, bool bad_nlen = false) {
    w.put(last, 1);
    w.put(0, 2);
    w.align();
    const unsigned len = static_cast<unsigned>(s.size()), nlen = (~len & 0xffff) ^ (bad_nlen ? 1 : 0);
    w.put(len, 16);
    w.put(nlen, 16);
    w.bytes(s);
}

}  // namespace

// zlib's own streams: stored (level 0, also longer than one 65535-byte
// block), fixed, Huffman-only, run-length and dynamic blocks, every level.
TEST(InflateZlib, EveryLevelAndStrategyGivesZlibsInput) {
    const std::vector<std::string> inputs = {
        "", "a", random_bytes(100, 1), random_bytes(70000, 2), random_bytes(300000, 3),
        text_bytes(10, 4), text_bytes(5000, 5), text_bytes(200000, 6), std::string(100000, 'z'),
    };
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
    for (const std::string& data : inputs) {
        for (int level = 0; level <= 9; ++level) {
            for (int strategy : strategies) {
                if (level != 6 && strategy != Z_DEFAULT_STRATEGY) continue;  // strategies at one level
                const std::string z = zlib_deflate(data, level, strategy);
                SCOPED_TRACE("size " + std::to_string(data.size()) + " level " + std::to_string(level) +
                             " strategy " + std::to_string(strategy));
                // Exactly enough room succeeds; one byte less fails outright.
                result r = inflate(z, data.size());
                ASSERT_EQ(r.rc, 0);
                ASSERT_EQ(r.len, data.size());
                ASSERT_TRUE(r.out == data);
                if (!data.empty()) {
                    result small = inflate(z, data.size() - 1);
                    EXPECT_EQ(small.rc, inflate_area_full);
                    EXPECT_EQ(small.len, 0u);
                }
            }
        }
    }
}

// Every cut before the end of the final block fails with nothing reported
// (and not as a full area: more room would not help);
// the Adler-32 trailer is never read, so cuts inside it still succeed.
TEST(InflateZlib, EveryTruncationFails) {
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        const std::string data = text_bytes(3000, 7);
        const std::string z = zlib_deflate(data, 9, strategy);
        for (std::size_t cut = 0; cut < z.size(); ++cut) {
            result r = inflate(z.substr(0, cut), data.size());
            if (cut + 4 >= z.size()) {
                EXPECT_EQ(r.rc, 0) << cut;
                EXPECT_TRUE(r.out == data) << cut;
            } else {
                EXPECT_EQ(r.rc, -1) << cut;
                EXPECT_EQ(r.len, 0u) << cut;
            }
        }
    }
}

// The fixed tables are built by the first fixed block and then shared.
TEST(InflateZlib, FixedStreamsOneAfterAnother) {
    const std::string a = text_bytes(2000, 11), b = random_bytes(500, 12);
    const std::string za = zlib_deflate(a, 9, Z_FIXED), zb = zlib_deflate(b, 9, Z_FIXED);
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(inflate(za, a.size()).out == a);
        EXPECT_TRUE(inflate(zb, b.size()).out == b);
    }
}

struct inflate_case {
    const char* what;
    std::string in;
    std::uint64_t cap;
    std::int32_t rc;
    std::string out;  // with rc 0; with rc -1 out_len must be 0
};

std::string stream(void (*build)(bit_writer&)) {
    bit_writer w;
    build(w);
    return w.str();
}

// One final fixed-code block of symbols, each a length symbol followed by
// its five-bit distance code when `dist` is given (no extra bits: length
// symbol 257 is 3, distance codes 0 and 1 are 1 and 2).  Zero bits follow,
// so a case that reads on finds input.
struct fixed_op {
    int sym;
    int dist = -1;
};
std::string fixed_stream(std::initializer_list<fixed_op> ops) {
    bit_writer w;
    w.put(1, 1);
    w.put(1, 2);
    for (const fixed_op& op : ops) {
        fixed_symbol(w, op.sym);
        if (op.dist >= 0) w.huff(static_cast<unsigned>(op.dist), 5);
    }
    w.put(0, 16);
    return w.str();
}

TEST(InflateFailures, Table) {
    const std::string abc_stored = "\x78\x9c\x01\x03\x00\xfc\xff" "abc"s;
    const inflate_case cases[] = {
        {"stored abc", abc_stored, 3, 0, "abc"},
        {"stored abc, area of 2", abc_stored, 2, inflate_area_full, ""},
        {"one byte only", "\x78", 10, -1, ""},
        {"nothing", ""s, 10, -1, ""},
        {"method not 8", "\x79\x9c\x01\x03\x00\xfc\xff" "abc"s, 3, -1, ""},
        {"preset dictionary", "\x78\xbc\x01\x03\x00\xfc\xff" "abc"s, 3, -1, ""},
        {"wrong check value is not examined", "\x78\x00\x01\x03\x00\xfc\xff" "abc"s, 3, 0, "abc"},
        {"raw deflate without header", zlib_deflate("abcabcabc", 9, Z_DEFAULT_STRATEGY, -15), 100, -1, ""},
        {"header only", "\x78\x9c", 10, -1, ""},
        {"stored: LEN cut off", "\x78\x9c\x01\x03\x00\xfc"s, 3, -1, ""},
        {"stored: data cut off", "\x78\x9c\x01\x03\x00\xfc\xff" "ab"s, 3, -1, ""},
        {"stored: NLEN wrong", stream([](bit_writer& w) { stored_block(w, true, "abc", true); }), 3, 0, ""},
        {"stored block after a good one, NLEN wrong",
         stream([](bit_writer& w) {
             stored_block(w, false, "abc");
             stored_block(w, true, "def", true);
         }),
         6, 0, "abc"},
        {"block type 3 after a good block",
         stream([](bit_writer& w) {
             stored_block(w, false, "abc");
             w.put(1, 1);
             w.put(3, 2);
         }),
         6, 0, "abc"},
        {"two good blocks", stream([](bit_writer& w) {
             stored_block(w, false, "abc");
             stored_block(w, true, "def");
         }),
         6, 0, "abcdef"},
        {"no final block", stream([](bit_writer& w) { stored_block(w, false, "abc"); }), 6, -1, ""},
        {"fixed: distance 1 repeats the byte", fixed_stream({{'a'}, {257, 0}, {256}}), 4, 0, "aaaa"},
        {"fixed: distance before the first byte", fixed_stream({{'a'}, {257, 1}, {256}}), 4, 0, "a"},
        {"fixed: copy does not fit", fixed_stream({{'a'}, {257, 0}, {256}}), 3, inflate_area_full, ""},
        {"fixed: length symbol 286", fixed_stream({{'a'}, {286}}), 4, 0, "a"},
        {"fixed: distance symbol 30", fixed_stream({{'a'}, {257, 30}}), 4, 0, "a"},
        {"fixed: literal does not fit", fixed_stream({{'a'}, {'b'}, {256}}), 1, inflate_area_full, ""},
    };
    for (const auto& c : cases) {
        result r = inflate(c.in, c.cap);
        EXPECT_EQ(r.rc, c.rc) << c.what;
        if (c.rc == 0) EXPECT_EQ(r.out, c.out) << c.what;
        else EXPECT_EQ(r.len, 0u) << c.what;
    }
}

namespace {

// A description of one dynamic block, and what to spoil in it.
struct dynamic_block {
    std::vector<int> lit;   // literal/length code lengths (HLIT + 257 of them)
    std::vector<int> dist;  // distance code lengths
    std::vector<int> clen = std::vector<int>(19, 0);  // code-length code lengths, by symbol
    int hlit_override = -1;                           // a raw HLIT field
    bool repeat_first = false;                        // start the lengths with symbol 16
    bool repeat_past = false;                         // end them with a run past the end
};

// The code-length code used unless a case spoils it: complete, with
// symbols 0..12 of four bits and 13..18 of five.
std::vector<int> good_clen() {
    std::vector<int> c(19, 4);
    for (int s = 13; s < 19; ++s) c[s] = 5;
    return c;
}

constexpr int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Writes the block header and code lengths (zero runs as symbols 17/18).
void dynamic_header(bit_writer& w, const dynamic_block& b) {
    w.put(1, 1);
    w.put(2, 2);
    w.put(b.hlit_override >= 0 ? b.hlit_override : static_cast<unsigned>(b.lit.size() - 257), 5);
    w.put(static_cast<unsigned>(b.dist.size() - 1), 5);
    w.put(15, 4);  // all 19 code-length code lengths
    for (int s : order) w.put(static_cast<unsigned>(b.clen[s]), 3);
    const std::vector<unsigned> cc = canonical(b.clen);
    auto sym = [&](int s) { w.huff(cc[s], b.clen[s]); };
    if (b.repeat_first) {
        sym(16);
        w.put(0, 2);
    }
    std::vector<int> all = b.lit;
    all.insert(all.end(), b.dist.begin(), b.dist.end());
    if (b.repeat_past) all.pop_back();  // replaced by a run of three below
    for (std::size_t i = 0; i < all.size();) {
        std::size_t run = 0;
        while (i + run < all.size() && all[i + run] == 0 && run < 138) ++run;
        if (run >= 11) {
            sym(18);
            w.put(static_cast<unsigned>(run - 11), 7);
        } else if (run >= 3) {
            sym(17);
            w.put(static_cast<unsigned>(run - 3), 3);
        } else {
            sym(all[i]);
            run = 1;
        }
        i += run;
    }
    if (b.repeat_past) {
        sym(17);
        w.put(0, 3);
    }
}

// "ab" then length 3 at distance 1, with the literal code a, b, 256, 257
// all of two bits and distance symbol 0 of one bit.
dynamic_block abbbb_block() {
    dynamic_block b;
    b.lit.assign(258, 0);
    b.lit['a'] = b.lit['b'] = b.lit[256] = b.lit[257] = 2;
    b.dist = {1};
    b.clen = good_clen();
    return b;
}

std::string dynamic_stream(const dynamic_block& b, bool with_data = true) {
    bit_writer w;
    stored_block(w, false, "xyz");
    dynamic_header(w, b);
    if (with_data) {
        const std::vector<unsigned> lc = canonical(b.lit), dc = canonical(b.dist);
        for (int s : {int('a'), int('b'), 257}) w.huff(lc[s], b.lit[s]);
        w.huff(dc[0], b.dist[0]);
        w.huff(lc[256], b.lit[256]);
    }
    w.put(0, 32);  // enough bits that no case runs out of input
    return w.str();
}

}  // namespace

// Each spoiled code description ends decoding with success and only the
// bytes of the stored block before it.
TEST(InflateDynamic, CodeDescriptions) {
    struct dyn_case {
        const char* what;
        dynamic_block block;
        std::string out;
    };
    std::vector<dyn_case> cases;
    cases.push_back({"single one-bit distance code decodes", abbbb_block(), "xyzabbbb"});
    {
        dynamic_block b = abbbb_block();
        b.dist = {1, 1};  // a complete two-symbol distance code
        cases.push_back({"two one-bit distance codes", b, "xyzabbbb"});
    }
    {
        dynamic_block b = abbbb_block();
        b.clen[18] = 0;  // incomplete code-length code
        cases.push_back({"incomplete code-length code", b, "xyz"});
    }
    {
        dynamic_block b = abbbb_block();
        b.clen[0] = 3;  // over-subscribed code-length code
        cases.push_back({"over-subscribed code-length code", b, "xyz"});
    }
    {
        dynamic_block b = abbbb_block();
        b.hlit_override = 30;  // 287 literal/length codes
        cases.push_back({"more than 286 literal/length codes", b, "xyz"});
    }
    {
        dynamic_block b = abbbb_block();
        b.repeat_first = true;
        cases.push_back({"repeat with no previous length", b, "xyz"});
    }
    {
        dynamic_block b = abbbb_block();
        b.repeat_past = true;  // a run of three zeros from the last length on
        cases.push_back({"repeat past the last length", b, "xyz"});
    }
    {
        dynamic_block b = abbbb_block();
        b.lit[256] = 0;
        b.lit['c'] = 2;
        cases.push_back({"end-of-block symbol without a code", b, "xyz"});
    }
    {
        dynamic_block b = abbbb_block();
        b.lit['c'] = 2;  // five two-bit codes
        cases.push_back({"over-subscribed literal code", b, "xyz"});
    }
    {
        dynamic_block b = abbbb_block();
        b.lit['b'] = 3;  // leaves one three-bit code unused
        cases.push_back({"incomplete literal code", b, "xyz"});
    }
    {
        dynamic_block b = abbbb_block();
        b.dist = {2, 0, 2};  // two of four two-bit codes used
        cases.push_back({"incomplete distance code", b, "xyz"});
    }
    for (const auto& c : cases) {
        result r = inflate(dynamic_stream(c.block), 100);
        EXPECT_EQ(r.rc, 0) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
    }
}

// A distance code with no codes at all is accepted; using it is a format
// error, and a block of literals only decodes.
TEST(InflateDynamic, EmptyDistanceCode) {
    dynamic_block b = abbbb_block();
    b.dist = {0};
    EXPECT_EQ(inflate(dynamic_stream(b), 100).out, "xyzab");
}

// The area bound is checked before anything else; an area of exactly 1 GiB
// is accepted.
TEST(InflateArea, OneGibibyteBound) {
    const std::string z = "\x78\x9c\x01\x03\x00\xfc\xff" "abc"s;
    const auto* in = reinterpret_cast<const std::uint8_t*>(z.data());
    std::uint8_t small[4];
    std::uint64_t len = 7;
    EXPECT_EQ(inflate_decompress(in, z.size(), small, 1073741825ull, &len), -1);
    EXPECT_EQ(len, 0u);

    // A mapping of 1 GiB whose pages are only committed when written.
    const std::size_t gib = 1073741824;
    void* map = mmap(nullptr, gib, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) GTEST_SKIP() << "skipped: cannot map 1 GiB";
    std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> area(static_cast<std::uint8_t*>(map),
                                                               [](std::uint8_t* p) { munmap(p, 1073741824); });
    len = 7;
    ASSERT_EQ(inflate_decompress(in, z.size(), area.get(), gib, &len), 0);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(area.get()), 3), "abc");
}
