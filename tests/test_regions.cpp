// Where the drawing changed: a content_changed of the full reading names
// the boxes of the painted records that differ on each page, the program
// prints the first of them, and the visual report marks those places and
// nothing else (held against what pdftoppm renders).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "analysis/paint.h"
#include "cli_run.h"
#include "compare/compare.h"
#include "support.h"
#include "tessary.h"

namespace {

// One page of 612 × 792 with an image Im1 (2 × 2 gray), a graphics state
// G1 that paints at half opacity, and two shadings Sh1 and Sh2 (red to
// blue, red to green).
std::string page_pdf(const std::string& content) {
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
          " /Resources << /XObject << /Im1 5 0 R >> /ExtGState << /G1 6 0 R >>"
          " /Shading << /Sh1 7 0 R /Sh2 8 0 R >> >> >>");
    b.add_stream("", content);
    b.add_stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                 std::string("\x20\x80\xc0\xff", 4));
    b.add("<< /Type /ExtGState /ca 0.5 /CA 0.5 >>");
    for (const char* to : {"[0 0 1]", "[0 1 0]"})
        b.add(std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function << /FunctionType 2"
                          " /Domain [0 1] /C0 [1 0 0] /C1 ") +
              to + " /N 1 >> >>");
    return b.bytes();
}

// k small squares in a row of rows, 10 × 10 with gaps of 10, in colour rgb.
std::string squares(int k, const char* rgb) {
    std::string s = std::string(rgb) + " rg\n";
    for (int i = 0; i < k; ++i)
        s += std::to_string(20 + 20 * (i % 25)) + " " + std::to_string(100 + 20 * (i / 25)) + " 10 10 re f\n";
    return s;
}

// What stays the same on every page: a black square the changes leave alone.
const std::string unchanged = "0 g 500 700 40 40 re f\n";

struct region_case {
    const char* name;
    std::string a, b;             // the two pages' contents (after `unchanged`)
    const char *regions_a, *regions_b;  // as the report writes them
};

std::vector<region_case> cases() {
    return {
        {"path recoloured", "1 0 0 rg 100 500 200 40 re f", "0 0 1 rg 100 500 200 40 re f", "[[100,500,200,40]]",
         "[[100,500,200,40]]"},
        {"rectangle moved", "1 0 0 rg 100 500 50 50 re f", "1 0 0 rg 300 450 50 50 re f", "[[100,500,50,50]]",
         "[[300,450,50,50]]"},
        // A stroked path's box holds half its line width around its points.
        {"line widened", "0 0 1 RG 4 w 100 300 m 300 300 l S", "0 0 1 RG 8 w 100 300 m 300 300 l S",
         "[[98,298,204,4]]", "[[96,296,208,8]]"},
        {"image's opacity changed", "q 100 0 0 80 72 600 cm /Im1 Do Q", "q /G1 gs 100 0 0 80 72 600 cm /Im1 Do Q",
         "[[72,600,100,80]]", "[[72,600,100,80]]"},
        // Two recoloured squares that touch are one region, the one apart
        // its own; top to bottom.
        {"touching changes united", "1 0 0 rg 100 100 50 50 re f 150 100 50 50 re f 400 400 10 10 re f",
         "0 1 0 rg 100 100 50 50 re f 150 100 50 50 re f 400 400 10 10 re f", "[[400,400,10,10],[100,100,100,50]]",
         "[[400,400,10,10],[100,100,100,50]]"},
        // A square added on B only: nothing on A's page differs.
        {"shape added", "1 0 0 rg 100 100 50 50 re f", "1 0 0 rg 100 100 50 50 re f 0 0 1 rg 300 300 20 20 re f", "[]",
         "[[300,300,20,20]]"},
        // What a clip cuts away is not where the drawing changed.
        {"fill clipped", "q 100 100 200 100 re W n 0 g 0 0 612 792 re f Q",
         "q 100 100 200 100 re W n 0.5 g 0 0 612 792 re f Q", "[[100,100,200,100]]", "[[100,100,200,100]]"},
        // A shading fills the clip: its box is the clip's, the page's
        // without one.
        {"shading clipped", "q 100 100 200 100 re W n /Sh1 sh Q", "q 100 100 200 100 re W n /Sh2 sh Q",
         "[[100,100,200,100]]", "[[100,100,200,100]]"},
        {"shading unclipped", "/Sh1 sh", "/Sh2 sh", "[[0,0,612,792]]", "[[0,0,612,792]]"},
        // Sixty-four separate changes stay apart; one more and they are one
        // box around them all.
        {"64 changes apart", squares(64, "1 0 0"), squares(64, "0 0 1"), nullptr, nullptr},
        {"65 changes in one box", squares(65, "1 0 0"), squares(65, "0 0 1"), "[[20,100,490,50]]",
         "[[20,100,490,50]]"},
        // A change of the glyphs alone is the text's and style's to say:
        // no content record ("-").
        {"glyphs only", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET", "BT /F1 12 Tf 1 0 0 rg 72 700 Td (Hello) Tj ET", "-",
         "-"},
    };
}

