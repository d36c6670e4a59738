// String tokens, glyphs, words and the page text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis.h"

using namespace tessary;
using namespace std::string_literals;

namespace {

// Checks the readers of literal and hex string tokens, and the step that turns shown bytes into
// glyphs, words and page text. Token cases run through small wrappers that return the decoded
// bytes and the position where reading stopped. The later tests feed bytes to an interp, which
// gathers glyphs into an open word. White space closes that word; otherwise interp_flush_word has
// to, so tests flush before they look at the last word. Each stored word also adds its text and
// one space to the page text.
struct string_case {
    std::string in;
    std::string bytes;
    // Position just past the closing delimiter: "(ab) Tj" gives 4, so the operator after the
    // string is left unread.
    std::int64_t end;
};

std::pair<std::string, std::int64_t> literal(const std::string& s) {
    buf out;
    std::int64_t end = -7;
    parse_literal_string(s, 0, out, &end);
    return {std::string(out.view()), end};
}

std::pair<std::string, std::int64_t> hex(const std::string& s) {
    buf out;
    std::int64_t end = -7;
    parse_hex_string(s, 0, out, &end);
    return {std::string(out.view()), end};
}

}  // namespace

TEST(LiteralString, Escapes) {
    // Octal escapes keep only the low eight bits: \777 is 511, stored as 0xFF. In \1234 the first
    // three digits give 0x53, "S", and the 4 stays an ordinary byte.
    const string_case cases[] = {
        {"(a(b)c)", "a(b)c", 7},
        {"(a\\)b)", "a)b", 6},
        {"(\\101\\60x)", "A0x", 10},
        {"(\\0)", "\0"s, 4},
        {"(\\7)", "\x07", 4},
        {"(\\777)", "\xff", 6},
        {"(\\1234)", "S4", 7},        // three digits at most
        {"(\\18)", "\x01" "8", 5},   // 8 is not octal
        {"(\\n\\r\\t\\b\\f)", "\n\r\t\b\f", 12},
        {"(\\(\\)\\\\)", "()\\", 8},
        {"(a\\\nb)", "a\nb", 6},      // backslash line feed keeps the line feed
        {"(a\\\rb)", "a\rb", 6},
        {"(\\q)", "q", 4},            // unknown escape: the byte itself
        {"(raw\nline)", "raw\nline", 10},
        {"(ab) Tj", "ab", 4},
        {"(abc", "abc", 4},           // not closed: runs to the end
        {"(a(b)", "a(b)", 5},
        {"(ab\\", "ab", 3},           // trailing backslash: end at the backslash
        {"(\\12", "\n", 4},           // octal cut by the end
        {"(", "", 1},
    };
    for (const auto& c : cases) {
        auto [bytes, end] = literal(c.in);
        EXPECT_EQ(bytes, c.bytes) << c.in;
        EXPECT_EQ(end, c.end) << c.in;
    }
}

TEST(LiteralString, StartsAtTheGivenPositionAndAppends) {
    buf out;
    buf_bytes(out, "x");
    std::int64_t end = 0;
    const std::string s = "12 (ab) 34";
    parse_literal_string(s, 3, out, &end);
    EXPECT_EQ(out.view(), "xab");
    EXPECT_EQ(end, 7);
    // A long string with many runs and escapes arrives whole.
    std::string longs = "(";
    std::string want;
    for (int i = 0; i < 3000; ++i) {
        longs += "abc\\051";
        want += "abc)";
    }
    longs += ")";
    EXPECT_EQ(literal(longs).first, want);
}

TEST(HexString, Digits) {
    // A missing last digit counts as 0, so <414> reads as 41 40, "A@". Bytes that are not hex
    // digits are skipped, so <4x1> is the single byte 41.
    const string_case cases[] = {
        {"<48 65 6C6C 6F>", "Hello", 15},
        {"<414>", "A@", 5},
        {"<4x1>", "A", 5},
        {"<>", "", 2},
        {"<", "", 1},
        {"<41", "A", 3},
        {"<4", "\x40", 2},
        {"<4142> rest", "AB", 6},
        {"<a\nB\tc>", "\xab\xc0", 7},
        {"<00ff>", "\0\xff"s, 6},
    };
    for (const auto& c : cases) {
        auto [bytes, end] = hex(c.in);
        EXPECT_EQ(bytes, c.bytes) << c.in;
        EXPECT_EQ(end, c.end) << c.in;
    }
}

