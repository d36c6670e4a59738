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

struct ppm_image {
    int w = 0, h = 0;
    std::string rgb;
    struct px {
        int r, g, b;
    };
    [[nodiscard]] px at(int x, int y) const {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x));
        return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                static_cast<unsigned char>(rgb[i + 2])};
    }
};

// Reads a binary PPM ("P6", width, height, 255, then RGB bytes).
ppm_image read_ppm(const test::fs::path& p) {
    const std::string f = test::read_file(p);
    ppm_image img;
    std::istringstream head(f);
    std::string magic;
    int maxval = 0;
    head >> magic >> img.w >> img.h >> maxval;
    if (magic != "P6" || maxval != 255) return {};
    const std::size_t start = static_cast<std::size_t>(head.tellg()) + 1;
    img.rgb = f.substr(start);
    if (img.rgb.size() != 3u * static_cast<std::size_t>(img.w) * static_cast<std::size_t>(img.h)) return {};
    return img;
}

ppm_image render(const test::temp_dir& t, const test::fs::path& pdf, const std::string& name) {
    const test::fs::path prefix = t.path() / name;
    test::run("pdftoppm -r 72 -singlefile '" + pdf.string() + "' '" + prefix.string() + "' 2>/dev/null");
    return read_ppm(prefix.string() + ".ppm");
}

bool red(ppm_image::px p) { return p.r > 80 && p.r > p.g + 50 && p.r > p.b + 50; }

// A pixel box on the output ppm_image.
struct box {
    int x0, y0, x1, y1;
    [[nodiscard]] bool holds(int x, int y, int margin) const {
        return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
    }
};

// Where a rectangle of the source page lands on the rendered output page.
box on_output(const rect& r, const placement& pl) {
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

}  // namespace

TEST(VisualRender, MarkLiesOverTheChangedWordOnUprightPages) {
    if (!test::have_tool("pdftoppm")) GTEST_SKIP() << "skipped: pdftoppm not installed";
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::temp_dir t;
        const std::string at = std::to_string(c.x) + " " + std::to_string(c.y) + " Td ";
        const std::string a = test::pages_pdf({page_spec{"BT /F1 36 Tf " + at + "(Hello world) Tj ET", c.media_box, c.rotate}});
        const std::string b = test::pages_pdf({page_spec{"BT /F1 36 Tf " + at + "(Hello there) Tj ET", c.media_box, c.rotate}});
        const test::fs::path pa = t.write("a.pdf", a), pb = t.write("b.pdf", b), out = t.path() / "out.pdf";
        ASSERT_EQ(tessary_visual(pa.c_str(), pb.c_str(), out.c_str()), 1) << tessary_last_error();
        EXPECT_EQ(test::qpdf_problems(out), "");

        // The rectangles the report drew, from the same comparison.
        doc da, db;
        ASSERT_EQ(doc_load(pa.c_str(), da), 1);
        ASSERT_EQ(doc_load(pb.c_str(), db), 1);
        diff_result diffs;
        compare_docs(da, db, diffs);
        ASSERT_EQ(diffs.count(), 1);
        ASSERT_EQ(diffs.items[0].added_count(), 1);
        const placement pl = place(db.pages[0]);
        const box word = on_output(diffs.items[0].added_rects[0], pl);
        std::vector<box> marks = {word};
        for (const rect& r : diffs.items[0].removed_rects) marks.push_back(on_output(r, pl));

        const ppm_image shown = render(t, out, "out");
        const ppm_image source = render(t, pb, "b");  // the second file as a viewer shows it
        ASSERT_GT(shown.w, 0);
        ASSERT_EQ(shown.w, source.w);
        ASSERT_EQ(shown.h, source.h);

        // Red over the changed word, which is really there in the source.
        const int cx = (word.x0 + word.x1) / 2, cy = (word.y0 + word.y1) / 2;
        EXPECT_TRUE(red(shown.at(cx, cy))) << cx << "," << cy;
        EXPECT_FALSE(red(source.at(cx, cy)));
        int ink = 0;
        for (int y = word.y0; y <= word.y1; ++y)
            for (int x = word.x0; x <= word.x1; ++x)
                if (source.at(x, y).r < 100) ++ink;
        EXPECT_GT(ink, 20) << "no word under the mark";

        // Everywhere else the output page is the source page as shown.
        long differing = 0, outside = 0;
        for (int y = 0; y < shown.h; ++y)
            for (int x = 0; x < shown.w; ++x) {
                bool in_mark = false;
                for (const box& m : marks) in_mark = in_mark || m.holds(x, y, 5);
                if (in_mark) continue;
                ++outside;
                const ppm_image::px p = shown.at(x, y), q = source.at(x, y);
                if (std::abs(p.r - q.r) > 40 || std::abs(p.g - q.g) > 40 || std::abs(p.b - q.b) > 40) ++differing;
            }
        EXPECT_LT(differing, outside / 1000) << differing << " of " << outside << " pixels differ";
        EXPECT_FALSE(red(shown.at(shown.w / 2, 2)));
    }
}

TEST(VisualRender, FrameAndBandOfAPageOnlyTheFirstHas) {
    if (!test::have_tool("pdftoppm")) GTEST_SKIP() << "skipped: pdftoppm not installed";
    test::temp_dir t;
    const std::string text = "BT /F1 24 Tf 72 300 Td (Hello) Tj ET";
    const test::fs::path pa = t.write("a.pdf", test::pages_pdf({page_spec{text}, page_spec{text, "[0 0 612 792]", 90}}));
    const test::fs::path pb = t.write("b.pdf", test::pages_pdf({page_spec{text}}));
    const test::fs::path out = t.path() / "out.pdf";
    ASSERT_EQ(tessary_visual(pa.c_str(), pb.c_str(), out.c_str()), 1) << tessary_last_error();
    test::run("pdftoppm -r 72 -f 2 -l 2 -singlefile '" + out.string() + "' '" + (t.path() / "p2").string() + "'");
    const ppm_image img = read_ppm(t.path() / "p2.ppm");
    ASSERT_EQ(img.w, 792);
    ASSERT_EQ(img.h, 612);
    EXPECT_TRUE(red(img.at(396, 10)));         // the band along the top
    EXPECT_TRUE(red(img.at(2, 306)));          // the frame on the left
    EXPECT_TRUE(red(img.at(789, 306)));        // and on the right
    EXPECT_FALSE(red(img.at(396, 306)));       // not across the page
}
