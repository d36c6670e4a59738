// The LZW decoder: hand-packed code sequences for the edge cases, and
// round trips through an encoder written here.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "decode/lzw.h"
#include "support.h"

using namespace tessary;
using namespace std::string_literals;

namespace {

constexpr std::uint64_t untouched = 0xdeadbeef;

struct result {
    std::int32_t rc;
    std::uint64_t len;  // `untouched` when the decoder left it alone
    std::string out;
};

// Decodes with an area of exactly cap bytes; the block that grows as output
// arrives, bounded by cap, must give the same result and bytes.
result lzw(const std::string& in, std::uint64_t cap) {
    std::vector<std::uint8_t> area(cap);
    std::uint64_t len = untouched;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(in.data());
    std::int32_t rc = lzw_decompress(bytes, in.size(), area.data(), cap, &len);
    const result r{rc, len, rc == 0 ? std::string(reinterpret_cast<const char*>(area.data()), len) : ""};
    bytes_ptr block;
    std::uint64_t grown_len = untouched;
    const std::int32_t grown_rc = lzw_decompress_growing(bytes, in.size(), cap, block, &grown_len);
    EXPECT_EQ(grown_rc, rc) << "growing, cap " << cap;
    EXPECT_EQ(grown_len, len) << "growing, cap " << cap;
    if (grown_rc == 0 && rc == 0 && grown_len == len)
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.get()), grown_len), r.out) << "growing, cap " << cap;
    return r;
}

std::string pack(const std::vector<std::pair<int, int>>& codes) {
    test::code_packer p;
    for (auto [code, width] : codes) p.put(code, width);
    return p.str();
}


std::string random_bytes(std::size_t n, unsigned seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() % static_cast<unsigned>(alphabet));
    return s;
}

const std::string nine = "\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01"s;
const std::string ten = "\x2d\x2d\x2d\x2d\x2d\x41\x2d\x2d\x2d\x42"s;

// Codes 0..n-1 as literals, 9 bits wide, after a clear code.
std::vector<std::pair<int, int>> literals(int n) {
    std::vector<std::pair<int, int>> codes = {{256, 9}};
    for (int i = 0; i < n; ++i) codes.push_back({i, 9});
    return codes;
}

std::vector<std::pair<int, int>> operator+(std::vector<std::pair<int, int>> a,
                                           const std::vector<std::pair<int, int>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string bytes_upto(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(i);
    return s;
}

}  // namespace

TEST(Lzw, Cases) {
    struct lzw_case {
        const char* what;
        std::string in;
        std::uint64_t cap;
        std::int32_t rc;
        std::string out;
    };
    const lzw_case cases[] = {
        {"nine-byte example", nine, 100, 0, ten},
        {"exact area", nine, 10, 0, ten},
        {"without its end code", nine.substr(0, 8), 100, 0, ten},
        {"area of 9", nine, 9, lzw_area_full, ""},
        {"no clear code first", pack({{45, 9}, {258, 9}, {258, 9}, {65, 9}, {259, 9}, {66, 9}, {257, 9}}), 100, 0,
         ten},
        {"empty input", "", 100, 0, ""},
        {"a code cut off", pack({{256, 9}, {65, 9}, {0x3f, 6}}), 100, 0, "A"},
        {"code equal to the next entry", pack({{256, 9}, {65, 9}, {258, 9}, {257, 9}}), 100, 0, "AAA"},
        {"next entry twice", pack({{256, 9}, {65, 9}, {258, 9}, {259, 9}, {257, 9}}), 100, 0, "AAAAAA"},
        {"input after the end code is ignored", pack({{65, 9}, {257, 9}, {66, 9}}), 100, 0, "A"},
        {"clear forgets the table", pack({{65, 9}, {66, 9}, {256, 9}, {67, 9}, {258, 9}}), 100, 0, "ABCCC"},
        // Codes the table cannot explain end the data; what came before stays.
        {"code above the next entry", pack({{256, 9}, {65, 9}, {300, 9}, {66, 9}}), 100, 0, "A"},
        {"table code with no previous code", pack({{256, 9}, {258, 9}, {65, 9}}), 100, 0, ""},
        {"table code right after a clear", pack({{65, 9}, {66, 9}, {256, 9}, {258, 9}}), 100, 0, "AB"},
        // 254 literals add entries 258..510; the next code is 10 bits wide.
        {"first 10-bit code after entry 510", pack(literals(254) + std::vector<std::pair<int, int>>{{258, 10}, {257, 10}}),
         1000, 0, bytes_upto(254) + "\x00\x01"s},
        {"clear after widening", pack(literals(254) + std::vector<std::pair<int, int>>{{256, 10}, {65, 9}, {66, 9}, {258, 9}}),
         1000, 0, bytes_upto(254) + "ABAB"},
        // With 253 literals the width is still 9: a 10-bit code would misread.
        {"last 9-bit code", pack(literals(253) + std::vector<std::pair<int, int>>{{258, 9}, {257, 9}}), 1000, 0,
         bytes_upto(253) + "\x00\x01"s},
    };
    for (const auto& c : cases) {
        result r = lzw(c.in, c.cap);
        EXPECT_EQ(r.rc, c.rc) << c.what;
        if (c.rc == 0) {
            EXPECT_EQ(r.out, c.out) << c.what;
            EXPECT_EQ(r.len, c.out.size()) << c.what;
        } else {
            EXPECT_EQ(r.len, untouched) << c.what;
        }
    }
}