std::string member(const std::string& report, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const std::size_t at = report.find(key);
    if (at == std::string::npos) return "<none>";
    std::size_t end = at + key.size(), depth = 0;
    do {
        if (report[end] == '[') ++depth;
        if (report[end] == ']') --depth;
        ++end;
    } while (depth > 0 && end < report.size());
    return report.substr(at + key.size(), end - at - key.size());
}

std::string compare(const std::string& a, const std::string& b, const char* options = nullptr) {
    const char* r = tessary_compare_with(a.c_str(), b.c_str(), options);
    return r ? r : "error: " + std::string(tessary_last_error());
}

// A path record named `name` at x y w h, its numbers `coords`.
tessary::paint_record path(const char* name, double x, double y, double w, double h,
                           std::vector<double> coords = {}) {
    tessary::paint_record r;
    r.kind = tessary::paint_kind::path;
    r.exact = name;
    r.coords = std::move(coords);
    r.box = {x, y, x + w, y + h};
    return r;
}

std::string boxes(const std::vector<tessary::rect>& list) {
    std::string s;
    for (const tessary::rect& r : list)
        s += "[" + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " +
             std::to_string(r.h) + "]";
    return s;
}

}  // namespace

// The match of the two record lists, in order, within the rounding steps.
TEST(Regions, RecordsAreMatchedInPaintingOrder) {
    using tessary::paint_record;
    const paint_record p = path("p", 0, 0, 10, 10), q = path("q", 100, 0, 10, 10), r = path("r", 200, 0, 10, 10),
                       n = path("n", 300, 0, 10, 10);
    std::vector<paint_record> many_a, many_b;
    // Past the edit script's bound: 1,200 changes on each side around one
    // record both lists have, which then counts as changed too.
    // (Within its bound the match would keep r: its one common record.)
    for (const double at : {0.0, 0.5}) {
        std::vector<paint_record>& list = at == 0 ? many_a : many_b;
        for (int k = 0; k < 600; ++k) list.push_back(path("d", 0, 0, 10, 10, {k + at}));
        list.push_back(r);
        for (int k = 0; k < 600; ++k) list.push_back(path("d", 0, 0, 10, 10, {k + at + 0.25}));
    }
    const tessary::rect page{0, 0, 612, 792};
    struct order_case {
        const char* name;
        std::vector<paint_record> a, b;
        const char *regions_a, *regions_b;
    };
    const order_case cases[] = {
        {"one inserted", {p, q, r}, {p, q, n, r}, "", "[300.000000 0.000000 10.000000 10.000000]"},
        {"two swapped", {p, q, r}, {p, r, q}, "[100.000000 0.000000 10.000000 10.000000]",
         "[100.000000 0.000000 10.000000 10.000000]"},
        // 100.004 and 100.006 round to neighbouring steps: the same number.
        {"within a step", {path("s", 0, 0, 1, 1, {100.004})}, {path("s", 5, 5, 1, 1, {100.006})}, "", ""},
        {"beyond a step", {path("s", 0, 0, 1, 1, {100.004})}, {path("s", 5, 5, 1, 1, {100.016})},
         "[0.000000 0.000000 1.000000 1.000000]", "[5.000000 5.000000 1.000000 1.000000]"},
        // Boxes are cut to the page; one wholly off the page marks nothing.
        {"cut to the page", {p}, {path("x", 600, 780, 40, 40), path("y", 700, 100, 5, 5)}, "[0.000000 0.000000 10.000000 10.000000]",
         "[600.000000 780.000000 12.000000 12.000000]"},
        {"past the bound", many_a, many_b, "[0.000000 0.000000 10.000000 10.000000][200.000000 0.000000 10.000000 10.000000]",
         "[0.000000 0.000000 10.000000 10.000000][200.000000 0.000000 10.000000 10.000000]"},
    };
    for (const order_case& c : cases) {
        const tessary::drawing_diff g = tessary::drawing_regions(c.a, c.b, page, page);
        EXPECT_EQ(boxes(g.regions_a), c.regions_a) << c.name;
        EXPECT_EQ(boxes(g.regions_b), c.regions_b) << c.name;
    }
}

