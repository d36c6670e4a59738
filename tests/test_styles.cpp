// Words shown another way: the words the match pairs are compared by font,
// size, colour and render mode, each change one entry of a style_changed
// record, and the drawing is compared without its glyphs, so a page whose
// only change is a style has no content_changed.
#include <gtest/gtest.h>

#include <string>

#include "cli_run.h"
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

const std::string head = R"({"identical":false,"pages_compared":1,"revisions":[1,1],"differences":[)";
const std::string identical = R"({"identical":true,"pages_compared":1,"revisions":[1,1],"differences":[]})";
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
        // A path beside the style change is still a change of the drawing.
        {"bold and a path", {"/F2 12 Tf", "", "", "72 600 100 20 re f"},
         styles(R"({"text":"delivery","box_a":)" + delivery_box +
                R"(,"box_b":[93.66,697.6,41.33,13.2],"from":{"font":"Times-Roman"},"to":{"font":"Times-Bold"}})") +
             "," + content_changed},
        // The same text shown elsewhere with the same style: no record.
        {"moved", {"", "", "1 0 0 1 0 -2 cm", ""}, ""},
    };
    test::temp_dir t;
    const std::string a = t.write("a.pdf", page_pdf({})).string();
    for (const style_case& c : cases) {
        const std::string b = t.write("b.pdf", page_pdf(c.b)).string();
        EXPECT_EQ(report(a, b), c.records.empty() ? identical : head + c.records + "]}") << c.name;
        // Without flow the glyphs are part of the drawing, as they always
        // were: the page's content changed.
        if (!c.records.empty())
            EXPECT_EQ(report(a, b, R"({"flow":false})"), head + content_changed + "]}") << c.name;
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
        {{"/F2 12 Tf", "", "", ""}, "page 1: \"delivery\" font Times-Roman → Times-Bold\n1 difference on 1 page\n"},
        {{"0.81569 0 0 rg", "", "", ""}, "page 1: \"delivery\" colour #000000 → #d00000\n1 difference on 1 page\n"},
        {{"", "/F1 14 Tf", "", ""}, "page 1: \"terms\" size 12 → 14\n1 difference on 1 page\n"},
        {{"/F2 14 Tf", "/F2 14 Tf", "", ""},
         "page 1: \"delivery terms\" font Times-Roman → Times-Bold, size 12 → 14\n1 difference on 1 page\n"},
        {{"3 Tr", "", "", ""}, "page 1: \"delivery\" render 0 → 3\n1 difference on 1 page\n"},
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
