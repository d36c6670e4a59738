// The reader of PDF direct objects.  Most cases are texts and the canonical
// rendering of the values read from them one after another, with the
// position where reading stopped.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/value.h"

using namespace tessary;
using namespace std::string_literals;
using kind = pdf_value::kind;

namespace {

// Bytes as printable text: control bytes, bytes from 0x7F up and the
// backslash as \xHH.
std::string show_bytes(std::string_view b) {
    std::string r;
    for (unsigned char c : b) {
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            r += buf;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

// A real always shows a point or an exponent, so 4.0 and 4 differ.
std::string show_real(double d) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string r(buf, res.ptr);
    if (r.find_first_of(".e") == std::string::npos) r += ".0";
    return r;
}

std::string render(const pdf_value& v) {
    switch (v.k) {
        case kind::none: return "none";
        case kind::null: return "null";
        case kind::boolean: return v.boolean ? "true" : "false";
        case kind::integer: return std::to_string(v.integer);
        case kind::real: return show_real(v.real);
        case kind::string: return "(" + show_bytes(v.bytes) + ")";
        case kind::name: return "/" + show_bytes(v.bytes);
        case kind::ref: return std::to_string(v.integer) + " " + std::to_string(v.gen) + " R";
        case kind::array: {
            std::string r = "[";
            for (std::size_t i = 0; i < v.items.size(); ++i) r += (i ? " " : "") + render(v.items[i]);
            return r + "]";
        }
        case kind::dict: {
            std::string r = "<<";
            for (std::size_t i = 0; i < v.entries.size(); ++i)
                r += (i ? " /" : "/") + show_bytes(v.entries[i].key) + " " + render(v.entries[i].value);
            return r + ">>";
        }
    }
    return "?";
}

// Every value of text read in turn until none starts; their renderings
// joined by ", ", and the position where reading stopped.
struct reading {
    std::string values;
    std::int64_t stop = 0;
};

reading read_all(std::string_view text, int depth = 32) {
    reading r;
    std::int64_t pos = 0;
    pdf_value v;
    while (pdf_parse(text, pos, v, depth)) r.values += (r.values.empty() ? "" : ", ") + render(v);
    EXPECT_EQ(v.k, kind::none);
    r.stop = pos;
    return r;
}

struct value_case {
    std::string text;
    std::string want;
    std::int64_t stop;
};

void check(const std::vector<value_case>& cases, int depth = 32) {
    for (const auto& c : cases) {
        const reading r = read_all(c.text, depth);
        EXPECT_EQ(r.values, c.want) << show_bytes(c.text);
        EXPECT_EQ(r.stop, c.stop) << show_bytes(c.text);
    }
}

std::string repeat(std::string_view s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

std::size_t count_values(const pdf_value& v) {
    std::size_t n = 1;
    for (const auto& i : v.items) n += count_values(i);
    for (const auto& e : v.entries) n += count_values(e.value);
    return n;
}

}  // namespace

TEST(PdfValue, KeywordsAndNonValues) {
    check({
        {"null", "null", 4},
        {"true false", "true, false", 10},
        {"true/A", "true, /A", 6},
        {"truex", "", 0},
        {"Null", "", 0},
        {"endobj", "", 0},
        {"stream\n", "", 0},
        {"R", "", 0},
        {"1 0 obj", "1, 0", 3},
        {")", "", 0},
        {">>", "", 0},
        {"]", "", 0},
        {"{ 1 }", "", 0},
        {"  \n", "", 0},  // white space alone: the position does not move
        {"", "", 0},
        // NUL is white space, VT is a regular byte.
        {"\0 1\f2"s, "1, 2", 5},
        {"\v1", "", 0},
    });
}

TEST(PdfValue, Numbers) {
    check({
        {"123 -17 +5 -0", "123, -17, 5, 0", 13},
        {"4. .5 -.002 +.5", "4.0, 0.5, -0.002, 0.5", 15},
        {"0.0 -0.0 007", "0.0, -0.0, 7", 12},
        // A second point or a sign ends the number; the rest is read next.
        {"1.2.3", "1.2, 0.3", 5},
        {"5-3+2", "5, -3, 2", 5},
        {"1..2", "1.0, 0.2", 4},
        // No digit: no number.
        {"+", "", 0},
        {"-.", "", 0},
        {"--5", "", 0},
        // No exponent: "e5" is a bare keyword.
        {"1e5", "1", 1},
        {"12abc", "12", 2},
        // 64-bit limits; beyond them the number is a real.
        {"9223372036854775807", "9223372036854775807", 19},
        {"-9223372036854775808", "-9223372036854775808", 20},
        {"9223372036854775808", "9223372036854775808.0", 19},
        {"-9223372036854775809", "-9223372036854775808.0", 20},
        {"18446744073709551616", "18446744073709551616.0", 20},
        // Beyond the range of double: the largest finite value, or zero.
        {"1" + std::string(400, '0'), "1.7976931348623157e+308", 401},
        {"-" + std::string(400, '9') + ".5", "-1.7976931348623157e+308", 403},
        {"0." + std::string(400, '0') + "1", "0.0", 403},
    });
}

TEST(PdfValue, LiteralStrings) {
    check({
        {"(abc)", "(abc)", 5},
        {"()", "()", 2},
        {"(a(b)c) 1", "(a(b)c), 1", 9},
        {"(a(b(c))d)", "(a(b(c))d)", 10},
        {R"((\n\r\t\b\f\(\)\\))", R"((\x0A\x0D\x09\x08\x0C()\x5C))", 18},
        {R"((\(unbalanced\)))", "((unbalanced))", 16},
        // Octal: one to three digits, modulo 256; a fourth digit is a byte.
        {R"((\101\0053\7\777\60x))", R"((A\x053\x07\xFF0x))", 21},
        // A backslash before an end of line joins the lines.
        {"(ab\\\ncd\\\r\nef\\\rgh)", "(abcdefgh)", 17},
        // Unescaped ends of line are LF whatever they were.
        {"(a\r\nb\rc\nd\n\re)", R"((a\x0Ab\x0Ac\x0Ad\x0A\x0Ae))", 13},
        // Any other escaped byte stands for itself.
        {R"((\q\%))", "(q%)", 6},
        {"(a%b) 1", "(a%b), 1", 7},
        {"(\0\xff)"s, R"((\x00\xFF))", 4},
        // Unterminated: what was read, up to the end.
        {"(abc", "(abc)", 4},
        {"(a(b)", "(a(b))", 5},
        {"(ab\\", "(ab)", 4},
        {"(ab\\1", R"((ab\x01))", 5},
    });
}

TEST(PdfValue, HexStrings) {
    check({
        {"<48656C6c6F>", "(Hello)", 12},
        {"<48 65\n6c\t6C 6f>", "(Hello)", 16},
        {"<414>", "(A@)", 5},
        {"<4x1zz42>", "(AB)", 9},
        {"<>", "()", 2},
        {"< >1", "(), 1", 4},
        {"<41", "(A)", 3},
        {"<", "()", 1},
        {"<4", "(@)", 2},
    });
}

TEST(PdfValue, Names) {
    const std::string long_plain(200, 'x');
    std::string long_coded = "/";
    for (int i = 0; i < 200; ++i) long_coded += "#41";
    check({
        {"/Name", "/Name", 5},
        {"/A#20B", "/A B", 6},
        {"/A#2FB", "/A/B", 6},
        {"/#41#62c", "/Abc", 8},
        {"/A#00", R"(/A\x00)", 5},
        // A "#" without two hex digits stays.
        {"/A#2", "/A#2", 4},
        {"/A#zz", "/A#zz", 5},
        {"/A#", "/A#", 3},
        {"/A#4 1", "/A#4, 1", 6},
        {"/", "/", 1},
        {"//A", "/, /A", 3},
        {"/A/B", "/A, /B", 4},
        {"/A(x)[1]<41>", "/A, (x), [1], (A)", 12},
        {"/a%c\n/b", "/a, /b", 7},
        {"/1.5", "/1.5", 4},
        {"/" + long_plain, "/" + long_plain, 201},
        {long_coded, "/" + std::string(200, 'A'), 601},
    });
}

TEST(PdfValue, References) {
    check({
        {"1 0 R", "1 0 R", 5},
        {"12 5 R 7", "12 5 R, 7", 8},
        {"1 0", "1, 0", 3},
        // Object number 0 or negative, negative or real generation: no
        // reference; the R then stops the reading.
        {"0 0 R", "0, 0", 3},
        {"-1 0 R", "-1, 0", 4},
        {"1 -1 R", "1, -1", 4},
        {"1.0 0 R", "1.0, 0", 5},
        {"1 0.0 R", "1, 0.0", 5},
        // Each part a whole token.
        {"1 0 Rx", "1, 0", 3},
        {"1 0R", "1, 0", 3},
        {"1 2 3 R", "1, 2 3 R", 7},
        // Comments and any white space between the parts.
        {"1 %n\n0%g\r\nR", "1 0 R", 11},
        {"1\0" "0\fR"s, "1 0 R", 5},
        {"1 0 R/A", "1 0 R, /A", 7},
        {"[1 0 R 2 0 R 3 4]", "[1 0 R 2 0 R 3 4]", 17},
        {"[0 0 R 5]", "[0 0 5]", 9},
    });
}

TEST(PdfValue, Arrays) {
    check({
        {"[1 2 3]", "[1 2 3]", 7},
        {"[]", "[]", 2},
        {"[[][1][[2]]]", "[[] [1] [[2]]]", 12},
        {"[/A/B(c)<64>true null 1.5 <</K 1>>]", "[/A /B (c) (d) true null 1.5 <</K 1>>]", 35},
        {"[1%]\n2]", "[1 2]", 7},
        // What is no value is skipped a token at a time.
        {"[1 foo 2 ) 3 } 4 > 5]", "[1 2 3 4 5]", 21},
        {"[-- 1]", "[1]", 6},
        // Unterminated: up to the end, to ">>", or to a framing keyword.
        {"[1 2", "[1 2]", 4},
        {"[1 [2", "[1 [2]]", 5},
        {"[/A>> 1", "[/A]", 3},
        {"[1 endobj 2]", "[1]", 3},
        {"[1\nstream\n", "[1]", 3},
    });
}

TEST(PdfValue, Dictionaries) {
    check({
        {"<</Type/Font/W[1 2]>>", "<</Type /Font /W [1 2]>>", 21},
        {"<< >>", "<<>>", 5},
        {"<<>>1", "<<>>, 1", 5},
        {"<</A <</B <</C 1>> >> >>", "<</A <</B <</C 1>>>>>>", 24},
        {"<</A 1 0 R /B 2>>", "<</A 1 0 R /B 2>>", 17},
        {"<</A%c\n1/B%c\r2>>", "<</A 1 /B 2>>", 16},
        {"<</#41#20 1>>", "<</A  1>>", 13},
        {"<</ 1>>", "<</ 1>>", 7},
        {"<</A/B>>", "<</A /B>>", 8},
        // Keys that repeat are kept in order.
        {"<</A 1 /A 2>>", "<</A 1 /A 2>>", 13},
        // A key that is not a name: one item is skipped, then a key is tried.
        {"<< 1 /A 2 >>", "<</A 2>>", 12},
        {"<< (x) /A 1 >>", "<</A 1>>", 14},
        {"<< [1 /B] /A 1 >>", "<</A 1>>", 17},
        {"<< 3 0 R /A 1 >>", "<</A 1>>", 16},
        {"<< foo /A 1 >>", "<</A 1>>", 14},
        // A value that cannot be read drops its key and the token.
        {"<< /A foo /B 2 >>", "<</B 2>>", 17},
        {"<< /A ) /B 2 >>", "<</B 2>>", 15},
        {"<< /A >>", "<<>>", 8},
        // Unterminated: up to the end, to "]", or to a framing keyword;
        // an open array inside ends at ">>" and lets the dictionary close.
        {"<</A 1", "<</A 1>>", 6},
        {"<</A", "<<>>", 4},
        {"<</A [1 2>> 3", "<</A [1 2]>>, 3", 13},
        {"[<</A 1] 2", "[<</A 1>>], 2", 10},
        {"<</A 1 endobj", "<</A 1>>", 7},
        {"<</Length 5>>stream\nabcde", "<</Length 5>>", 13},
        {"<</A\nendobj", "<<>>", 5},
    });
}

TEST(PdfValue, DepthLimit) {
    // 32 levels are read; the 33rd is none, the text after it still read.
    check({
        {repeat("[", 32) + "1" + repeat("]", 32), repeat("[", 32) + "1" + repeat("]", 32), 65},
        {repeat("[", 33) + "1" + repeat("]", 33) + " 2", repeat("[", 32) + "none" + repeat("]", 32) + ", 2", 69},
        {repeat("<</A ", 33) + repeat(">>", 33), repeat("<</A ", 32) + "none" + repeat(">>", 32), 231},
    });
    // Depth 1: containers inside the top one are skipped whole, strings,
    // hex strings and comments in them included.
    check(
        {
            {"[[1] 2 [3 [4]] 5]", "[none 2 none 5]", 17},
            {"[[(]) <5D> %]\n ] 7]", "[none 7]", 19},
            {"<</A <</B 1>> /C [1] /D 2>>", "<</A none /C none /D 2>>", 27},
            {"[[1 endobj", "[none]", 4},
            {"[[1", "[none]", 3},
        },
        1);
    // Depth 0: the value at the position is itself too deep; the call
    // succeeds with none and moves past it.
    check({{"[1] 2", "none, 2", 5}, {"<</A 1>>/B", "none, /B", 10}, {"(s) 1", "(s), 1", 5}}, 0);
    check({{"[1] 2", "none, 2", 5}}, -5);

    // Nesting far beyond the limit neither recurses nor allocates for it.
    const std::string deep = repeat("[", 100000) + repeat("<<", 100000);
    std::int64_t pos = 0;
    pdf_value v;
    ASSERT_TRUE(pdf_parse(deep, pos, v));
    EXPECT_EQ(pos, static_cast<std::int64_t>(deep.size()));
    EXPECT_EQ(count_values(v), 33u);
    // A larger depth is clamped to the reader's own bound.
    pos = 0;
    ASSERT_TRUE(pdf_parse(deep, pos, v, 1 << 30));
    EXPECT_EQ(count_values(v), static_cast<std::size_t>(pdf_max_depth) + 1);
}

TEST(PdfValue, PositionsAndBounds) {
    pdf_value v;
    std::int64_t pos = 2;
    ASSERT_TRUE(pdf_parse("x [1] y", pos, v));
    EXPECT_EQ(render(v), "[1]");
    EXPECT_EQ(pos, 5);
    for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{7}, std::int64_t{100}}) {
        pos = bad;
        v.k = kind::integer;
        EXPECT_FALSE(pdf_parse("x [1] y", pos, v));
        EXPECT_EQ(v.k, kind::none);
        EXPECT_EQ(pos, bad);
    }
    // A failed call leaves nothing of an earlier value in out.
    pos = 0;
    ASSERT_TRUE(pdf_parse("<</A [1 2]>> R", pos, v));
    EXPECT_FALSE(pdf_parse("<</A [1 2]>> R", pos, v));
    EXPECT_EQ(render(v), "none");
    EXPECT_TRUE(v.entries.empty());
    EXPECT_EQ(pos, 12);
}

