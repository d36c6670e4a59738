// Rendered output pages: the red mark lies over the changed word, and turned
// or shifted pages come out upright, exactly as a viewer shows the source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "compare/compare.h"
#include "document/doc.h"
#include "tessary.h"
#include "visual/visual.h"
#include "visual_support.h"

using namespace tessary;
using test::page_spec;

namespace {

using test::ppm_image;
using test::read_ppm;

// Red must be visible and lead both other channels by more than 50, so black, white and grey fail.
// Pure red at opacity 0.35 passes over white, about (255, 166, 166), and over black, about (89, 0,
// 0).
bool red(ppm_image::px p) { return p.r > 80 && p.r > p.g + 50 && p.r > p.b + 50; }

// A pixel box on the output ppm_image.
struct box {
    int x0, y0, x1, y1;
    // Both edges count as inside, and margin widens the box on every side: with x0 = 10 and a
    // margin of 5, column 5 is still held.
    [[nodiscard]] bool holds(int x, int y, int margin) const {
        return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
    }
};

// Where a rectangle of the source page lands on the rendered output page.
box on_output(const rect& r, const placement& pl) {
    // All four corners are mapped, because after a turn a different corner may be the leftmost or
    // topmost one. The y value is flipped, as PDF counts up from the bottom and the image counts
    // rows down from the top. With m = [0 -1 1 0 0 612] and out_h = 612, the point (72, 600) lands
    // at (600, 72).
    double xs[2] = {r.x, r.x + r.w}, ys[2] = {r.y, r.y + r.h};
    double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
    for (double x : xs)
        for (double y : ys) {
            const double ox = pl.m[0] * x + pl.m[2] * y + pl.m[4];
            const double oy = pl.out_h - (pl.m[1] * x + pl.m[3] * y + pl.m[5]);
            minx = std::min(minx, ox), maxx = std::max(maxx, ox);
            miny = std::min(miny, oy), maxy = std::max(maxy, oy);
        }
    return {static_cast<int>(minx), static_cast<int>(miny), static_cast<int>(maxx), static_cast<int>(maxy)};
}

// Page k of a rendered file.
ppm_image render_page(const test::temp_dir& t, const test::fs::path& pdf, int k, const std::string& name) {
    // At 72 dots per inch one PDF point is one pixel, which is why on_output can use page units as
    // pixel positions without scaling.
    return test::render_page(t, pdf.string(), name, 72, k);
}

// Renders every output page of the report of pa against pb and checks it
// against the second file's page as a viewer shows it: same size, a red
// mark over every changed word (which really is there), and the same
// pixels everywhere outside the marks.  Returns the number of words checked.
int check_report(const test::temp_dir& t, const test::fs::path& pa, const test::fs::path& pb) {
    const test::fs::path out = t.path() / "out.pdf";
    EXPECT_EQ(tessary_visual(pa.c_str(), pb.c_str(), out.c_str()), 1) << tessary_last_error();
    EXPECT_EQ(test::qpdf_problems(out), "");
    doc da, db;
    EXPECT_EQ(doc_load(pa.c_str(), da), 1);
    EXPECT_EQ(doc_load(pb.c_str(), db), 1);
    diff_result diffs;
    compare_docs(da, db, diffs);
    int words = 0;
    for (std::int32_t k = 1; k <= db.page_count(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k));
        const placement pl = place(db.pages[static_cast<std::size_t>(k - 1)]);
        std::vector<box> marks, changed;
        bool framed = false;
        for (const diff& d : diffs.items) {
            if (d.page != k) continue;
            framed = framed || d.kind == diff_kind::page_added || d.kind == diff_kind::page_removed;
            const diff_marks m = marks_of(d);
            for (const rect& r : m.added) {
                marks.push_back(on_output(r, pl));
                if (is_text_kind(d.kind)) changed.push_back(marks.back());
            }
            for (const rect& r : m.removed) marks.push_back(on_output(r, pl));
        }
        const ppm_image shown = render_page(t, out, k, "out");
        const ppm_image source = render_page(t, pb, k, "b");
        EXPECT_GT(shown.w, 0);
        if (shown.w == 0 || shown.w != source.w || shown.h != source.h) {
            ADD_FAILURE() << "output page " << shown.w << "x" << shown.h << ", source " << source.w << "x" << source.h;
            continue;
        }
        for (const box& word : changed) {
            const int cx = (word.x0 + word.x1) / 2, cy = (word.y0 + word.y1) / 2;
            EXPECT_TRUE(red(shown.at(cx, cy))) << cx << "," << cy;
            EXPECT_FALSE(red(source.at(cx, cy)));
            int ink = 0;
            for (int y = std::max(word.y0, 0); y <= std::min(word.y1, source.h - 1); ++y)
                for (int x = std::max(word.x0, 0); x <= std::min(word.x1, source.w - 1); ++x)
                    if (source.at(x, y).r < 100) ++ink;
            EXPECT_GT(ink, 5) << "no word under the mark";
            ++words;
        }
        long differing = 0, outside = 0;
        for (int y = 0; y < shown.h; ++y)
            for (int x = 0; x < shown.w; ++x) {
                bool in_mark = false;
                for (const box& m : marks) in_mark = in_mark || m.holds(x, y, 5);
                if (framed) in_mark = in_mark || x < 8 || y < 28 || x >= shown.w - 8 || y >= shown.h - 8;
                if (in_mark) continue;
                ++outside;
                const ppm_image::px p = shown.at(x, y), q = source.at(x, y);
                if (std::abs(p.r - q.r) > 40 || std::abs(p.g - q.g) > 40 || std::abs(p.b - q.b) > 40) ++differing;
            }
        EXPECT_LT(differing, outside / 1000) << differing << " of " << outside << " pixels differ";
    }
    return words;
}

}  // namespace

