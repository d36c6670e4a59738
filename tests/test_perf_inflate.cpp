// The table-driven DEFLATE decoder against the bit-serial one: on valid,
// truncated, corrupted and random streams, and at every output-area size
// edge, both give the same result, the same out_len and the same bytes in
// the whole area.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "decode/inflate.h"

using namespace tessary;

namespace {

struct outcome {
    std::int32_t rc;
    std::uint64_t len;
    std::vector<std::uint8_t> area;  // the whole area, not only out_len bytes
    bool operator==(const outcome&) const = default;
};

using decoder = std::int32_t (*)(const std::uint8_t*, std::uint64_t, std::uint8_t*, std::uint64_t, std::uint64_t*);

outcome run(decoder f, const std::string& in, std::uint64_t cap) {
    outcome o{0, 777, std::vector<std::uint8_t>(cap, 0xA5)};
    o.rc = f(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), o.area.data(), cap, &o.len);
    return o;
}

// The two decoders agree on in with an area of cap bytes, and the growing
// block bounded by cap gives the same result and the same bytes; returns
// the reference result for further checks.
outcome expect_same(const std::string& in, std::uint64_t cap, const std::string& what) {
    const outcome ref = run(inflate_decompress_reference, in, cap);
    const outcome fast = run(inflate_decompress, in, cap);
    EXPECT_EQ(ref.rc, fast.rc) << what << " cap " << cap;
    EXPECT_EQ(ref.len, fast.len) << what << " cap " << cap;
    EXPECT_TRUE(ref.area == fast.area) << what << " cap " << cap << ": the areas differ";
    bytes_ptr block;
    std::uint64_t len = 555;
    const std::int32_t rc =
        inflate_decompress_growing(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), cap, block, &len);
    EXPECT_EQ(rc, ref.rc) << what << " cap " << cap << ", growing";
    EXPECT_EQ(len, ref.len) << what << " cap " << cap << ", growing";
    EXPECT_EQ(block != nullptr, rc == 0) << what << " cap " << cap << ", growing";
    if (rc == 0 && ref.rc == 0 && len == ref.len)
        EXPECT_TRUE(std::equal(block.get(), block.get() + len, ref.area.begin())) << what << " cap " << cap << ", growing";
    return ref;
}

std::string deflate(const std::string& data, int level, int strategy) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 15, 9, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    return out;
}

// Inputs that reach every kind of block and code.
struct sample {
    std::string name;
    std::string data;
};

