// The box a viewer shows: the CropBox read through the page tree, clipped to
// the MediaBox, and what the drawing reading makes of it — the size and
// corner the comparison looks at, and the page the visual report draws.
// Renders by pdftoppm confirm that the box computed here is the one a
// viewer shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>

#include "document/doc.h"
#include "support.h"
#include "tessary.h"
#include "visual_support.h"

using namespace tessary;

namespace {

page page_with(page_box media, bool has_crop, page_box crop) {
    page p;
    p.box_x = media.x, p.box_y = media.y, p.box_w = media.w, p.box_h = media.h;
    p.has_crop = has_crop;
    p.crop_x = crop.x, p.crop_y = crop.y, p.crop_w = crop.w, p.crop_h = crop.h;
    return p;
}

std::string box_text(const page_box& b) {
    std::ostringstream s;
    s << "[" << b.x << " " << b.y << " " << b.w << " " << b.h << "]";
    return s.str();
}

TEST(VisibleBox, CropBoxClippedToTheMediaBox) {
    const page_box letter{0, 0, 612, 792}, shifted{100, 50, 400, 600};
    const struct {
        const char* name;
        page_box media;
        bool has_crop;
        page_box crop, want;
    } cases[] = {
        {"no CropBox", letter, false, {50, 50, 100, 100}, letter},
        {"inside", letter, true, {50, 100, 400, 500}, {50, 100, 400, 500}},
        {"over the right and top edges", letter, true, {500, 700, 300, 300}, {500, 700, 112, 92}},
        {"over the left and bottom edges", letter, true, {-20, -30, 100, 100}, {0, 0, 80, 70}},
        {"larger on every side", letter, true, {-100, -100, 900, 1100}, letter},
        {"beside the page", letter, true, {700, 0, 100, 100}, letter},
        {"touching the edge only", letter, true, {612, 0, 50, 792}, letter},
        {"no area", letter, true, {50, 50, 0, 100}, letter},
        {"inside a MediaBox away from 0 0", shifted, true, {150, 100, 200, 300}, {150, 100, 200, 300}},
        {"over a MediaBox away from 0 0", shifted, true, {0, 0, 200, 200}, {100, 50, 100, 150}},
        {"beyond a MediaBox away from 0 0", shifted, true, {0, 0, 100, 50}, shifted},
        {"corners too far apart for a finite size", letter, true, {-1.7e308, -1.7e308, INFINITY, INFINITY}, letter},
        {"far corner past every number", letter, true, {10, 20, INFINITY, INFINITY}, {10, 20, 602, 772}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const page p = page_with(c.media, c.has_crop, c.crop);
        EXPECT_EQ(box_text(visible_box(p)), box_text(c.want));
        // The reading decides which box counts.
        EXPECT_EQ(box_text(shown_box(p, reading::all())), box_text(c.want));
        EXPECT_EQ(box_text(shown_box(p, reading::basic())), box_text(c.media));
        reading no_drawing = reading::all();
        no_drawing.drawing = false;
        EXPECT_EQ(box_text(shown_box(p, no_drawing)), box_text(c.media));
    }
}

// A one-page document whose page tree root and page carry the given
// entries; extra objects follow from number 6.
std::string tree_pdf(const std::string& root_entries, const std::string& page_entries,
                     const std::vector<std::string>& extra = {}) {
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 " + root_entries + " >>");
    b.add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + page_entries + " >>");
    const std::string content = "BT /F1 12 Tf 72 700 Td (Hi) Tj ET";
    b.add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (const std::string& e : extra) b.add(e);
    return b.bytes();
}

TEST(PageTreeCropBox, ReadAsTheFullReadingWalksTheTree) {
    const std::string media = "/MediaBox [0 0 612 792]";
    const struct {
        const char* name;
        std::string root, page;
        std::vector<std::string> extra;
        bool has_crop;
        page_box crop;
    } cases[] = {
        {"none", media, "", {}, false, {}},
        {"on the page", media, "/CropBox [10 20 310 420]", {}, true, {10, 20, 300, 400}},
        {"inherited from the root", media + " /CropBox [10 20 310 420]", "", {}, true, {10, 20, 300, 400}},
        {"the page's own wins", media + " /CropBox [0 0 100 100]", "/CropBox [10 20 310 420]", {}, true,
         {10, 20, 300, 400}},
        {"corners reversed", media, "/CropBox [310 420 10 20]", {}, true, {10, 20, 300, 400}},
        {"corners crossed", media, "/CropBox [310 20 10 420]", {}, true, {10, 20, 300, 400}},
        {"the array a reference", media, "/CropBox 6 0 R", {"[10 20 310 420]"}, true, {10, 20, 300, 400}},
        {"numbers references", media, "/CropBox [6 0 R 20 7 0 R 420]", {"10", "310.5"}, true, {10, 20, 300.5, 400}},
        {"real numbers", media, "/CropBox [10.25 20.5 310.25 420.5]", {}, true, {10.25, 20.5, 300, 400}},
        {"not four numbers", media, "/CropBox [10 20 310]", {}, false, {}},
        {"a name among the numbers", media, "/CropBox [10 /Twenty 310 420]", {}, false, {}},
        {"a reference to nothing", media, "/CropBox 9 0 R", {}, false, {}},
        {"a broken one leaves the inherited one", media + " /CropBox [10 20 310 420]", "/CropBox [1 2 (x) 4]", {},
         true, {10, 20, 300, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::temp_dir t;
        const test::fs::path path = t.write("t.pdf", tree_pdf(c.root, c.page, c.extra));
        doc d;
        ASSERT_EQ(doc_load(path.c_str(), d, reading::all()), 1) << tessary_last_error();
        ASSERT_EQ(d.page_count(), 1);
        const page& p = d.pages[0];
        EXPECT_EQ(p.has_crop, c.has_crop);
        if (c.has_crop)
            EXPECT_EQ(box_text({p.crop_x, p.crop_y, p.crop_w, p.crop_h}), box_text(c.crop));
        doc_free(d);
    }
}

// The "type" of every difference of a report, in order, joined by spaces;
// the report itself when it is not one.
std::string types_of(const char* report) {
    if (!report) return std::string("failed: ") + tessary_last_error();
    const std::string s = report;
    std::string types;
    static const std::regex type("\"type\":\"([a-z_]+)\"");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), type); it != std::sregex_iterator(); ++it)
        types += (types.empty() ? "" : " ") + (*it)[1].str();
    return types.empty() && s.find("\"identical\":true") == std::string::npos ? s : types;
}