TEST(Regions, EachChangeIsBoxedWhereItIsPainted) {
    test::temp_dir t;
    for (const region_case& c : cases()) {
        const std::string a = t.write("a.pdf", page_pdf(unchanged + c.a)).string();
        const std::string b = t.write("b.pdf", page_pdf(unchanged + c.b)).string();
        const std::string r = compare(a, b);
        if (c.regions_a && std::string_view(c.regions_a) == "-") {
            EXPECT_EQ(r.find("\"type\":\"content_changed\""), std::string::npos) << c.name << ": " << r;
            EXPECT_NE(r.find("\"type\":\"style_changed\""), std::string::npos) << c.name << ": " << r;
            continue;
        }
        ASSERT_NE(r.find("\"type\":\"content_changed\""), std::string::npos) << c.name << ": " << r;
        if (!c.regions_a) {
            // One box for each of the 64 squares: none of them touch.
            const std::string ra = member(r, "regions_a");
            std::size_t boxes = 0;
            for (std::size_t at = 0; (at = ra.find("[", at + 1)) != std::string::npos;) ++boxes;
            EXPECT_EQ(boxes, 64u) << c.name;
            EXPECT_EQ(member(r, "regions_b").size(), ra.size()) << c.name;
            EXPECT_TRUE(ra.starts_with("[[20,140,10,10],[")) << c.name << ": " << ra;
            continue;
        }
        EXPECT_EQ(member(r, "regions_a"), c.regions_a) << c.name;
        EXPECT_EQ(member(r, "regions_b"), c.regions_b) << c.name;
    }
}

// The places follow the flow's key and the detailed records: without
// either, and in the basic reading, the record is the bare kind it was.
TEST(Regions, OnlyTheFullReadingWithFlowNamesThem) {
    test::temp_dir t;
    const std::string a = t.write("a.pdf", page_pdf(unchanged + "1 0 0 rg 100 500 200 40 re f")).string();
    const std::string b = t.write("b.pdf", page_pdf(unchanged + "0 0 1 rg 100 500 200 40 re f")).string();
    const std::string bare = R"("type":"content_changed"}])";
    for (const char* options : {R"({"flow":false})", R"({"details":false})", R"({"basic":true})"}) {
        const std::string r = compare(a, b, options);
        EXPECT_NE(r.find(bare), std::string::npos) << options << ": " << r;
        EXPECT_EQ(r.find("regions"), std::string::npos) << options;
    }
    // Without the fonts' reading the drawing's records are not read: the
    // places are there, and empty.
    const std::string unread = compare(a, b, R"({"fonts":false})");
    EXPECT_NE(unread.find(R"("type":"content_changed","regions_a":[],"regions_b":[]})"), std::string::npos) << unread;
    const char* basic = tessary_compare(a.c_str(), b.c_str());
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(std::string(basic).find("regions"), std::string::npos);
}

