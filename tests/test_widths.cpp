// The fourteen standard-font width tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "support.h"

using namespace tessary;

namespace {

// Checks the font width tables, which are indexed directly by character code. Selected codes are
// compared with known widths, every code of the twelve Latin tables is held to a zero or positive
// rule, and the committed source is compared with fresh output of its generator. The lists pair
// each table with a name so that a failure inside a loop tells which table broke. The tests only
// read the tables and can run in any order.
struct named_table {
    const char* name;
    const std::int16_t* t;
};

const named_table courier[] = {
    {"courier", courier_widths},
    {"courier_oblique", courier_oblique_widths},
    {"courier_bold", courier_bold_widths},
    {"courier_boldoblique", courier_boldoblique_widths},
};

// The symbol and zapfdingbats tables stay out because the empty codes below don't fit them:
// symbol_widths has 762 at 0xA0, where a table listed here must have 0.
const named_table latin[] = {
    {"times_roman", times_roman_widths},
    {"times_italic", times_italic_widths},
    {"times_bold", times_bold_widths},
    {"times_bolditalic", times_bolditalic_widths},
    {"helvetica", helvetica_widths},
    {"helvetica_oblique", helvetica_oblique_widths},
    {"helvetica_bold", helvetica_bold_widths},
    {"helvetica_boldoblique", helvetica_boldoblique_widths},
    {"courier", courier_widths},
    {"courier_oblique", courier_oblique_widths},
    {"courier_bold", courier_bold_widths},
    {"courier_boldoblique", courier_boldoblique_widths},
};

// Codes that must have width 0 in the Latin tables. 0xA0 is among them, so a table that gives it
// the width of a space fails.
bool is_empty_code(int c) {
    return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D || c == 0xA0;
}

}  // namespace

TEST(Widths, TellingRows) {
    // Codes 0x20 to 0x2F in order: helv[7], 191, is the width at 0x27.
    const int helv[16] = {278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(helvetica_widths[0x20 + i], helv[i]) << std::hex << 0x20 + i;

    EXPECT_EQ(times_roman_widths[0x20], 250);
    const int times[5] = {722, 667, 667, 722, 611};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(times_roman_widths[0x41 + i], times[i]);
    EXPECT_EQ(times_roman_widths[0x80], 500);  // the euro sign

    // Every Courier glyph is 600 wide, so the whole range can be checked exactly. Codes below 0x20
    // are left to the next test.
    for (const auto& [name, t] : courier)
        for (int c = 0x20; c <= 0xFF; ++c) EXPECT_EQ(t[c], is_empty_code(c) ? 0 : 600) << name << " " << c;

    EXPECT_EQ(symbol_widths[0x20], 250);
    EXPECT_EQ(symbol_widths[0x61], 631);
    EXPECT_EQ(zapfdingbats_widths[0x20], 278);
    EXPECT_EQ(zapfdingbats_widths[0x21], 974);
}

TEST(Widths, WinAnsiLayoutHoldsZerosWhereNoGlyphIs) {
    for (const auto& [name, t] : latin)
        for (int c = 0; c < 256; ++c)
            if (is_empty_code(c))
                EXPECT_EQ(t[c], 0) << name << " " << c;
            else
                EXPECT_GT(t[c], 0) << name << " " << c;
    // The soft hyphen takes the minus sign's width, the same as logicalnot.
    for (const auto& [name, t] : latin) EXPECT_EQ(t[0xAD], t[0xAC]) << name;
    EXPECT_EQ(times_roman_widths[0xAD], 564);
    EXPECT_EQ(times_italic_widths[0xAD], 675);
}

TEST(Widths, ListedExceptions) {
    EXPECT_EQ(symbol_widths[0xA0], 762);
    for (int c = 0x80; c <= 0x8D; ++c) EXPECT_EQ(zapfdingbats_widths[c], 0) << c;
    EXPECT_EQ(zapfdingbats_widths[0x8E], 0);  // no glyph there anyway
    EXPECT_EQ(zapfdingbats_widths[0xA1], 732);

    const struct {
        const char* name;
        const std::int16_t* t;
        // sup is the width expected at 0xB2, 0xB3 and 0xB9, frac the one at 0xBC to 0xBE; both
        // vary between the four tables.
        int sup, frac;
    } helv[] = {
        {"helvetica", helvetica_widths, 351, 869},
        {"helvetica_bold", helvetica_bold_widths, 351, 869},
        {"helvetica_oblique", helvetica_oblique_widths, 390, 947},
        {"helvetica_boldoblique", helvetica_boldoblique_widths, 444, 1055},
    };
    for (const auto& h : helv) {
        EXPECT_EQ(h.t[0xB0], 606) << h.name;
        for (int c : {0xB2, 0xB3, 0xB9}) EXPECT_EQ(h.t[c], h.sup) << h.name << " " << c;
        for (int c : {0xBC, 0xBD, 0xBE}) EXPECT_EQ(h.t[c], h.frac) << h.name << " " << c;
    }
    // These differ by a single unit from the neighbouring values, 221 here against 222 in the
    // oblique table, so the comparison has to be exact.
    EXPECT_EQ(helvetica_widths[0x92], 221);
    EXPECT_EQ(helvetica_widths[0xDD], 666);
    EXPECT_EQ(helvetica_widths[0xDE], 666);
    EXPECT_EQ(helvetica_widths[0xFE], 555);
    // The other Helvetica tables keep the metric values there.
    EXPECT_EQ(helvetica_oblique_widths[0x92], 222);
    EXPECT_EQ(helvetica_oblique_widths[0xDD], 667);
    EXPECT_EQ(helvetica_bold_widths[0xFE], 611);
    // Times keeps the metric degree and superscripts.
    EXPECT_EQ(times_roman_widths[0xB0], 400);
    EXPECT_EQ(times_roman_widths[0xB2], 300);
}

TEST(Widths, CommittedTablesMatchTheGenerator) {
    const test::fs::path src = test::source_dir();
    // The fixed path is preferred to whichever python3 comes first on PATH; only the fallback
    // needs the tool check.
    const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (std::string(python) == "python3" && !test::have_tool("python3")) GTEST_SKIP() << "skipped: python3 not installed";
    test::temp_dir dir;
    // The generator writes to the temporary directory, so the committed file is left untouched.
    const test::fs::path out = dir.path() / "widths.cpp";
    const test::run_result r =
        test::run(std::string(python) + " '" + (src / "tools" / "gen_widths.py").string() + "' -o '" + out.string() +
                  "' 2>&1");
    // Status 3 has to be handled before the assertion, which would turn this skip into a failure.
    // Any other nonzero status fails with the generator's output.
    if (r.status == 3) GTEST_SKIP() << "skipped: font metric files not found: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    // The whole text is compared, so an edit made by hand in widths.cpp fails here even if no
    // width changes; the generator must produce the same text.
    EXPECT_EQ(test::read_file(out), test::read_file(src / "src" / "analysis" / "widths.cpp"));
}