std::string box_fixture(const std::string& name) { return test::fixture("boxes/" + name + ".pdf").string(); }

using test::ppm_image;

// Page 1 of pdf rendered at one pixel a point.  This pdftoppm renders the
// MediaBox unless told otherwise, so -cropbox asks for what a viewer shows.
ppm_image render(const test::temp_dir& t, const std::string& pdf, const std::string& name) {
    return test::render_page(t, pdf, name, 72, 1, "-cropbox");
}

// The visible box of page 1 of a file in the full reading.
page_box visible_box_of(const std::string& path) {
    doc d;
    if (!doc_load(path.c_str(), d, reading::all()) || d.page_count() < 1) return {};
    const page_box b = visible_box(d.pages[0]);
    doc_free(d);
    return b;
}

// Pairs that differ only in their boxes (tests/fixtures/boxes/make_boxes.py).
const struct box_pair {
    const char* a;
    const char* b;
    const char* full;     // the full reading's differences
    bool renders_alike;   // whether a viewer shows exactly the same pixels
} box_pairs[] = {
    {"base", "crop", "dimensions_changed", false},
    {"crop", "crop-moved", "dimensions_changed", false},
    // Half a point is within the bound, though it moves the pixels a little.
    {"crop", "crop-nudged", "", false},
    {"crop", "crop-inherited", "", true},
    {"base", "crop-large", "", true},
    {"crop", "crop-ref", "", true},
    {"base", "crop-ref", "dimensions_changed", false},
    {"crop", "crop-reversed", "", true},
    {"base", "crop-reversed", "dimensions_changed", false},
};