namespace {

// An interp at size `size` with tm the identity and, when widths is given,
// a current font with those widths.
struct stage {
    interp in;
    explicit stage(const std::int16_t* widths = nullptr, int has_base_font = 1, double size = 12) {
        // Without widths cur_font is not set here, and the tests then expect every glyph to
        // advance half the font size.
        if (widths) {
            std::strcpy(in.fonts[0].name, "F1");
            in.fonts[0].widths = widths;
            in.fonts[0].has_base_font = has_base_font;
            in.font_count = 1;
            in.cur_font = &in.fonts[0];
        }
        in.font_size = size;
    }
    ~stage() { interp_free(in); }
    // Leaves a trailing word open; it reaches in.words only after white space or a flush.
    void show(std::string_view bytes) { interp_emit_string(in, bytes); }
    std::string text() const { return std::string(in.page_text.view()); }
};

}  // namespace

TEST(EmitString, NoFontHalfEm) {
    stage s;
    s.in.tm = matrix{1, 0, 0, 1, 100, 50};
    s.show("Hi there");
    interp_flush_word(s.in);
    ASSERT_EQ(s.in.words.size(), 2u);
    EXPECT_EQ(s.in.words[0].text, "Hi");
    EXPECT_DOUBLE_EQ(s.in.words[0].x, 100);
    EXPECT_DOUBLE_EQ(s.in.words[0].w, 12);
    EXPECT_EQ(s.in.words[1].text, "there");
    EXPECT_DOUBLE_EQ(s.in.words[1].x, 118);  // the space advanced 6 too
    EXPECT_DOUBLE_EQ(s.in.words[1].w, 30);
    // Eight glyphs of 6 each. tx is measured before tm applies, so the offset of 100 is not in it.
    EXPECT_DOUBLE_EQ(s.in.tx, 48);
    EXPECT_EQ(s.text(), "Hi there ");
}

TEST(EmitString, HelveticaAV) {
    stage s(helvetica_widths, 1, 10);
    s.show("AV");
    interp_flush_word(s.in);
    ASSERT_EQ(s.in.words.size(), 1u);
    const word& w = s.in.words[0];
    EXPECT_EQ(w.text, "AV");
    EXPECT_DOUBLE_EQ(w.x, 0);
    EXPECT_NEAR(w.w, (667 + 667) / 1000.0 * 10, 1e-12);
    // With the baseline at 0 and size 10, the box starts 2 below it and, being 11 high, reaches 9
    // above.
    EXPECT_DOUBLE_EQ(w.y, -2);
    EXPECT_DOUBLE_EQ(w.h, 11);
    EXPECT_DOUBLE_EQ(w.font_size, 10);
}

TEST(EmitString, RightToLeftBoxIsNormalised) {
    // A mirrored text matrix: the end lies left of the start.
    stage s;
    // The second glyph has tx 6, which this matrix maps to 100 - 6 = 94.
    s.in.tm = matrix{-1, 0, 0, 1, 100, 0};
    s.show("ab");
    interp_flush_word(s.in);
    ASSERT_EQ(s.in.words.size(), 1u);
    // Glyphs at 100 and 94; the end is 94 + 6 (unscaled advance) = 100.
    EXPECT_DOUBLE_EQ(s.in.words[0].x, 100);
    EXPECT_DOUBLE_EQ(s.in.words[0].w, 0);
}

struct code_case {
    const char* name;
    const std::int16_t* widths;
    // Has no effect when widths is null, since stage then sets up no font.
    int has_base_font;
    std::string bytes;
    std::string utf8;
};

