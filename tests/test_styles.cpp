// Words shown another way: the words the match pairs are compared by font,
// size, colour and render mode, each change one entry of a style_changed
// record, and the drawing is compared without its glyphs, so a page whose
// only change is a style has no content_changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli_run.h"
#include "foundation/utf8.h"
#include "support.h"
#include "tessary.h"

namespace {

// One page, "The delivery terms of State" shown from 72 700 in 12 pt
// Times-Roman unless the pieces say otherwise: `before` comes before the
// first word, each word's own operators before it (after a space glyph
// shown in the base state), and `after` after the text.  F2 is Times-Bold,
// F3 a subset of Times-Bold.
struct shown {
    std::string delivery, terms, before, after;
};

std::string page_pdf(const shown& s) {
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [6 0 R] /Count 1 >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Times-Bold >>");
    const std::string content = s.before + " BT /F1 12 Tf 72 700 Td (The ) Tj q " + s.delivery +
                                " (delivery) Tj Q ( ) Tj q " + s.terms + " (terms) Tj Q ( of State) Tj ET " + s.after;
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 4 0 R "
          "/F3 5 0 R >> >> /Contents 7 0 R >>");
    b.add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    return b.bytes();
}

std::string report(const std::string& a, const std::string& b, const char* options = nullptr) {
    const char* r = tessary_compare_with(a.c_str(), b.c_str(), options);
    return r ? r : "error: " + std::string(tessary_last_error());
}

const std::string identical = R"({"identical":true,"pages_compared":1,"revisions":[1,1],"changes":0,"reflowed":{"a":[],"b":[]},"differences":[]})";

// The report of B listing `records`: with flow it counts the changes the
// program lists, one for each style entry and each other record.
std::string listing(const std::string& records, bool flow = true) {
    std::size_t changes = 0;
    for (const std::string_view one : {R"({"text":)", R"("type":"content_changed")"})
        for (std::size_t at = records.find(one); at != std::string::npos; at = records.find(one, at + 1)) ++changes;
    return R"({"identical":false,"pages_compared":1,"revisions":[1,1],)" +
           (flow ? R"("changes":)" + std::to_string(changes) + R"(,"reflowed":{"a":[],"b":[]},)" : std::string()) + R"("differences":[)" + records +
           "]}";
}
const std::string content_changed = R"({"page":1,"page_a":1,"page_b":1,"type":"content_changed"})";

// A style_changed record of the given entries.
std::string styles(const std::string& words) {
    return R"({"page":1,"page_a":1,"page_b":1,"type":"style_changed","words":[)" + words + "]}";
}

// The boxes of the base's words: Times-Roman at 12 pt from x 72 ("The "
// is 21.66 wide, "delivery" 39.32, a space 3).
const std::string delivery_box = "[93.66,697.6,39.32,13.2]", terms_box = "[135.98,697.6,26.66,13.2]";

}  // namespace