TEST(BoxPairs, TheFullReadingReportsWhatAViewerShowsDifferently) {
    for (const box_pair& c : box_pairs) {
        SCOPED_TRACE(std::string(c.a) + " against " + c.b);
        const std::string a = box_fixture(c.a), b = box_fixture(c.b);
        EXPECT_EQ(types_of(tessary_compare_with(a.c_str(), b.c_str(), nullptr)), c.full);
        EXPECT_EQ(types_of(tessary_compare_with(b.c_str(), a.c_str(), nullptr)), c.full);
        // Without the drawing, and in the basic reading, the CropBox takes
        // no part: these pairs all have the same MediaBox and content.
        EXPECT_EQ(types_of(tessary_compare_with(a.c_str(), b.c_str(), R"({"drawing":false})")), "");
        EXPECT_EQ(types_of(tessary_compare(a.c_str(), b.c_str())), "");
    }
}

TEST(BoxPairs, PdftoppmShowsTheComputedBox) {
    if (!test::have_tool("pdftoppm")) GTEST_SKIP() << "skipped: pdftoppm not installed";
    for (const box_pair& c : box_pairs) {
        SCOPED_TRACE(std::string(c.a) + " against " + c.b);
        test::temp_dir t;
        const std::string a = box_fixture(c.a), b = box_fixture(c.b);
        const ppm_image ra = render(t, a, "a"), rb = render(t, b, "b");
        ASSERT_GT(ra.w, 0);
        ASSERT_GT(rb.w, 0);
        for (const auto& [path, img] : {std::pair{a, &ra}, std::pair{b, &rb}}) {
            const page_box v = visible_box_of(path);
            EXPECT_EQ(img->w, static_cast<int>(std::lround(v.w))) << path;
            EXPECT_EQ(img->h, static_cast<int>(std::lround(v.h))) << path;
        }
        const bool same = ra.w == rb.w && ra.h == rb.h && ra.rgb == rb.rgb;
        if (*c.full) EXPECT_FALSE(same) << "a change is reported where the renders agree";
        if (c.renders_alike) EXPECT_TRUE(same) << "the renders differ";
    }
}

using test::pdftotext_word;
using test::word_bbox;

// The MediaBox of the single page of a report, as it writes it.
std::string report_media_box(const std::string& pdf) {
    static const std::regex re(R"(/Type /Page /Parent 2 0 R /MediaBox \[([^\]]*)\])");
    std::smatch m;
    return std::regex_search(pdf, m, re) ? m[1].str() : std::string("none");
}

TEST(BoxReport, ACroppedPageIsShownAsAViewerShowsIt) {
    test::temp_dir t;
    const std::string a = box_fixture("crop"), b = box_fixture("crop-word");
    const test::fs::path out = t.path() / "out.pdf", old_out = t.path() / "old.pdf";
    ASSERT_EQ(tessary_visual_with(a.c_str(), b.c_str(), out.c_str(), nullptr), 1) << tessary_last_error();
    ASSERT_EQ(tessary_visual_with(a.c_str(), b.c_str(), old_out.c_str(), R"({"drawing":false})"), 1)
        << tessary_last_error();
    EXPECT_EQ(test::qpdf_problems(out), "");
    EXPECT_EQ(test::qpdf_problems(old_out), "");
    // The page is the size of the visible box, the form clipped to it; the
    // old report keeps the MediaBox.
    const std::string pdf = test::read_file(out);
    EXPECT_EQ(report_media_box(pdf), "0 0 400 500");
    EXPECT_NE(pdf.find("/BBox [50 100 450 600] /Matrix [1 0 0 1 -50 -100]"), std::string::npos);
    EXPECT_EQ(report_media_box(test::read_file(old_out)), "0 0 612 792");
    EXPECT_EQ(test::xref_problems(pdf), "");

    if (!test::have_tool("pdftoppm") || !test::have_tool("pdftotext")) GTEST_SKIP() << "skipped: pdftoppm not installed";
    const ppm_image shown = render(t, out.string(), "out");
    ASSERT_EQ(shown.w, 400);
    ASSERT_EQ(shown.h, 500);
    // The marks cover the new word and the old one it replaced, which
    // pdftotext places from the MediaBox's top left: the crop corner
    // (50, 600 from the bottom of a 792-point page) moves them by 50 and 192.
    const word_bbox added = pdftotext_word(b, "altered"), removed = pdftotext_word(a, "changed");
    ASSERT_TRUE(added.found);
    ASSERT_TRUE(removed.found);
    const double dx = 50, dy = 792 - 600;
    const int cx = static_cast<int>((added.x0 + added.x1) / 2 - dx), cy = static_cast<int>((added.y0 + added.y1) / 2 - dy);
    EXPECT_TRUE(shown.red(cx, cy)) << cx << "," << cy;
    // Red is found nowhere else: within a few points of the two words only
    // (a mark reaches 2 points past its word, whose box here takes the
    // font's whole height, a little more than pdftotext gives it).
    const double margin = 8;
    const double x0 = std::min(added.x0, removed.x0) - dx - margin, x1 = std::max(added.x1, removed.x1) - dx + margin;
    const double y0 = std::min(added.y0, removed.y0) - dy - margin, y1 = std::max(added.y1, removed.y1) - dy + margin;
    long red = 0, stray = 0;
    for (int y = 0; y < shown.h; ++y)
        for (int x = 0; x < shown.w; ++x) {
            if (!shown.red(x, y)) continue;
            ++red;
            if (x < x0 || x > x1 || y < y0 || y > y1) ++stray;
        }
    EXPECT_GT(red, 100);
    EXPECT_EQ(stray, 0) << "of " << red << " red pixels";
}