TEST(PdfValue, HostileTextsStaySmall) {
    // Every value consumes at least one byte, so the tree never holds more
    // values than the text has bytes, whatever the text says.
    const std::string texts[] = {
        "[" + std::string(65535, '/'),
        "[" + repeat("[]", 32767),
        "<<" + repeat("//", 32767),
        "[" + repeat("0 ", 32767),
        std::string(65536, '('),
        repeat("[", 65536),
    };
    for (const auto& t : texts) {
        std::int64_t pos = 0;
        pdf_value v;
        ASSERT_TRUE(pdf_parse(t, pos, v)) << t.substr(0, 8);
        EXPECT_LE(count_values(v), t.size()) << t.substr(0, 8);
        EXPECT_EQ(pos, static_cast<std::int64_t>(t.size())) << t.substr(0, 8);
    }
    std::int64_t pos = 0;
    pdf_value v;
    ASSERT_TRUE(pdf_parse(texts[0], pos, v));
    EXPECT_EQ(v.items.size(), 65535u);
    pos = 0;
    ASSERT_TRUE(pdf_parse(texts[2], pos, v));
    EXPECT_EQ(v.entries.size(), 32767u);
}

TEST(PdfValue, EveryPrefixOfADictionary) {
    const std::string text =
        "<< /Type /Font /Subtype /Type0 %c\n/Name (F\\(1\\)\\101) /Hex <4142 43> "
        "/W [1 [500 600.5] 3 5 -.25] /D << /N null /B true /F false >> "
        "/Ref 12 0 R /Enc /A#20B /Pair 3 4 >>";
    const char* want =
        "<</Type /Font /Subtype /Type0 /Name (F(1)A) /Hex (ABC) /W [1 [500 600.5] 3 5 -0.25] "
        "/D <</N null /B true /F false>> /Ref 12 0 R /Enc /A B /Pair 3>>";
    pdf_value full;
    std::int64_t pos = 0;
    ASSERT_TRUE(pdf_parse(text, pos, full));
    EXPECT_EQ(render(full), want);
    EXPECT_EQ(pos, static_cast<std::int64_t>(text.size()));

    std::size_t last_count = 0;
    for (std::size_t n = 0; n <= text.size(); ++n) {
        // A heap block of exactly n bytes, so a read past the end is seen
        // by the address sanitizer.
        auto buf = std::make_unique<char[]>(n ? n : 1);
        text.copy(buf.get(), n);
        const std::string_view prefix(buf.get(), n);
        pdf_value v;
        pos = 0;
        const bool ok = pdf_parse(prefix, pos, v);
        EXPECT_LE(pos, static_cast<std::int64_t>(n));
        if (n < 2) {
            EXPECT_EQ(ok, n == 1) << n;  // "<" alone is an empty hex string
            continue;
        }
        ASSERT_TRUE(ok) << n;
        ASSERT_EQ(v.k, kind::dict) << n;
        // Entries only ever appear, in the order of the whole text, and
        // every key is complete.
        ASSERT_LE(v.entries.size(), full.entries.size()) << n;
        EXPECT_GE(v.entries.size(), last_count) << n;
        last_count = v.entries.size();
        for (std::size_t i = 0; i < v.entries.size(); ++i)
            EXPECT_EQ(v.entries[i].key, full.entries[i].key) << n;
    }
    EXPECT_EQ(last_count, full.entries.size());
}

