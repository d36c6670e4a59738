// The drawing's fingerprint: rewrites of a page that change no drawing
// compare identical, and changes a reader sees are a "content_changed" on
// the page, each verdict held against what pdftoppm renders of the pair.
// The fixtures are made by tests/fixtures/drawing/make_drawing.py.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "cli_run.h"
#include "support.h"
#include "tessary.h"

namespace {

std::string drawing(const std::string& name) { return test::fixture("drawing/" + name + ".pdf").string(); }

// The report without the places a content_changed gives (test_regions
// holds those): the verdicts here are the records' kinds.
std::string report(const std::string& a, const std::string& b, const char* options = nullptr) {
    const char* r = tessary_compare_with(a.c_str(), b.c_str(), options);
    if (!r) return "error: " + std::string(tessary_last_error());
    static const std::regex places(R"(,"regions_[ab]":\[(\[[^\]]*\],?)*\])");
    return std::regex_replace(std::string(r), places, "");
}

const std::string identical = R"({"identical":true,"pages_compared":1,"revisions":[1,1],"changes":0,"reflowed":{"a":[],"b":[]},"differences":[]})";
const std::string changed =
    R"({"identical":false,"pages_compared":1,"revisions":[1,1],"changes":1,"reflowed":{"a":[],"b":[]},"differences":[{"page":1,"page_a":1,"page_b":1,"type":"content_changed"}]})";

struct pair_case {
    const char* name;
    bool same;          // what the drawing shows is the base's
    bool style = false;  // the change is of the text's style (heading_font_changed)
};
constexpr pair_case pairs[] = {
    {"qdf-normalized", true}, {"split", true},    {"respelled", true}, {"float32", true},      {"renamed", true},
    {"wrapped", true},        {"mutool-clean", true},
    {"colour", false},        {"opacity", false}, {"path", false},     {"font", false, true}, {"dash", false},
};

// The heading in another font: with flow its words are a style change,
// and the drawing compared without its glyphs is the same; without flow
// the glyphs are part of the drawing.
const std::string heading_font_changed =
    R"({"identical":false,"pages_compared":1,"revisions":[1,1],"changes":1,"reflowed":{"a":[],"b":[]},"differences":[{"page":1,"page_a":1,"page_b":1,)"
    R"("type":"style_changed","words":[{"text":"Quarterly drawing","box_a":[40,256.8,136.93,17.6],)"
    R"("box_b":[40,256.8,163.2,17.6],"from":{"font":"Helvetica-Bold"},"to":{"font":"Courier-Bold"}}]}]})";
// Without flow, the report of the page-by-page comparison.
const std::string changed_without_flow =
    R"({"identical":false,"pages_compared":1,"revisions":[1,1],"differences":[{"page":1,"page_a":1,"page_b":1,"type":"content_changed"}]})";

}  // namespace

TEST(Drawing, RewritesAreIdenticalAndChangesAreSeen) {
    const std::string base = drawing("base");
    for (const pair_case& c : pairs) {
        const std::string other = drawing(c.name);
        if (!test::fs::exists(other)) continue;  // mutool-clean: made only where mutool was installed
        if (c.style) {
            EXPECT_EQ(report(base, other), heading_font_changed) << c.name;
            EXPECT_EQ(report(base, other, R"({"flow":false})"), changed_without_flow) << c.name;
            EXPECT_EQ(report(other, base, R"({"flow":false})"), changed_without_flow) << c.name;
            continue;
        }
        EXPECT_EQ(report(base, other), c.same ? identical : changed) << c.name;
        EXPECT_EQ(report(other, base), c.same ? identical : changed) << c.name;
    }
    // Without the drawing the content's spelling counts, as it always has.
    EXPECT_EQ(report(base, drawing("split"), R"({"drawing":false})"), changed);
    EXPECT_EQ(report(base, drawing("renamed"), R"({"drawing":false})"), changed);
}

// What the verdicts say is what a renderer shows: the same pixels for the
// rewrites (within the antialiasing that 32-bit coordinates may move), and
// a visible difference for each change.
TEST(Drawing, VerdictsAgreeWithTheRenderer) {
    if (!test::have_tool("pdftoppm")) GTEST_SKIP() << "skipped: pdftoppm not installed";
    test::temp_dir t;
    const test::ppm_image base = test::render_page(t, drawing("base"), "base", 50);
    ASSERT_FALSE(base.empty());
    for (const pair_case& c : pairs) {
        if (!test::fs::exists(drawing(c.name))) continue;
        const test::ppm_image other = test::render_page(t, drawing(c.name), c.name, 50);
        const std::size_t differing = test::pixels_differing(base, other, 48);
        if (c.same)
            EXPECT_EQ(differing, 0u) << c.name;
        else
            EXPECT_GT(differing, 4u) << c.name;
    }
}

// A coordinate on a rounding boundary: the two pages' rounded records
// differ, the records drawn again agree within the step; a move of three
// hundredths of a point is a change.
TEST(Drawing, ValuesOnARoundingBoundary) {
    test::temp_dir t;
    auto page = [&](const char* name, const char* x) {
        return t.write(name, test::simple_pdf({std::string("0.2 0.4 0.8 rg ") + x + " 200 10 10 re f"})).string();
    };
    const std::string a = page("a.pdf", "100.00499"), b = page("b.pdf", "100.00501"), c = page("c.pdf", "100.03");
    EXPECT_EQ(report(a, b), identical);
    EXPECT_EQ(report(a, c), changed);
}