TEST(Lzw, NullOutLenIsAllowed) {
    std::vector<std::uint8_t> area(10);
    EXPECT_EQ(lzw_decompress(reinterpret_cast<const std::uint8_t*>(nine.data()), nine.size(), area.data(), 10, nullptr), 0);
    EXPECT_EQ(std::string(area.begin(), area.end()), ten);
}

// Random and repetitive data through the encoder and back, with and without
// clear codes when the table fills, and without the end code.
TEST(Lzw, RoundTrips) {
    const std::vector<std::string> inputs = {
        "a", "ab", random_bytes(100, 1), random_bytes(5000, 2), random_bytes(100000, 3),
        random_bytes(200000, 4, 3),  // long strings, many table fills
        std::string(300000, '\0'),   // strings hundreds of bytes long
        random_bytes(50000, 5, 16),
    };
    int clears = 0;
    for (const std::string& data : inputs) {
        for (bool clear : {true, false}) {
            for (bool end : {true, false}) {
                SCOPED_TRACE("size " + std::to_string(data.size()) + (clear ? " clear" : " full") +
                             (end ? " end" : " no end"));
                const std::string enc = test::lzw_encode(data, clear, end, &clears);
                result r = lzw(enc, data.size());
                ASSERT_EQ(r.rc, 0);
                ASSERT_TRUE(r.out == data);
                result small = lzw(enc, data.size() - 1);
                EXPECT_EQ(small.rc, lzw_area_full);
                EXPECT_EQ(small.len, untouched);
            }
        }
    }
    EXPECT_GE(clears, 40);  // the inputs do fill the table, again and again
}

// /EarlyChange 0: the code widths grow one code later.  Data that fills the
// table, with and without clear codes, decodes with the late change and
// not with the early one.
TEST(Lzw, LateChange) {
    std::mt19937 rng(64);
    std::string data;
    for (int k = 0; k < 40000; ++k) data += static_cast<char>('a' + rng() % 7);
    for (bool clear : {true, false}) {
        const std::string late = test::lzw_encode(data, clear, true, nullptr, false);
        bytes_ptr block;
        std::uint64_t len = 0;
        const auto* in = reinterpret_cast<const std::uint8_t*>(late.data());
        ASSERT_EQ(lzw_decompress_growing(in, late.size(), 1 << 20, block, &len, 0), 0) << clear;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.get()), len), data) << clear;
        const std::int32_t rc = lzw_decompress_growing(in, late.size(), 1 << 20, block, &len, 1);
        EXPECT_TRUE(rc != 0 || std::string(reinterpret_cast<const char*>(block.get()), len) != data) << clear;
    }
}