TEST(PdfValue, LookupAndNumbers) {
    pdf_value d;
    std::int64_t pos = 0;
    ASSERT_TRUE(pdf_parse("<</A 1 /B 2.5 /A 3 /C (x) /D#20E 4>>", pos, d));
    const pdf_value* a = pdf_get(d, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(render(*a), "1");  // the first of two equal keys
    ASSERT_NE(pdf_get(d, "D E"), nullptr);
    EXPECT_EQ(pdf_get(d, "D#20E"), nullptr);
    EXPECT_EQ(pdf_get(d, "a"), nullptr);
    EXPECT_EQ(pdf_get(d, ""), nullptr);
    EXPECT_EQ(pdf_get(d.entries[0].value, "A"), nullptr);  // no dictionary

    double x = -7;
    EXPECT_TRUE(pdf_number(*pdf_get(d, "A"), x));
    EXPECT_EQ(x, 1.0);
    EXPECT_TRUE(pdf_number(*pdf_get(d, "B"), x));
    EXPECT_EQ(x, 2.5);
    x = -7;
    EXPECT_FALSE(pdf_number(*pdf_get(d, "C"), x));
    EXPECT_FALSE(pdf_number(d, x));
    pdf_value r;
    pos = 0;
    ASSERT_TRUE(pdf_parse("5 0 R", pos, r));
    EXPECT_FALSE(pdf_number(r, x));
    EXPECT_EQ(x, -7);
    pos = 0;
    ASSERT_TRUE(pdf_parse("-9223372036854775808", pos, r));
    EXPECT_TRUE(pdf_number(r, x));
    EXPECT_EQ(x, -9223372036854775808.0);
}

TEST(PdfReadName, PositionsAndDecoding) {
    std::string out = "old";
    EXPECT_EQ(pdf_read_name("x/Name y", 1, out), 6);
    EXPECT_EQ(out, "Name");
    EXPECT_EQ(pdf_read_name("x/Name", 1, out), 6);
    EXPECT_EQ(out, "Name");
    EXPECT_EQ(pdf_read_name("/F1#2a[", 0, out), 6);
    EXPECT_EQ(out, "F1*");
    EXPECT_EQ(pdf_read_name("/", 0, out), 1);
    EXPECT_EQ(out, "");
    // No "/" at the position: nothing read.
    out = "old";
    EXPECT_EQ(pdf_read_name("x/Name", 0, out), 0);
    EXPECT_EQ(out, "");
    out = "old";
    EXPECT_EQ(pdf_read_name("/A", 2, out), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(pdf_read_name("/A", -1, out), -1);
    // Names end at every delimiter and at PDF white space only.
    for (char d : "()<>[]{}/%\t\n\f\r "s) {
        const std::string t = "/ab"s + d + "c";
        EXPECT_EQ(pdf_read_name(t, 0, out), 3) << int(d);
        EXPECT_EQ(out, "ab");
    }
    EXPECT_EQ(pdf_read_name("/ab\0c"s, 0, out), 3);
    EXPECT_EQ(pdf_read_name("/ab\vc\x80", 0, out), 6);
    EXPECT_EQ(out, "ab\vc\x80");
}

TEST(PdfSkipBlank, WhiteSpaceAndComments) {
    struct skip_case {
        std::string text;
        std::int64_t pos, want;
    };
    const skip_case cases[] = {
        {" \t\0\f\r\n x"s, 0, 7},
        {"%c\r%d\n  x", 0, 8},
        {"% to the end", 0, 12},
        {"1 %c", 1, 4},
        {"\v", 0, 0},  // VT is no white space here
        {"(x) ", 0, 0},
        {" a", -3, 1},
        {"ab", 5, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(pdf_skip_blank(c.text, c.pos), c.want) << show_bytes(c.text);
}
