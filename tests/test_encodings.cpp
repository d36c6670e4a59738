// The predefined encodings, the glyph-name rules, ligatures and accents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/encodings.h"
#include "support.h"

using namespace tessary;

namespace {

constexpr base_encoding all_encodings[] = {base_encoding::standard, base_encoding::winansi,
                                           base_encoding::macroman, base_encoding::macexpert,
                                           base_encoding::symbol,   base_encoding::zapfdingbats};

// Printable form of a code-point string for failure messages.
std::string shown(const std::u32string& s) {
    std::ostringstream o;
    o << std::hex << std::uppercase;
    for (char32_t c : s) o << " U+" << static_cast<std::uint32_t>(c);
    return o.str();
}

std::string python() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// shared/agl/glyphlist.txt beside the source tree, or beside the main
// working tree when the source is a linked worktree; empty when neither has it.
test::fs::path glyph_list_file() {
    const test::fs::path beside = test::source_dir() / ".." / "shared" / "agl" / "glyphlist.txt";
    if (test::fs::exists(beside)) return beside;
    const test::run_result r = test::run("git -C '" + test::source_dir().string() +
                                         "' rev-parse --path-format=absolute --git-common-dir 2>/dev/null");
    if (r.status == 0 && !r.out.empty()) {
        std::string common = r.out.substr(0, r.out.find('\n'));
        const test::fs::path p = test::fs::path(common).parent_path() / ".." / "shared" / "agl" / "glyphlist.txt";
        if (test::fs::exists(p)) return p;
    }
    return {};
}

}  // namespace