std::vector<sample> samples() {
    std::mt19937 rng(1951);
    std::vector<sample> v;
    std::string random(3000, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    v.push_back({"random", random});

    static const char* words[] = {"BT ", "/F1 11 Tf ", "(Quarterly report) Tj ", "T* ", "ET\n", "72 740 Td ",
                                  "q 1 0 0 1 0 0 cm ", "Q\n", "0.5 g ", "re f\n"};
    std::string text;
    while (text.size() < 20000) text += words[rng() % std::size(words)];
    v.push_back({"content", text});

    v.push_back({"one byte repeated", std::string(5000, 'x')});
    v.push_back({"empty", ""});
    v.push_back({"single byte", "q"});

    // Symbol frequencies that grow like the Fibonacci numbers give the
    // longest codes zlib makes (15 bits), beyond any probe table.
    std::string skewed;
    unsigned long a = 1, b = 1;
    for (int sym = 0; sym < 22; ++sym) {
        skewed.append(static_cast<std::size_t>(a), static_cast<char>('A' + sym));
        const unsigned long c = a + b;
        a = b;
        b = c;
    }
    std::shuffle(skewed.begin(), skewed.end(), rng);
    v.push_back({"skewed", skewed});

    // Short runs far apart: long distances with many extra bits.
    std::string far;
    for (int i = 0; i < 400; ++i) far += random.substr(static_cast<std::size_t>(rng() % 2900), 40);
    v.push_back({"far matches", far});
    return v;
}

struct method {
    int level, strategy;
};
constexpr method methods[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
                              {9, Z_DEFAULT_STRATEGY}, {6, Z_FILTERED},         {6, Z_HUFFMAN_ONLY},
                              {6, Z_RLE},              {6, Z_FIXED}};

TEST(PerfInflate, ValidStreamsAtEveryAreaEdge) {
    for (const sample& s : samples()) {
        for (const method& m : methods) {
            const std::string z = deflate(s.data, m.level, m.strategy);
            const std::string what = s.name + " level " + std::to_string(m.level) + " strategy " +
                                     std::to_string(m.strategy);
            const std::uint64_t n = s.data.size();
            const outcome full = expect_same(z, n, what);
            ASSERT_EQ(full.rc, 0) << what;
            ASSERT_EQ(full.len, n) << what;
            ASSERT_TRUE(std::string(full.area.begin(), full.area.end()) == s.data) << what;
            // Every area from none to a little more than the result: each one
            // short of n fails in both at the same byte.
            std::set<std::uint64_t> caps;
            const std::uint64_t step = n > 600 ? n / 150 : 1;
            for (std::uint64_t cap = 0; cap < n; cap += step) caps.insert(cap);
            for (std::uint64_t k = 0; k <= 6; ++k)
                if (n + 3 >= k) caps.insert(n + 3 - k);
            for (std::uint64_t cap : caps) expect_same(z, cap, what);
        }
    }
}

TEST(PerfInflate, TruncatedStreams) {
    for (const sample& s : samples()) {
        for (const method& m : {methods[2], methods[5], methods[7], methods[0]}) {
            const std::string z = deflate(s.data, m.level, m.strategy);
            const std::string what = s.name + " level " + std::to_string(m.level);
            for (std::size_t cut = 0; cut < z.size(); cut += z.size() > 800 ? 19 : 1) {
                const outcome o = expect_same(z.substr(0, cut), s.data.size() + 16, what + " cut " + std::to_string(cut));
                // Short of the final block nothing decodes, unless a format
                // error came first.
                if (cut + 4 < z.size() && o.rc == 0) EXPECT_LE(o.len, s.data.size());
            }
        }
    }
}

TEST(PerfInflate, CorruptedStreams) {
    std::mt19937 rng(1950);
    int failures = 0, short_successes = 0;
    for (const sample& s : samples()) {
        for (const method& m : {methods[2], methods[5], methods[6], methods[7]}) {
            const std::string z = deflate(s.data, m.level, m.strategy);
            if (z.size() < 3) continue;
            for (int trial = 0; trial < 300; ++trial) {
                std::string bad = z;
                const int flips = 1 + static_cast<int>(rng() % 3);
                for (int f = 0; f < flips; ++f) {
                    // Mostly in the block headers and code descriptions at the front.
                    const std::size_t limit = trial % 2 ? std::min<std::size_t>(bad.size(), 80) : bad.size();
                    const std::size_t at = 2 + rng() % (limit - 2);
                    bad[at] = static_cast<char>(bad[at] ^ (1 << (rng() % 8)));
                }
                const std::uint64_t cap = trial % 3 == 0 ? s.data.size() / 2 : s.data.size() + 64;
                const outcome o = expect_same(bad, cap, s.name + " corrupted, trial " + std::to_string(trial));
                if (o.rc != 0) ++failures;
                else if (o.len < s.data.size()) ++short_successes;
            }
        }
    }
    // The damage reached both kinds of trouble.
    EXPECT_GT(failures, 100);
    EXPECT_GT(short_successes, 100);
}

// Random bytes behind a valid header: every block type, impossible codes,
// code descriptions of every shape.
TEST(PerfInflate, RandomData) {
    std::mt19937 rng(1952);
    for (int trial = 0; trial < 20000; ++trial) {
        std::string in = "\x78\x9c";
        const std::size_t n = rng() % 120;
        for (std::size_t i = 0; i < n; ++i) in += static_cast<char>(rng());
        // Make a dynamic block likely: final bit and type 2 in the first byte.
        if (trial % 2 && n > 0) in[2] = static_cast<char>((in[2] & ~7) | 5);
        expect_same(in, rng() % 600, "random trial " + std::to_string(trial));
        if (testing::Test::HasFailure()) break;
    }
}

// A fixed-code block with the distance codes 30 and 31, which exist in no
// table, and the length symbols 286 and 287: format errors in both, and out
// of input in both when the stream ends inside the 15 bits the walk reads.
TEST(PerfInflate, ImpossibleFixedSymbols) {
    // Bits least significant first; a Huffman code most significant first.
    struct bits {
        std::string out;
        int used = 0;
        void put(unsigned v, int n) {
            for (int i = 0; i < n; ++i) bit((v >> i) & 1);
        }
        void huff(unsigned code, int len) {
            for (int i = len - 1; i >= 0; --i) bit((code >> i) & 1);
        }
        void bit(unsigned b) {
            if (used % 8 == 0) out += '\0';
            out.back() = static_cast<char>(out.back() | (b << (used % 8)));
            ++used;
        }
    };
    for (unsigned dist_code : {29u, 30u, 31u}) {
        for (int pad_bytes : {0, 1, 2, 4}) {
            bits b;
            b.put(1, 1);
            b.put(1, 2);
            b.huff(0x30 + 'a', 8);  // literal a
            b.huff(0x30 + 'b', 8);  // literal b
            b.huff(1, 7);           // symbol 257: length 3
            b.huff(dist_code, 5);
            std::string in = "\x78\x9c" + b.out + std::string(static_cast<std::size_t>(pad_bytes), '\0');
            for (std::uint64_t cap : {0u, 1u, 2u, 5u, 100u})
                expect_same(in, cap, "distance code " + std::to_string(dist_code) + " pad " + std::to_string(pad_bytes));
        }
    }
    for (unsigned sym : {286u, 287u}) {
        bits b;
        b.put(1, 1);
        b.put(1, 2);
        b.huff(0x30 + 'a', 8);
        b.huff(0xc0 + (sym - 280), 8);
        const outcome o = expect_same("\x78\x9c" + b.out, 10, "symbol " + std::to_string(sym));
        EXPECT_EQ(o.rc, 0);
        EXPECT_EQ(o.len, 1u);
    }
}

}  // namespace