// The program says where: B's first region, or A's where B has none.
TEST(Regions, TheProgramPrintsTheFirstPlace) {
    test::temp_dir t;
    struct line_case {
        std::string a, b;
        const char* line;
    };
    const line_case lines[] = {
        {"1 0 0 rg 72 500 200 40 re f", "0 0 1 rg 72 500 200 40 re f", "page 1: drawing changed at (72, 500), 200×40"},
        {"1 0 0 rg 72 500 200 40 re f 0 0 1 rg 300 100 20 20 re f", "1 0 0 rg 72 500 200 40 re f",
         "page 1: drawing changed at (300, 100), 20×20"},
        // Glyphs recoloured: the words' style, not the drawing.
        {"BT /F1 12 Tf 72 700 Td (Hi) Tj ET", "BT /F1 12 Tf 1 0 0 rg 72 700 Td (Hi) Tj ET",
         "page 1: \"Hi\" colour #000000 → #ff0000"},
    };
    for (const line_case& c : lines) {
        const std::string a = t.write("a.pdf", page_pdf(unchanged + c.a)).string();
        const std::string b = t.write("b.pdf", page_pdf(unchanged + c.b)).string();
        const test::cli_result r = test::run_cli({"compare", a, b});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, std::string(c.line) + "\n1 change on 1 page\n");
        const test::cli_result basic = test::run_cli({"compare", "--basic", a, b});
        EXPECT_EQ(basic.out, "page 1: content changed\n1 difference on 1 page\n");
    }
}

// The visual report marks the regions: outside them (and the marks' own
// margin) its page is what B renders unmarked; inside, the marks' red.
TEST(Regions, TheVisualReportMarksOnlyTheRegions) {
    if (!test::have_tool("pdftoppm")) GTEST_SKIP() << "skipped: pdftoppm not installed";
    test::temp_dir t;
    // A square moved: A's place and B's are marked on B's page.
    const std::string a = t.write("a.pdf", page_pdf(unchanged + "0 0 1 rg 100 500 50 50 re f")).string();
    const std::string b = t.write("b.pdf", page_pdf(unchanged + "0 0 1 rg 300 200 50 50 re f")).string();
    const std::string out = (t.path() / "v.pdf").string();
    ASSERT_EQ(tessary_visual_with(a.c_str(), b.c_str(), out.c_str(), nullptr), 1) << tessary_last_error();
    const test::ppm_image marked = test::render_page(t, out, "v", 72);
    const test::ppm_image plain = test::render_page(t, b, "b", 72);
    ASSERT_FALSE(marked.empty());
    ASSERT_EQ(marked.w, plain.w);
    ASSERT_EQ(marked.h, plain.h);
    // Page space to pixels at one pixel a point, rows from the top.
    struct box {
        int x0, y0, x1, y1;
    };
    const box regions[] = {{100, 500, 150, 550}, {300, 200, 350, 250}};
    constexpr int margin = 5;  // the mark's frame lies 2 points out, 1.5 wide
    // The region a pixel lies in or next to; -1 for none.
    auto near_region = [&](int x, int row) {
        const int y = 792 - row;
        for (int k = 0; k < 2; ++k) {
            const box& r = regions[k];
            if (x >= r.x0 - margin && x <= r.x1 + margin && y >= r.y0 - margin && y <= r.y1 + margin) return k;
        }
        return -1;
    };
    std::size_t outside_differing = 0, inside_red[2] = {0, 0};
    for (int row = 0; row < marked.h; ++row) {
        for (int x = 0; x < marked.w; ++x) {
            if (const int k = near_region(x, row); k >= 0) {
                inside_red[k] += marked.red(x, row) ? 1 : 0;
                continue;
            }
            const auto p = marked.at(x, row), q = plain.at(x, row);
            if (std::abs(p.r - q.r) > 8 || std::abs(p.g - q.g) > 8 || std::abs(p.b - q.b) > 8) ++outside_differing;
        }
    }
    EXPECT_EQ(outside_differing, 0u);
    EXPECT_GT(inside_red[0], 200u);  // where A painted the square
    EXPECT_GT(inside_red[1], 200u);  // where B paints it
}