TEST(Encodings, KnownCodes) {
    const struct {
        base_encoding e;
        int code;
        const char* glyph;  // "" for no glyph
    } cases[] = {
        {base_encoding::winansi, 0x41, "A"},
        {base_encoding::winansi, 0x27, "quotesingle"},
        {base_encoding::winansi, 0x60, "grave"},
        {base_encoding::winansi, 0x80, "Euro"},
        {base_encoding::winansi, 0x92, "quoteright"},
        {base_encoding::winansi, 0x9F, "Ydieresis"},
        {base_encoding::winansi, 0xA0, "space"},   // the no-break space draws a space
        {base_encoding::winansi, 0xAD, "hyphen"},  // the soft hyphen draws a hyphen
        {base_encoding::winansi, 0x81, "bullet"},  // unused codes above 0x20 show the bullet
        {base_encoding::winansi, 0x7F, "bullet"},
        {base_encoding::winansi, 0x1F, ""},
        {base_encoding::winansi, 0x00, ""},
        {base_encoding::winansi, 0xFF, "ydieresis"},
        {base_encoding::macroman, 0x27, "quotesingle"},
        {base_encoding::macroman, 0x80, "Adieresis"},
        {base_encoding::macroman, 0x8E, "eacute"},
        {base_encoding::macroman, 0xCA, "space"},
        {base_encoding::macroman, 0xDB, "currency"},  // not the euro Apple later put there
        {base_encoding::macroman, 0xDE, "fi"},
        {base_encoding::macroman, 0xDF, "fl"},
        {base_encoding::macroman, 0xF5, "dotlessi"},
        {base_encoding::macroman, 0xFF, "caron"},
        {base_encoding::macroman, 0xAD, ""},  // the Mac's not-equal sign is not in it
        {base_encoding::macroman, 0xF0, ""},  // nor the Apple logo
        {base_encoding::macroman, 0x7F, ""},
        {base_encoding::standard, 0x27, "quoteright"},
        {base_encoding::standard, 0x60, "quoteleft"},
        {base_encoding::standard, 0xA4, "fraction"},
        {base_encoding::standard, 0xA9, "quotesingle"},
        {base_encoding::standard, 0xAE, "fi"},
        {base_encoding::standard, 0xC1, "grave"},
        {base_encoding::standard, 0xE8, "Lslash"},
        {base_encoding::standard, 0xFB, "germandbls"},
        {base_encoding::standard, 0xA0, ""},
        {base_encoding::standard, 0x80, ""},
        {base_encoding::standard, 0xFF, ""},
        {base_encoding::macexpert, 0x20, "space"},
        {base_encoding::macexpert, 0x21, "exclamsmall"},
        {base_encoding::macexpert, 0x30, "zerooldstyle"},
        {base_encoding::macexpert, 0x56, "ff"},
        {base_encoding::macexpert, 0x61, "Asmall"},
        {base_encoding::macexpert, 0xBE, "AEsmall"},
        {base_encoding::macexpert, 0xFB, "Ringsmall"},
        {base_encoding::macexpert, 0x3C, ""},
        {base_encoding::macexpert, 0x41, ""},  // no plain capitals in the expert set
        {base_encoding::symbol, 0x22, "universal"},
        {base_encoding::symbol, 0x41, "Alpha"},
        {base_encoding::symbol, 0x61, "alpha"},
        {base_encoding::symbol, 0xA0, "Euro"},
        {base_encoding::symbol, 0xFE, "bracerightbt"},
        {base_encoding::symbol, 0xF0, ""},
        {base_encoding::zapfdingbats, 0x20, "space"},
        {base_encoding::zapfdingbats, 0x21, "a1"},
        {base_encoding::zapfdingbats, 0x80, "a89"},
        {base_encoding::zapfdingbats, 0xFE, "a191"},
        {base_encoding::zapfdingbats, 0x8E, ""},
        {base_encoding::zapfdingbats, 0xFF, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encoding_glyph(c.e, static_cast<unsigned char>(c.code)), c.glyph)
            << "encoding " << static_cast<int>(c.e) << " code 0x" << std::hex << c.code;
    EXPECT_EQ(encoding_glyph(static_cast<base_encoding>(6), 0x41), "");
    EXPECT_EQ(encoding_glyph(static_cast<base_encoding>(-1), 0x41), "");
}

// Every glyph the encodings name has text, so no name in them is mistyped.
TEST(Encodings, EveryGlyphHasText) {
    for (base_encoding e : all_encodings)
        for (int c = 0; c < 256; ++c) {
            const std::string_view g = encoding_glyph(e, static_cast<unsigned char>(c));
            if (g.empty()) continue;
            std::u32string t;
            EXPECT_TRUE(glyph_unicode(g, t)) << "encoding " << static_cast<int>(e) << " code " << c << " " << g;
        }
}

// WinAnsiEncoding is code page 1252: from 0x20 the text of each code is the
// code itself, but for the 0x80 row, the two duplicates and the bullets.
TEST(Encodings, WinAnsiIsCodePage1252) {
    const char32_t row80[32] = {0x20AC, 0x2022, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x2022, 0x017D, 0x2022,
                                0x2022, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x2022, 0x017E, 0x0178};
    for (int c = 0x20; c <= 0xFF; ++c) {
        char32_t want = static_cast<char32_t>(c);
        if (c == 0x7F) want = 0x2022;
        if (c >= 0x80 && c < 0xA0) want = row80[c - 0x80];
        if (c == 0xA0) want = U' ';
        if (c == 0xAD) want = U'-';
        std::u32string t;
        ASSERT_TRUE(glyph_unicode(encoding_glyph(base_encoding::winansi, static_cast<unsigned char>(c)), t)) << c;
        EXPECT_EQ(t, std::u32string(1, want)) << "code 0x" << std::hex << c << shown(t);
    }
}

TEST(Encodings, Named) {
    const struct {
        const char* name;
        bool known;
        base_encoding e;
    } cases[] = {
        {"StandardEncoding", true, base_encoding::standard},
        {"WinAnsiEncoding", true, base_encoding::winansi},
        {"MacRomanEncoding", true, base_encoding::macroman},
        {"MacExpertEncoding", true, base_encoding::macexpert},
        {"/WinAnsiEncoding", false, {}},  // the caller takes the slash off
        {"winansiencoding", false, {}},
        {"WinAnsiEncodingX", false, {}},
        {"WinAnsi", false, {}},
        {"PDFDocEncoding", false, {}},
        {"Symbol", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        base_encoding e = base_encoding::zapfdingbats;
        EXPECT_EQ(base_encoding_named(c.name, e), c.known) << c.name;
        EXPECT_EQ(e, c.known ? c.e : base_encoding::zapfdingbats) << c.name;
    }
}

TEST(GlyphNames, Text) {
    const struct {
        const char* name;
        const char32_t* text;  // nullptr: the name has no text
    } cases[] = {
        {"A", U"A"},
        {"space", U" "},
        {"eacute", U"\u00E9"},
        {"alpha", U"\u03B1"},
        {"afii10017", U"\u0410"},  // Cyrillic A
        {"Euro", U"\u20AC"},
        {"union", U"\u222A"},  // a listed name wins over the "uni" spelling
        {"lamedholamdagesh", U"\u05DC\u05B9\u05BC"},
        {"rehyehaleflamarabic", U"\u0631\uFEF3\uFE8E\u0644"},
        {"a1", U"\u2701"},   // ZapfDingbats: the scissors
        {"a4", U"\u260E"},   // the telephone, outside the Dingbats block
        {"a89", U"\u2768"},  // the parenthesis ornaments
        {"a191", U"\u27BE"},
        {"a207", nullptr},
        {"uni00E9", U"\u00E9"},
        {"uni00660069", U"fi"},
        {"uniFFFF", U"\uFFFF"},
        {"uni00e9", nullptr},       // lower-case digits
        {"uni00E", nullptr},        // a group cut short
        {"uni00E90", nullptr},
        {"uniD800", nullptr},       // a surrogate
        {"uni0041DFFF", nullptr},   // one surrogate group spoils the name
        {"uni", nullptr},
        {"uniG000", nullptr},
        {"u00E9", U"\u00E9"},
        {"u1F600", U"\U0001F600"},
        {"u10FFFF", U"\U0010FFFF"},
        {"u110000", nullptr},
        {"uD800", nullptr},
        {"u0041000", nullptr},  // seven digits
        {"u041", nullptr},      // three
        {"u00e9", nullptr},
        {"f_f_i", U"ffi"},
        {"f_f_i.liga", U"ffi"},
        {"uni0066_uni0069", U"fi"},
        {"T_h", U"Th"},
        {"f_g12", nullptr},  // every component must be known
        {"f_", nullptr},
        {"_f", nullptr},
        {"f__i", nullptr},
        {"a.sc", U"a"},
        {"A.swash", U"A"},
        {"uni0041.alt.2", U"A"},
        {"A.", U"A"},
        {".notdef", nullptr},
        {".null", nullptr},
        {"", nullptr},
        {"g12", nullptr},
        {"glyph12", nullptr},
        {"37", nullptr},
        {"Aacute ", nullptr},
        {"aacute", U"\u00E1"},
        {"AACUTE", nullptr},
    };
    for (const auto& c : cases) {
        std::u32string t;
        const bool ok = glyph_unicode(c.name, t);
        EXPECT_EQ(ok, c.text != nullptr) << c.name;
        EXPECT_EQ(t, c.text ? std::u32string(c.text) : std::u32string()) << c.name << shown(t);
    }
}

TEST(GlyphNames, AppendsAndLeavesTextAloneOnFailure) {
    std::u32string t = U"x";
    EXPECT_TRUE(glyph_unicode("f_i", t));
    EXPECT_EQ(t, U"xfi");
    // The first components are known; the last spoils the name and what the
    // first appended is taken back.
    EXPECT_FALSE(glyph_unicode("f_i_uniD800", t));
    EXPECT_EQ(t, U"xfi");
    EXPECT_FALSE(glyph_unicode(std::string(100000, '_'), t));
    EXPECT_EQ(t, U"xfi");
}

// Every line of the glyph list maps to its own values.
TEST(GlyphNames, WholeGlyphList) {
    const test::fs::path path = glyph_list_file();
    if (path.empty()) GTEST_SKIP() << "skipped: glyph list not found";
    std::ifstream f(path);
    ASSERT_TRUE(f) << path;
    std::string line;
    int lines = 0;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t semi = line.find(';');
        ASSERT_NE(semi, std::string::npos) << line;
        std::u32string want;
        std::istringstream values(line.substr(semi + 1));
        std::string v;
        while (values >> v) want.push_back(static_cast<char32_t>(std::stoul(v, nullptr, 16)));
        std::u32string t;
        EXPECT_TRUE(glyph_unicode(line.substr(0, semi), t)) << line;
        EXPECT_EQ(t, want) << line << shown(t);
        ++lines;
    }
    EXPECT_GT(lines, 4000);
}

TEST(Ligatures, Letters) {
    const struct {
        char32_t cp;
        const char32_t* letters;
    } cases[] = {
        {0xFB00, U"ff"}, {0xFB01, U"fi"}, {0xFB02, U"fl"}, {0xFB03, U"ffi"}, {0xFB04, U"ffl"},
        {0xFB05, U"st"}, {0xFB06, U"st"}, {0xFAFF, nullptr}, {0xFB07, nullptr}, {U'f', nullptr},
        {0x0132, nullptr},  // the IJ digraph is a letter, not a ligature
    };
    for (const auto& c : cases) {
        const auto cp = static_cast<std::uint32_t>(c.cp);
        std::u32string t = U">";
        EXPECT_EQ(ligature_letters(c.cp, t), c.letters != nullptr) << std::hex << cp;
        EXPECT_EQ(t, U">" + std::u32string(c.letters ? c.letters : U"")) << std::hex << cp;
    }
}

TEST(Accents, Compose) {
    const struct {
        char32_t base, accent, letter;
    } cases[] = {
        {U'e', 0x00B4, 0x00E9},  // acute
        {U'e', 0x0301, 0x00E9},  // the combining acute itself
        {U'e', 0x0060, 0x00E8},  // grave
        {U'u', 0x00A8, 0x00FC},  // dieresis
        {U'c', 0x00B8, 0x00E7},  // cedilla
        {U'a', 0x02C6, 0x00E2},  // circumflex
        {U'a', 0x005E, 0x00E2},  // the ASCII circumflex
        {U'n', 0x02DC, 0x00F1},  // tilde
        {U'N', 0x007E, 0x00D1},  // the ASCII tilde
        {U'z', 0x02C7, 0x017E},  // caron
        {U'g', 0x02D8, 0x011F},  // breve
        {U'A', 0x02DA, 0x00C5},  // ring
        {U'z', 0x02D9, 0x017C},  // dot above
        {U'I', 0x02D9, 0x0130},
        {U'o', 0x02DD, 0x0151},  // double acute
        {U'a', 0x02DB, 0x0105},  // ogonek
        {U'E', 0x00AF, 0x0112},  // macron
        {U'o', 0x031B, 0x01A1},  // horn, a combining mark with no spacing form here
        {U'd', 0x0323, 0x1E0D},  // dot below
        {0x0131, 0x00B4, 0x00ED},  // the dotless i takes the accents of i
        {0x0131, 0x00A8, 0x00EF},
        {0x0131, 0x02D9, 0},       // i with a dot above is no single character
        {U'x', 0x00B4, 0},       // no x with acute
        {U'q', 0x02C7, 0},
        {0x00E9, 0x00B4, 0},     // bases are plain letters
        {U'1', 0x00B4, 0},
        {U'e', U'x', 0},         // not an accent
        {U'e', 0x0370, 0},       // just past the combining marks
        {U'e', 0x02C9, 0},       // the modifier macron is not among the accents
        {U'e', 0x00B4 + 0x110000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compose_accent(c.base, c.accent), c.letter)
            << std::hex << static_cast<std::uint32_t>(c.base) << " + " << static_cast<std::uint32_t>(c.accent);
}

TEST(Accents, Known) {
    for (char32_t a : {0x00B4, 0x0060, 0x00A8, 0x02C6, 0x005E, 0x02DC, 0x007E, 0x00B8, 0x02C7, 0x02D8, 0x02DA,
                       0x02D9, 0x02DD, 0x02DB, 0x00AF, 0x0300, 0x0336, 0x036F})
        EXPECT_TRUE(is_accent(a)) << std::hex << static_cast<std::uint32_t>(a);
    for (char32_t a : {0x0000, 0x0041, 0x02C9, 0x02FF, 0x0370, 0x00B7, 0x0131, 0x0301 + 0x10000})
        EXPECT_FALSE(is_accent(a)) << std::hex << static_cast<std::uint32_t>(a);
}

TEST(Tables, CommittedFilesMatchTheGenerators) {
    const test::fs::path src = test::source_dir();
    const std::string py = python();
    if (py == "python3" && !test::have_tool("python3")) GTEST_SKIP() << "skipped: python3 not installed";
    const struct {
        const char* script;
        const char* output;
    } generators[] = {
        {"gen_glyphlist.py", "glyphlist.cpp"},
        {"gen_encodings.py", "encoding_tables.cpp"},
    };
    test::temp_dir dir;
    for (const auto& g : generators) {
        const test::fs::path out = dir.path() / g.output;
        const test::run_result r =
            test::run(py + " '" + (src / "tools" / g.script).string() + "' -o '" + out.string() + "' 2>&1");
        if (r.status == 3) GTEST_SKIP() << "skipped: input of " << g.script << " not found: " << r.out;
        ASSERT_EQ(r.status, 0) << g.script << ": " << r.out;
        EXPECT_EQ(test::read_file(out), test::read_file(src / "src" / "analysis" / g.output)) << g.script;
    }
}