TEST(VisualRender, MarkLiesOverTheChangedWordOnUprightPages) {
    if (!test::have_tool("pdftoppm")) GTEST_SKIP() << "skipped: pdftoppm not installed";
    // The shifted boxes start at (100, 50), so their text starts at x = 172 to sit 72 points from
    // the left edge, as in the other cases.
    const struct {
        const char* name;
        const char* media_box;
        int rotate;
        double x, y;  // where the text starts
    } cases[] = {
        {"plain", "[0 0 612 792]", 0, 72, 600},
        {"rot90", "[0 0 612 792]", 90, 72, 600},
        {"rot180", "[0 0 612 792]", 180, 72, 600},
        {"rot270", "[0 0 612 792]", 270, 72, 600},
        {"offset", "[100 50 500 650]", 0, 172, 500},
        {"offset90", "[100 50 500 650]", 90, 172, 500},
        {"offset270", "[100 50 500 650]", 270, 172, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::temp_dir t;
        const std::string at = std::to_string(c.x) + " " + std::to_string(c.y) + " Td ";
        const std::string a = test::pages_pdf({page_spec{"BT /F1 36 Tf " + at + "(Hello world) Tj ET", c.media_box, c.rotate}});
        const std::string b = test::pages_pdf({page_spec{"BT /F1 36 Tf " + at + "(Hello there) Tj ET", c.media_box, c.rotate}});
        // Only "world" became "there", so exactly one word is checked; a result of 0 would mean
        // the mark checks never ran.
        EXPECT_EQ(check_report(t, t.write("a.pdf", a), t.write("b.pdf", b)), 1);
    }
}

TEST(VisualRender, RealPairsShowTheSecondFileAsAViewerDoes) {
    if (!test::have_tool("pdftoppm")) GTEST_SKIP() << "skipped: pdftoppm not installed";
    const test::fs::path base = test::fixture("real/pair-base.pdf");
    int words = 0;
    for (const char* other : {"pair-changed-word.pdf", "pair-rotated.pdf", "pair-mediabox.pdf", "pair-moved-image.pdf",
                              "pair-added-page.pdf", "pair-restructured.pdf"}) {
        SCOPED_TRACE(other);
        test::temp_dir t;
        words += check_report(t, base, test::fixture(std::string("real/") + other));
    }
    // Not every pair adds text, so the count is taken over all of them; at least one word keeps
    // the mark checks from passing unused.
    EXPECT_GE(words, 1);  // the changed word
}

TEST(VisualRender, FrameAndBandOfAPageOnlyTheFirstHas) {
    if (!test::have_tool("pdftoppm")) GTEST_SKIP() << "skipped: pdftoppm not installed";
    test::temp_dir t;
    const std::string text = "BT /F1 24 Tf 72 300 Td (Hello) Tj ET";
    // The extra page is turned by 90 degrees, so its frame and band must follow the page as shown,
    // 792 by 612, and not the stored box.
    const test::fs::path pa = t.write("a.pdf", test::pages_pdf({page_spec{text}, page_spec{text, "[0 0 612 792]", 90}}));
    const test::fs::path pb = t.write("b.pdf", test::pages_pdf({page_spec{text}}));
    const test::fs::path out = t.path() / "out.pdf";
    ASSERT_EQ(tessary_visual(pa.c_str(), pb.c_str(), out.c_str()), 1) << tessary_last_error();
    // With -singlefile pdftoppm adds no page number to the name, so the image is exactly p2.ppm.
    test::run("pdftoppm -r 72 -f 2 -l 2 -singlefile '" + out.string() + "' '" + (t.path() / "p2").string() + "'");
    const ppm_image img = read_ppm(t.path() / "p2.ppm");
    ASSERT_EQ(img.w, 792);
    ASSERT_EQ(img.h, 612);
    // Row 10 lies in the 24 point band, and columns 2 and 789 lie in the 4 point frame, which
    // spans 0 to 4 and 788 to 792.
    EXPECT_TRUE(red(img.at(396, 10)));         // the band along the top
    EXPECT_TRUE(red(img.at(2, 306)));          // the frame on the left
    EXPECT_TRUE(red(img.at(789, 306)));        // and on the right
    EXPECT_FALSE(red(img.at(396, 306)));       // not across the page
}