// Rotated pages, a MediaBox away from 0 0 and a CropBox reaching past it:
// the report of a page against itself shows exactly what a viewer shows of
// that page.
TEST(BoxReport, TurnedAndShiftedPagesLookAsInAViewer) {
    if (!test::have_tool("pdftoppm")) GTEST_SKIP() << "skipped: pdftoppm not installed";
    // Shapes of different shades across the page, so any misplacement or
    // a wrong clip shows.
    std::string content;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 10; ++j)
            content += "0 " + std::to_string(0.2 + 0.1 * i) + " " + std::to_string(0.1 * j) + " rg " +
                       std::to_string(100 + 60 * i) + " " + std::to_string(50 + 80 * j) + " 50 70 re f\n";
    content += "0 g BT /F1 30 Tf 180 400 Td (Seen through the crop) Tj ET";
    const struct {
        const char* name;
        const char* boxes;
        int rotate;
        int w, h;  // the output page
    } cases[] = {
        {"upright", "[100 50 600 850] /CropBox [150 120 450 720]", 0, 300, 600},
        {"turned 90", "[100 50 600 850] /CropBox [150 120 450 720]", 90, 600, 300},
        {"turned 180", "[100 50 600 850] /CropBox [150 120 450 720]", 180, 300, 600},
        {"turned 270", "[100 50 600 850] /CropBox [150 120 450 720]", 270, 600, 300},
        {"crop past the media", "[100 50 600 850] /CropBox [0 400 350 1000]", 90, 450, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::temp_dir t;
        const std::string page = test::pages_pdf({test::page_spec{content, c.boxes, c.rotate}});
        const test::fs::path src = t.write("a.pdf", page), out = t.path() / "out.pdf";
        ASSERT_EQ(tessary_visual_with(src.c_str(), src.c_str(), out.c_str(), nullptr), 1) << tessary_last_error();
        EXPECT_EQ(test::qpdf_problems(out), "");
        const ppm_image shown = render(t, out.string(), "out"), source = render(t, src.string(), "src");
        ASSERT_EQ(shown.w, c.w);
        ASSERT_EQ(shown.h, c.h);
        ASSERT_EQ(source.w, c.w);
        ASSERT_EQ(source.h, c.h);
        long differing = 0;
        for (std::size_t k = 0; k < shown.rgb.size(); ++k)
            if (std::abs(static_cast<unsigned char>(shown.rgb[k]) - static_cast<unsigned char>(source.rgb[k])) > 40)
                ++differing;
        EXPECT_LT(differing, static_cast<long>(shown.rgb.size() / 1000)) << differing << " differing samples";
    }
}

}  // namespace
