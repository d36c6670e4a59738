// The stream predictors: hand-worked rows for each PNG filter and for TIFF
// differencing at every sample size, round trips through encoders written
// here for random rows of every parameter set, and the cross-reference
// streams qpdf writes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "decode/predict.h"
#include "cli_run.h"
#include "support.h"

using namespace tessary;

namespace {

using row_bytes = std::vector<std::uint8_t>;

predictor_params params(int predictor, int colors, int bpc, int columns) {
    return predictor_params{.predictor = predictor, .colors = colors, .bits_per_component = bpc, .columns = columns};
}

// The output of a call that must succeed.
row_bytes undo(const predictor_params& p, const row_bytes& data) {
    row_bytes out{0xEE};
    EXPECT_TRUE(undo_predictor(p, data, out)) << "predictor " << p.predictor << " colors " << p.colors << " bpc "
                                               << p.bits_per_component << " columns " << p.columns;
    return out;
}

struct worked_case {
    const char* what;
    int colors, bpc, columns;
    row_bytes in, want;
};

// Each case is run under every PNG predictor value: the tag bytes decide.
void check_png(const std::vector<worked_case>& cases) {
    for (const auto& c : cases)
        for (int predictor = 10; predictor <= 15; ++predictor)
            EXPECT_EQ(undo(params(predictor, c.colors, c.bpc, c.columns), c.in), c.want)
                << c.what << ", predictor " << predictor;
}

TEST(PngFilters, EachFilterOnWorkedRows) {
    check_png({
        {"None", 1, 8, 4, {0, 1, 2, 3, 4, 0, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"Sub wraps at 256", 1, 8, 4, {1, 10, 5, 250, 10}, {10, 15, 9, 19}},
        {"Sub on a second row ignores the first", 1, 8, 2, {0, 7, 7, 1, 1, 1}, {7, 7, 1, 2}},
        {"Up", 1, 8, 3, {0, 100, 200, 255, 2, 1, 100, 1}, {100, 200, 255, 101, 44, 0}},
        {"Up on the first row adds zeros", 1, 8, 3, {2, 7, 8, 9}, {7, 8, 9}},
        {"Average, first row", 1, 8, 3, {3, 10, 20, 30}, {10, 25, 42}},
        {"Average, second row", 1, 8, 3, {0, 10, 25, 42, 3, 1, 2, 3}, {10, 25, 42, 6, 17, 32}},
        // 100 + 255 halves to 177; wrapping the sum at 256 first would give 49.
        {"Average sums in 9 bits", 1, 8, 2, {0, 200, 255, 3, 0, 1}, {200, 255, 100, 178}},
        {"Paeth, first row is Sub", 1, 8, 3, {4, 10, 5, 250}, {10, 15, 9}},
        {"An unknown tag keeps its row, which is the row above the next", 1, 8, 2,
         {0, 1, 2, 7, 9, 9, 2, 1, 1, 255, 5, 6}, {1, 2, 9, 9, 10, 10, 5, 6}},
    });
}

// Paeth picks the left (a), upper (b) or upper-left (c) byte nearest to
// a + b - c; ties go to a, then b.  Each case is a two-column image whose
// first row is c b and whose second row's first byte decodes to a.
TEST(PngFilters, PaethPicksNearestWithTiesToLeftThenUp) {
    struct pick_case {
        const char* what;
        std::uint8_t a, b, c, picked;
    };
    const pick_case cases[] = {
        {"left", 55, 50, 50, 55},         // pa 0, pb 5, pc 5
        {"up", 20, 60, 10, 60},           // pa 50, pb 10, pc 60
        {"upper-left", 58, 42, 50, 50},   // pa 8, pb 8, pc 0
        {"left over upper-left", 4, 13, 10, 4},  // pa 3, pb 6, pc 3
        {"up over upper-left", 13, 4, 10, 4},    // pa 6, pb 3, pc 3
    };
    for (const auto& c : cases) {
        // The second row's first byte has only b above it: Paeth adds c.
        const row_bytes in{0, c.c, c.b, 4, static_cast<std::uint8_t>(c.a - c.c), 1};
        const row_bytes want{c.c, c.b, c.a, static_cast<std::uint8_t>(1 + c.picked)};
        EXPECT_EQ(undo(params(12, 1, 8, 2), in), want) << c.what;
    }
}

TEST(PngFilters, TagsMixAcrossRows) {
    check_png({{"None, Sub, Up, Average, Paeth, unknown, Up", 1, 8, 3,
                {0, 1, 2, 3, 1, 1, 1, 1, 2, 1, 1, 1, 3, 2, 2, 2, 4, 1, 1, 1, 7, 9, 9, 9, 2, 1, 1, 1},
                {1, 2, 3, 1, 2, 3, 2, 3, 4, 3, 5, 6, 4, 6, 7, 9, 9, 9, 10, 10, 10}}});
}

// Sub reaches back a whole pixel: the bytes per pixel decide which byte a
// byte is added to.  A row of twelve 1s shows the distance.
TEST(PngFilters, BytesPerPixel) {
    const row_bytes ones{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    check_png({
        {"1 (gray 8)", 1, 8, 12, ones, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"2 (gray 16)", 1, 16, 6, ones, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}},
        {"2 (two colors of 8)", 2, 8, 6, ones, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}},
        {"3 (RGB 8)", 3, 8, 4, ones, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
        {"4 (CMYK 8)", 4, 8, 3, ones, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}},
        {"6 (RGB 16)", 3, 16, 2, ones, {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}},
    });
}

// Below 8 bits a pixel is a part of a byte and the filters step one byte;
// rows still end on a byte boundary.
TEST(PngFilters, SubByteSamplesStepOneByte) {
    check_png({
        {"1 bit, 16 columns", 1, 1, 16, {1, 0x10, 0x20}, {0x10, 0x30}},
        {"2 bits, 3 colors: 6 bits, one byte a pixel", 3, 2, 4, {1, 0x10, 0x20, 0x30}, {0x10, 0x30, 0x60}},
        {"4 bits, 2 colors", 2, 4, 3, {1, 0x10, 0x20, 0x30}, {0x10, 0x30, 0x60}},
        // 3 colors of 4 bits make 12-bit pixels; bytes per pixel is taken
        // as 12 / 8 rounded down, so still 1.
        {"4 bits, 3 colors", 3, 4, 2, {1, 0x10, 0x20, 0x30}, {0x10, 0x30, 0x60}},
        // 18 bits a row: 3 bytes, so the second row starts at the fifth byte.
        {"rows of 18 bits", 3, 2, 3, {0, 1, 2, 3, 2, 1, 1, 1}, {1, 2, 3, 2, 3, 4}},
        {"rows of 12 bits", 1, 4, 3, {0, 0xAB, 0xC0, 2, 1, 1}, {0xAB, 0xC0, 0xAC, 0xC1}},
    });
}

TEST(PngFilters, ShortLastRow) {
    check_png({
        {"two bytes of four", 1, 8, 4, {0, 1, 2, 3, 4, 2, 1, 1}, {1, 2, 3, 4, 2, 3}},
        {"a tag byte alone", 1, 8, 4, {0, 1, 2, 3, 4, 2}, {1, 2, 3, 4}},
        {"only row, short", 1, 8, 4, {1, 5, 5}, {5, 10}},
        {"Paeth, short", 3, 8, 2, {0, 1, 2, 3, 4, 5, 6, 4, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 2, 3, 4, 5}},
        {"nothing", 1, 8, 4, {}, {}},
    });
}

TEST(TiffPredictor, WorkedRows) {
    struct tiff_case {
        const char* what;
        int colors, bpc, columns;
        row_bytes in, want;
    };
    const tiff_case cases[] = {
        {"8 bits, gray; each row starts afresh", 1, 8, 4, {1, 1, 1, 1, 5, 250, 10, 0}, {1, 2, 3, 4, 5, 255, 9, 9}},
        {"8 bits, RGB: the same component of the pixel to the left", 3, 8, 2,
         {10, 20, 30, 1, 2, 3, 100, 100, 100, 200, 200, 200}, {10, 20, 30, 11, 22, 33, 100, 100, 100, 44, 44, 44}},
        {"16 bits: big-endian, the carry goes into the high byte", 1, 16, 3,
         {0x01, 0xFF, 0x00, 0x01, 0x01, 0x00}, {0x01, 0xFF, 0x02, 0x00, 0x03, 0x00}},
        {"16 bits, two colors, wrapping at 2^16", 2, 16, 2,
         {0x00, 0x10, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x02}, {0x00, 0x10, 0xFF, 0xFF, 0x00, 0x11, 0x00, 0x01}},
        {"1 bit: each bit added to the one before, modulo 2", 1, 1, 8, {0x80, 0xA0}, {0xFF, 0xC0}},
        // 10 columns: 2 bytes a row, the last 6 bits padding left alone.
        {"1 bit, padded rows", 1, 1, 10, {0x80, 0x3F, 0x80, 0x00}, {0xFF, 0xFF, 0xFF, 0xC0}},
        {"2 bits", 1, 2, 4, {0x55}, {0x6C}},  // 1 1 1 1 -> 1 2 3 0
        {"2 bits, two colors", 2, 2, 2, {0x6F}, {0x61}},  // 1 2 3 3 -> 1 2 0 1
        {"4 bits, padded rows", 1, 4, 3, {0x1F, 0xF7, 0x21, 0x10}, {0x10, 0xF7, 0x23, 0x40}},
        {"4 bits, three colors", 3, 4, 2, {0x12, 0x3F, 0xFF}, {0x12, 0x30, 0x12}},
        {"8 bits, short last row", 1, 8, 4, {1, 1, 1, 1, 2, 2}, {1, 2, 3, 4, 2, 4}},
        {"4 bits, short last row", 1, 4, 6, {0x11, 0x11, 0x11, 0x11}, {0x12, 0x34, 0x56, 0x12}},
        // The third sample has lost its low byte: its high byte adds the
        // previous sample's high byte, no carry.
        {"16 bits, short last row ending inside a sample", 1, 16, 4,
         {0x01, 0xFF, 0x00, 0x01, 0x05}, {0x01, 0xFF, 0x02, 0x00, 0x07}},
    };
    for (const auto& c : cases) EXPECT_EQ(undo(params(2, c.colors, c.bpc, c.columns), c.in), c.want) << c.what;
}

TEST(Predictor, NoneCopies) {
    const row_bytes data{0, 1, 2, 250, 4};
    EXPECT_EQ(undo(params(1, 1, 8, 1), data), data);
    // The row parameters mean nothing without a predictor.
    EXPECT_EQ(undo(params(1, 0, 7, -5), data), data);
}

TEST(Predictor, BadParametersRefused) {
    const predictor_params bad[] = {
        params(0, 1, 8, 1),  params(3, 1, 8, 1),   params(9, 1, 8, 1),  params(16, 1, 8, 1),
        params(-1, 1, 8, 1), params(12, 0, 8, 1),  params(12, 33, 8, 1), params(2, -1, 8, 1),
        params(12, 1, 0, 1), params(12, 1, 3, 1),  params(2, 1, 32, 1), params(12, 1, -8, 1),
        params(12, 1, 8, 0), params(2, 1, 8, -1),
        // Rows past 2^28 bytes, and the products past the range of int.
        params(12, 1, 8, (1 << 28) + 1), params(2, 32, 16, INT_MAX), params(12, 32, 16, 1 << 23),
    };
    const row_bytes data{0, 1, 2, 3};
    for (const auto& p : bad) {
        row_bytes out{9, 9};
        EXPECT_FALSE(undo_predictor(p, data, out)) << p.predictor << " " << p.colors << " " << p.bits_per_component
                                                   << " " << p.columns;
        EXPECT_TRUE(out.empty());
    }
    // The largest row taken: nothing is held for it beyond the data.
    EXPECT_EQ(undo(params(12, 1, 8, 1 << 28), data), (row_bytes{1, 2, 3}));
    EXPECT_EQ(undo(params(2, 32, 16, 1 << 22), data), data);
}

TEST(Predictor, DataMayBeAViewOfOut) {
    row_bytes buffer{0, 1, 2, 3, 1, 1, 1, 1};
    ASSERT_TRUE(undo_predictor(params(12, 1, 8, 3), buffer, buffer));
    EXPECT_EQ(buffer, (row_bytes{1, 2, 3, 1, 2, 3}));
    buffer = {1, 1, 1};
    ASSERT_TRUE(undo_predictor(params(2, 1, 8, 3), buffer, buffer));
    EXPECT_EQ(buffer, (row_bytes{1, 2, 3}));
}

// The encoders: what a producer does to its rows.

struct shape {
    int colors, bpc, columns;
    std::size_t row;  // bytes
    std::size_t bpp;
};

shape shape_of(int colors, int bpc, int columns) {
    const std::size_t bits = static_cast<std::size_t>(colors) * static_cast<std::size_t>(bpc) *
                             static_cast<std::size_t>(columns);
    return {colors, bpc, columns, (bits + 7) / 8, std::max<std::size_t>(1, static_cast<std::size_t>(colors * bpc / 8))};
}

int paeth_choice(int a, int b, int c) {
    const int p = a + b - c;
    if (std::abs(p - a) <= std::abs(p - b) && std::abs(p - a) <= std::abs(p - c)) return a;
    return std::abs(p - b) <= std::abs(p - c) ? b : c;
}

// Filters raw (rows of s.row bytes, the last maybe short) with the tag
// each row gets from tag_of(row index).
template <class Tag>
row_bytes png_encode(const shape& s, const row_bytes& raw, Tag tag_of) {
    row_bytes out;
    for (std::size_t at = 0, r = 0; at < raw.size(); at += s.row, ++r) {
        const std::size_t n = std::min(s.row, raw.size() - at);
        const int tag = tag_of(r);
        out.push_back(static_cast<std::uint8_t>(tag));
        for (std::size_t i = 0; i < n; ++i) {
            const int x = raw[at + i];
            const int a = i >= s.bpp ? raw[at + i - s.bpp] : 0;
            const int b = at ? raw[at - s.row + i] : 0;
            const int c = at && i >= s.bpp ? raw[at - s.row + i - s.bpp] : 0;
            int pred = 0;
            if (tag == 1) pred = a;
            if (tag == 2) pred = b;
            if (tag == 3) pred = (a + b) / 2;
            if (tag == 4) pred = paeth_choice(a, b, c);
            out.push_back(static_cast<std::uint8_t>(x - pred));
        }
    }
    return out;
}

// The row's samples as numbers, bpc bits each, the last one of a 16-bit
// row that ends after its high byte holding only that byte (in its high
// half), and back again.
std::vector<unsigned> unpack(const shape& s, const std::uint8_t* row, std::size_t n) {
    std::vector<unsigned> v;
    const auto samples = static_cast<std::size_t>(s.colors) * static_cast<std::size_t>(s.columns);
    if (s.bpc == 16) {
        for (std::size_t i = 0; i < n; i += 2) v.push_back(unsigned{row[i]} << 8 | (i + 1 < n ? row[i + 1] : 0));
    } else if (s.bpc == 8) {
        v.assign(row, row + n);
    } else {
        const auto bpc = static_cast<std::size_t>(s.bpc);
        for (std::size_t k = 0; k < samples && (k + 1) * bpc <= n * 8; ++k)
            v.push_back((row[k * bpc / 8] >> (8 - bpc - k * bpc % 8)) & ((1u << bpc) - 1));
    }
    return v;
}

void pack(const shape& s, const std::vector<unsigned>& v, std::uint8_t* row, std::size_t n) {
    if (s.bpc == 16) {
        for (std::size_t k = 0; k < v.size(); ++k) {
            row[2 * k] = static_cast<std::uint8_t>(v[k] >> 8);
            if (2 * k + 1 < n) row[2 * k + 1] = static_cast<std::uint8_t>(v[k]);
        }
    } else if (s.bpc == 8) {
        for (std::size_t k = 0; k < v.size(); ++k) row[k] = static_cast<std::uint8_t>(v[k]);
    } else {
        const auto bpc = static_cast<std::size_t>(s.bpc);
        for (std::size_t k = 0; k < v.size(); ++k) {
            const auto shift = 8 - bpc - k * bpc % 8;
            auto& byte = row[k * bpc / 8];
            byte = static_cast<std::uint8_t>((byte & ~(((1u << bpc) - 1) << shift)) | (v[k] << shift));
        }
    }
}

// Each sample minus the same component of the pixel to its left, modulo
// 2^bpc; a lone high byte at the end minus the high byte before it.
row_bytes tiff_encode(const shape& s, const row_bytes& raw) {
    row_bytes out = raw;
    const unsigned mask = s.bpc == 16 ? 0xFFFF : (1u << s.bpc) - 1;
    const auto colors = static_cast<std::size_t>(s.colors);
    for (std::size_t at = 0; at < raw.size(); at += s.row) {
        const std::size_t n = std::min(s.row, raw.size() - at);
        const std::vector<unsigned> v = unpack(s, raw.data() + at, n);
        std::vector<unsigned> d = v;
        for (std::size_t k = colors; k < v.size(); ++k) d[k] = (v[k] - v[k - colors]) & mask;
        if (s.bpc == 16 && n % 2 && v.size() > colors)
            d.back() = ((v.back() >> 8) - (v[v.size() - 1 - colors] >> 8)) << 8 & 0xFF00;
        pack(s, d, out.data() + at, n);
    }
    return out;
}

// Random rows of every parameter set, whole and with a short last row,
// through each encoding and back.
TEST(Predictor, RoundTripsThroughEncoders) {
    std::mt19937 rng(7);
    int runs = 0;
    for (int colors : {1, 2, 3, 4, 5, 32})
        for (int bpc : {1, 2, 4, 8, 16})
            for (int columns : {1, 2, 3, 7, 64}) {
                const shape s = shape_of(colors, bpc, columns);
                for (std::size_t extra : std::set<std::size_t>{0, 1 % s.row, s.row / 2, s.row - 1}) {
                    row_bytes raw(s.row * 4 + extra);
                    for (auto& b : raw) b = static_cast<std::uint8_t>(rng());
                    const std::string what = "colors " + std::to_string(colors) + " bpc " + std::to_string(bpc) +
                                             " columns " + std::to_string(columns) + " bytes " +
                                             std::to_string(raw.size());
                    for (int tag = 0; tag <= 5; ++tag) {  // 5: a tag of its own for every row
                        const row_bytes encoded = png_encode(s, raw, [&](std::size_t r) {
                            return tag < 5 ? tag : static_cast<int>((r * 7 + 3) % 5);
                        });
                        const int predictor = 10 + (runs++ % 6);
                        EXPECT_EQ(undo(params(predictor, colors, bpc, columns), encoded), raw)
                            << what << " PNG tag " << tag;
                    }
                    EXPECT_EQ(undo(params(2, colors, bpc, columns), tiff_encode(s, raw)), raw) << what << " TIFF";
                }
            }
}

// The first match of pattern in text as a number, or -1.
long number_after(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? std::stol(m[1]) : -1;
}

std::string zlib_uncompress(const std::string& data) {
    for (uLongf cap = 4096;; cap *= 2) {
        std::string out(cap, '\0');
        uLongf len = cap;
        const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
        if (rc == Z_OK) return out.substr(0, len);
        if (rc != Z_BUF_ERROR || cap > (1u << 26)) return {};
    }
}

// qpdf writes its cross-reference stream with /Predictor 12, one row per
// object of /W's field widths.  The rows undone here must read as the
// entries qpdf itself lists.
TEST(Predictor, QpdfCrossReferenceStreams) {
    if (!test::have_tool("qpdf")) GTEST_SKIP() << "skipped: qpdf not installed";
    test::temp_dir tmp;
    for (const char* name : {"real/fonts.pdf", "producers/pdflatex-t1-base.pdf"}) {
        const std::string out_path = (tmp.path() / "objstm.pdf").string();
        const auto made = test::run("qpdf --object-streams=generate " + test::shell_quote(test::fixture(name).string()) +
                                    " " + test::shell_quote(out_path));
        ASSERT_TRUE(made.status == 0 || made.status == 3) << name;
        const std::string pdf = test::read_file(out_path);
        const auto at = pdf.find("/Type /XRef");
        ASSERT_NE(at, std::string::npos) << name;
        const auto dict_start = pdf.rfind("obj", at);
        const auto stream_kw = pdf.find("stream", at);
        ASSERT_TRUE(dict_start != std::string::npos && stream_kw != std::string::npos) << name;
        const std::string dict = pdf.substr(dict_start, stream_kw - dict_start);
        ASSERT_EQ(dict.find("/Index"), std::string::npos) << name;
        std::smatch w;
        ASSERT_TRUE(std::regex_search(dict, w, std::regex(R"(/W\s*\[\s*(\d+)\s+(\d+)\s+(\d+)\s*\])"))) << dict;
        const std::size_t widths[3] = {std::stoul(w[1]), std::stoul(w[2]), std::stoul(w[3])};
        const long columns = number_after(dict, R"(/Columns\s+(\d+))");
        const long size = number_after(dict, R"(/Size\s+(\d+))");
        const long length = number_after(dict, R"(/Length\s+(\d+))");
        EXPECT_EQ(number_after(dict, R"(/Predictor\s+(\d+))"), 12) << dict;
        ASSERT_EQ(static_cast<std::size_t>(columns), widths[0] + widths[1] + widths[2]) << dict;
        ASSERT_GT(size, 1) << dict;
        std::size_t data_at = stream_kw + 6;
        if (pdf[data_at] == '\r') ++data_at;
        ++data_at;
        const std::string packed = zlib_uncompress(pdf.substr(data_at, static_cast<std::size_t>(length)));
        ASSERT_FALSE(packed.empty()) << name;

        row_bytes rows;
        ASSERT_TRUE(undo_predictor(params(12, 1, 8, static_cast<int>(columns)),
                                   {reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()}, rows));
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(size * columns)) << name;
        // Two entries or more differ from the row above: the filter did work.
        EXPECT_NE(row_bytes(packed.begin() + 1, packed.begin() + 1 + columns),
                  row_bytes(packed.begin() + 2 + columns, packed.begin() + 2 + 2 * columns)) << name;

        std::string listed;
        for (long k = 0; k < size; ++k) {
            unsigned long field[3] = {};
            std::size_t pos = static_cast<std::size_t>(k * columns);
            for (int f = 0; f < 3; ++f)
                for (std::size_t b = 0; b < widths[f]; ++b) field[f] = field[f] << 8 | rows[pos++];
            if (k == 0) {
                EXPECT_EQ(field[0], 0u) << name << ": object 0 is free";
                continue;
            }
            if (field[0] == 1)
                listed += std::to_string(k) + "/" + std::to_string(field[2]) + ": uncompressed; offset = " +
                          std::to_string(field[1]) + "\n";
            else if (field[0] == 2)
                listed += std::to_string(k) + "/0: compressed; stream = " + std::to_string(field[1]) +
                          ", index = " + std::to_string(field[2]) + "\n";
            else
                ADD_FAILURE() << name << ": object " << k << " has type " << field[0];
        }
        const auto shown = test::run("qpdf --show-xref " + test::shell_quote(out_path));
        EXPECT_EQ(listed, shown.out) << name;
        EXPECT_NE(listed.find("compressed; stream"), std::string::npos) << name;
    }
}

}  // namespace