TEST(EmitString, CodePoints) {
    // With a base font, bytes 0x80 to 0x9F are read as Windows-1252: 0x93 becomes U+201C.
    // Otherwise the byte value is itself the code point, U+0093.
    const code_case cases[] = {
        {"0x93 with a base font", helvetica_widths, 1, "\x93", "\xE2\x80\x9C"},
        {"0x93 with no font", nullptr, 0, "\x93", "\xC2\x93"},
        {"0x93 without a base font", helvetica_widths, 0, "\x93", "\xC2\x93"},
        {"euro", times_roman_widths, 1, "\x80", "\xE2\x82\xAC"},
        {"0x94 closing quote", helvetica_widths, 1, "\x94", "\xE2\x80\x9D"},
        {"0x9F Ydieresis", helvetica_widths, 1, "\x9F", "\xC5\xB8"},
        {"unassigned codes stay", helvetica_widths, 1, "\x81\x8D\x8F\x90\x9D",
         "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"Latin-1 above 0x9F", helvetica_widths, 1, "\xE9\xA0\xFF", "\xC3\xA9\xC2\xA0\xC3\xBF"},
        {"ASCII", helvetica_widths, 1, "Az~", "Az~"},
        {"0x85 is a glyph, not white space", helvetica_widths, 1, "a\x85" "b", "a\xE2\x80\xA6" "b"},
    };
    for (const auto& c : cases) {
        stage s(c.widths, c.has_base_font);
        s.show(c.bytes);
        interp_flush_word(s.in);
        // One word per case also proves that 0x85 and 0xA0 do not split it, and guards the index
        // below.
        ASSERT_EQ(s.in.words.size(), 1u) << c.name;
        EXPECT_EQ(s.in.words[0].text, c.utf8) << c.name;
    }
}

TEST(EmitString, WhiteSpaceAndLineEnds) {
    // A line feed or carriage return closes the word, then adds its own line feed to the text, so
    // CR LF adds two. Tab, VT and FF only close the word, and blanks with no word open add
    // nothing.
    const struct {
        std::string bytes;
        std::vector<std::string> words;
        std::string text;
    } cases[] = {
        {"A\nB", {"A", "B"}, "A \nB "},
        {"A\rB", {"A", "B"}, "A \nB "},
        {"A\r\nB", {"A", "B"}, "A \n\nB "},
        {"\nA", {"A"}, "\nA "},
        {"A\tB\x0b" "C\x0c" "D", {"A", "B", "C", "D"}, "A B C D "},
        {"  ", {}, ""},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        stage s;
        s.show(c.bytes);
        interp_flush_word(s.in);
        std::vector<std::string> got;
        for (const word& w : s.in.words) got.push_back(w.text);
        EXPECT_EQ(got, c.words) << c.bytes;
        EXPECT_EQ(s.text(), c.text) << c.bytes;
    }
}

TEST(EmitString, NulCutsTheWordText) {
    stage s;
    s.show("a\0b"s);
    interp_flush_word(s.in);
    s.show("\0c"s);
    interp_flush_word(s.in);
    ASSERT_EQ(s.in.words.size(), 2u);
    EXPECT_EQ(s.in.words[0].text, "a");
    EXPECT_DOUBLE_EQ(s.in.words[0].w, 18);  // all three glyphs count for the box
    // A word starting with NUL is still stored, with empty text, and still adds its space to the
    // page text.
    EXPECT_EQ(s.in.words[1].text, "");
    EXPECT_EQ(s.text(), "a  ");
}

TEST(EmitString, ZeroWidthGlyphStillJoinsTheWord) {
    stage s(helvetica_widths, 1, 10);
    // The literal is split because "\x01A" would be read as one longer hex escape.
    s.show("\x01" "A");
    interp_flush_word(s.in);
    ASSERT_EQ(s.in.words.size(), 1u);
    EXPECT_EQ(s.in.words[0].text, "\x01" "A");
    // Only the A has width: 667 / 1000 * 10.
    EXPECT_NEAR(s.in.words[0].w, 6.67, 1e-12);
}

TEST(FlushWord, HarmlessWithoutAWord) {
    stage s;
    interp_flush_word(s.in);
    EXPECT_TRUE(s.in.words.empty());
    EXPECT_EQ(s.text(), "");
    // An open word with an empty buffer stores nothing but closes.
    s.in.word_open = 1;
    interp_flush_word(s.in);
    EXPECT_TRUE(s.in.words.empty());
    EXPECT_EQ(s.in.word_open, 0);
}

TEST(FlushWord, GrowsPastTheFirst128) {
    stage s;
    std::string many;
    // The space after every word closes it, so no flush is needed and the page text equals the
    // input.
    for (int i = 0; i < 300; ++i) many += "w" + std::to_string(i) + " ";
    s.show(many);
    ASSERT_EQ(s.in.words.size(), 300u);
    EXPECT_EQ(s.in.words[299].text, "w299");
    EXPECT_EQ(s.text(), many);
}

TEST(FlushWord, PageTextSurvivesAFailedWordBuffer) {
    // The word buffer's first allocation fails: the glyph's bytes are
    // dropped, so nothing is held and no word is stored; the next word works.
    stage s;
    {
        alloc_failure fail(0);
        s.show("a");
    }
    // The failure ended with the block above. The leading space closes whatever the failed glyph
    // left open, so "b" starts a fresh word.
    s.show(" b");
    interp_flush_word(s.in);
    ASSERT_EQ(s.in.words.size(), 1u);
    EXPECT_EQ(s.in.words[0].text, "b");
    EXPECT_EQ(s.text(), "b ");
}