TEST(Styles, EachChangeOfAPairedWordIsOneEntry) {
    struct style_case {
        const char* name;
        shown b;
        std::string records;  // what B's report lists, after the head; empty: identical
    };
    const style_case cases[] = {
        // Made bold by another font: its text is the same, so the wider
        // word moves the words after it, which are no content change.
        {"bold", {"/F2 12 Tf", "", "", ""},
         styles(R"({"text":"delivery","box_a":)" + delivery_box +
                R"(,"box_b":[93.66,697.6,41.33,13.2],"from":{"font":"Times-Roman"},"to":{"font":"Times-Bold"}})")},
        // The subset tag is not part of the name.
        {"bold subset", {"/F3 12 Tf", "", "", ""},
         styles(R"({"text":"delivery","box_a":)" + delivery_box +
                R"(,"box_b":[93.66,697.6,41.33,13.2],"from":{"font":"Times-Roman"},"to":{"font":"Times-Bold"}})")},
        {"coloured", {"0.81569 0 0 rg", "", "", ""},
         styles(R"({"text":"delivery","box_a":)" + delivery_box + R"(,"box_b":)" + delivery_box +
                R"(,"from":{"colour":"#000000"},"to":{"colour":"#d00000"}})")},
        // A grey by the gray conversion, a green by the CMYK one.
        {"grey", {"0.5 g", "", "", ""},
         styles(R"({"text":"delivery","box_a":)" + delivery_box + R"(,"box_b":)" + delivery_box +
                R"(,"from":{"colour":"#000000"},"to":{"colour":"#808080"}})")},
        {"cmyk", {"1 0 1 0 k", "", "", ""},
         styles(R"({"text":"delivery","box_a":)" + delivery_box + R"(,"box_b":)" + delivery_box +
                R"(,"from":{"colour":"#000000"},"to":{"colour":"#00ff00"}})")},
        // Black in CMYK is the same black.
        {"cmyk black", {"0 0 0 1 k", "", "", ""}, ""},
        // Stroked text is painted with the stroke colour.
        {"stroked", {"1 Tr 1 0 0 RG", "", "", ""},
         styles(R"({"text":"delivery","box_a":)" + delivery_box + R"(,"box_b":)" + delivery_box +
                R"(,"from":{"colour":"#000000","render":0},"to":{"colour":"#ff0000","render":1}})")},
        {"larger", {"", "/F1 14 Tf", "", ""},
         styles(R"({"text":"terms","box_a":)" + terms_box +
                R"(,"box_b":[135.98,697.2,31.11,15.4],"from":{"size":12},"to":{"size":14}})")},
        // The size on the page: the font size times the matrix's scale.
        // Every word is larger and elsewhere, all in one entry.
        {"scaled", {"", "", "1.25 0 0 1.25 0 0 cm", ""},
         styles(R"({"text":"The delivery terms of State","box_a":[72,697.6,130.64,13.2],"box_b":[90,872,163.31,16.5],)"
                R"("from":{"size":12},"to":{"size":15}})")},
        // Less than a tenth of a point is no change.
        {"slightly larger", {"", "/F1 12.09 Tf", "", ""}, ""},
        {"invisible", {"3 Tr", "", "", ""},
         styles(R"({"text":"delivery","box_a":)" + delivery_box + R"(,"box_b":)" + delivery_box +
                R"(,"from":{"render":0},"to":{"render":3}})")},
        // Two words in a row changed the same way are one entry.
        {"two bold words", {"/F2 12 Tf", "/F2 12 Tf", "", ""},
         styles(R"({"text":"delivery terms","box_a":[93.66,697.6,68.99,13.2],"box_b":[93.66,697.6,73.64,13.2],)"
                R"("from":{"font":"Times-Roman"},"to":{"font":"Times-Bold"}})")},
        // Two words changed in other ways are two entries.
        {"bold and larger", {"/F2 12 Tf", "/F1 14 Tf", "", ""},
         styles(R"({"text":"delivery","box_a":)" + delivery_box +
                R"(,"box_b":[93.66,697.6,41.33,13.2],"from":{"font":"Times-Roman"},"to":{"font":"Times-Bold"}},)"
                R"({"text":"terms","box_a":)" + terms_box +
                R"(,"box_b":[137.99,697.2,31.11,15.4],"from":{"size":12},"to":{"size":14}})")},
        // A path beside the style change is still a change of the drawing,
        // at the path alone.
        {"bold and a path", {"/F2 12 Tf", "", "", "72 600 100 20 re f"},
         styles(R"({"text":"delivery","box_a":)" + delivery_box +
                R"(,"box_b":[93.66,697.6,41.33,13.2],"from":{"font":"Times-Roman"},"to":{"font":"Times-Bold"}})") +
             R"(,{"page":1,"page_a":1,"page_b":1,"type":"content_changed","regions_a":[],"regions_b":[[72,600,100,20]]})"},
        // The same text shown elsewhere with the same style: no record.
        {"moved", {"", "", "1 0 0 1 0 -2 cm", ""}, ""},
    };
    test::temp_dir t;
    const std::string a = t.write("a.pdf", page_pdf({})).string();
    for (const style_case& c : cases) {
        const std::string b = t.write("b.pdf", page_pdf(c.b)).string();
        EXPECT_EQ(report(a, b), c.records.empty() ? identical : listing(c.records)) << c.name;
        // Without flow the glyphs are part of the drawing, as they always
        // were: the page's content changed.
        if (!c.records.empty())
            EXPECT_EQ(report(a, b, R"({"flow":false})"), listing(content_changed, false)) << c.name;
    }
}

// A font's name is bytes: one that is no UTF-8 is reported with U+FFFD in
// place of each stray byte, so the report stays UTF-8 (two such names
// still compare as the files spell them).
TEST(Styles, AFontNameThatIsNoUtf8) {
    test::temp_dir t;
    const std::string a = t.write("a.pdf", page_pdf({})).string();
    std::string with_name = page_pdf({"/F3 12 Tf", "", "", ""});
    const std::string tagged = "/ABCDEF+Times-Bold ";
    // The same length, so the file's offsets stay right.
    with_name.replace(with_name.find(tagged), tagged.size(), "/Times#E9Bold#FF   ");
    const std::string b = t.write("b.pdf", with_name).string();
    const std::string r = report(a, b);
    EXPECT_NE(r.find("\"to\":{\"font\":\"Times\xEF\xBF\xBD" "Bold\xEF\xBF\xBD\"}"), std::string::npos) << r;
    for (std::size_t i = 0; i < r.size();) {
        const std::size_t n = tessary::utf8_sequence_length(r, i);
        ASSERT_NE(n, 0u) << "no UTF-8 at byte " << i << ": " << r;
        i += n;
    }
}

// A word whose text changed is the text record's; the paired words around
// it keep their styles apart, after it.
TEST(Styles, AStyleChangeBesideATextChange) {
    test::temp_dir t;
    const std::string a = t.write("a.pdf", page_pdf({})).string();
    const std::string b = t.write("b.pdf", page_pdf({"/F2 12 Tf", "", "", "BT /F1 12 Tf 72 680 Td (Added) Tj ET"})).string();
    const std::string r = report(a, b);
    const std::size_t text = r.find(R"("type":"text_changed")"), style = r.find(R"("type":"style_changed")");
    ASSERT_NE(text, std::string::npos) << r;
    ASSERT_NE(style, std::string::npos) << r;
    EXPECT_LT(text, style) << r;
    EXPECT_NE(r.find(R"("words":[{"text":"delivery",)"), std::string::npos) << r;
    EXPECT_EQ(r.find("content_changed"), std::string::npos) << r;
}

// The program names each entry's words and what changed; the visual
// report marks them.
TEST(Styles, TheProgramsLines) {
    test::temp_dir t;
    const std::string a = t.write("a.pdf", page_pdf({})).string();
    struct line_case {
        shown b;
        const char* lines;
    };
    const line_case cases[] = {
        {{"/F2 12 Tf", "", "", ""}, "page 1: \"delivery\" font Times-Roman → Times-Bold\n1 change on 1 page\n"},
        {{"0.81569 0 0 rg", "", "", ""}, "page 1: \"delivery\" colour #000000 → #d00000\n1 change on 1 page\n"},
        {{"", "/F1 14 Tf", "", ""}, "page 1: \"terms\" size 12 → 14\n1 change on 1 page\n"},
        {{"/F2 14 Tf", "/F2 14 Tf", "", ""},
         "page 1: \"delivery terms\" font Times-Roman → Times-Bold, size 12 → 14\n1 change on 1 page\n"},
        {{"3 Tr", "", "", ""}, "page 1: \"delivery\" render 0 → 3\n1 change on 1 page\n"},
    };
    for (const line_case& c : cases) {
        const std::string b = t.write("b.pdf", page_pdf(c.b)).string();
        const test::cli_result r = test::run_cli({"compare", a, b});
        EXPECT_EQ(r.status, 1) << c.lines;
        EXPECT_EQ(r.out, c.lines);
        // The basic reading compares the content as before.
        EXPECT_EQ(test::run_cli({"compare", "--basic", a, b}).out, "page 1: content changed\n1 difference on 1 page\n");
    }
    const std::string b = t.write("b.pdf", page_pdf({"/F2 12 Tf", "", "", ""})).string();
    const std::string out = (t.path() / "v.pdf").string();
    const test::cli_result v = test::run_cli({"visual", a, b, "-o", out});
    EXPECT_EQ(v.status, 1);
    EXPECT_EQ(v.out, "wrote " + out + " (1 difference on 1 page)\n");
}

// A reportlab page (tests/fixtures/styles/make_styles.py) with one word
// made bold, coloured, larger or invisible: each is exactly one entry
// naming the word, its boxes where pdftotext reads the word in each file,
// and no content change although the words after a wider one moved.
TEST(Styles, ReportlabPages) {
    auto fixture = [](const std::string& name) { return test::fixture("styles/" + name + ".pdf").string(); };
    struct fixture_case {
        const char* name;
        const char* word;
        std::string entry;  // the one entry of the record; empty: identical
    };
    const fixture_case cases[] = {
        {"bold", "delivery",
         R"({"text":"delivery","box_a":[61.66,247.6,39.32,13.2],"box_b":[61.66,247.6,41.33,13.2],)"
         R"("from":{"font":"Times-Roman"},"to":{"font":"Times-Bold"}})"},
        {"coloured", "State",
         R"({"text":"State","box_a":[61.66,227.6,24,13.2],"box_b":[61.66,227.6,24,13.2],)"
         R"("from":{"colour":"#000000"},"to":{"colour":"#d00000"}})"},
        {"larger", "terms",
         R"({"text":"terms","box_a":[103.98,247.6,26.66,13.2],"box_b":[103.98,247.2,31.11,15.4],)"
         R"("from":{"size":12},"to":{"size":14}})"},
        {"invisible", "delivery",
         R"({"text":"delivery","box_a":[61.66,247.6,39.32,13.2],"box_b":[61.66,247.6,39.32,13.2],)"
         R"("from":{"render":0},"to":{"render":3}})"},
        {"nudged", "terms", ""},
    };
    const std::string base = fixture("base");
    for (const fixture_case& c : cases) {
        const std::string other = fixture(c.name);
        EXPECT_EQ(report(base, other), c.entry.empty() ? identical : listing(styles(c.entry))) << c.name;
        if (c.entry.empty() || !test::have_tool("pdftotext")) continue;
        // The boxes' left and right ends are where pdftotext reads the word.
        for (const auto& [file, member] : {std::pair{base, "\"box_a\":["}, std::pair{other, "\"box_b\":["}}) {
            const test::word_bbox w = test::pdftotext_word(file, c.word);
            if (!w.found) continue;  // the invisible word: pdftotext leaves it out
            double x = 0, width = 0;
            ASSERT_EQ(std::sscanf(c.entry.c_str() + c.entry.find(member) + std::strlen(member), "%lf,%*f,%lf", &x, &width), 2);
            EXPECT_NEAR(x, w.x0, 0.01) << c.name << " " << member;
            EXPECT_NEAR(x + width, w.x1, 0.01) << c.name << " " << member;
        }
    }
}
