// Placing source pages on output pages and drawing the marks over them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "compare/compare.h"
#include "visual/visual.h"

using namespace tessary;

namespace {

page make_page(double x, double y, double w, double h, int rotation = 0) {
    page p;
    p.obj_num = 3;
    p.box_x = x, p.box_y = y, p.box_w = w, p.box_h = h;
    p.rotation = rotation;
    return p;
}

diff make_diff(std::int32_t page_no, const char* type, std::vector<rect> added = {}, std::vector<rect> removed = {}) {
    diff_result r;
    diff_result_add(r, page_no, type, nullptr, added.data(), static_cast<std::int32_t>(added.size()), removed.data(),
                    static_cast<std::int32_t>(removed.size()));
    return r.items.at(0);
}

// Each call writes into a fresh output, so the text compared is that of one page alone. `k`
// selects the page whose differences are drawn, and `p` gives its geometry.
std::string overlay(const diff_result& r, std::int32_t k, const page& p) {
    pdf_out o;
    write_overlay(o, r, k, p);
    EXPECT_FALSE(o.lost);
    return std::string(o.view());
}

// Every overlay starts with the source page painted as a form; marks come after it so that they
// lie on top.
constexpr const char* paint = "q 1 0 0 1 0 0 cm /F0 Do Q\n";
// This is the rectangle 100 200 50 10 grown by 2 on each side: the corner moves to 98 198 and the
// size becomes 54 by 14.
constexpr const char* added_line = "q /GS_DIFF gs 1 0 0 rg 1 0 0 RG 1.5 w 98.00 198.00 54.00 14.00 re B Q\n";
// The same grown box, plus a strike-through line at half the height of the original, 200 + 10 / 2
// = 205, running from 98 to 100 + 50 + 2 = 152.
constexpr const char* removed_line =
    "q /GS_DIFF gs 1 0.2 0.2 rg 1 0 0 RG 1.5 w 98.00 198.00 54.00 14.00 re B 98.00 205.00 m 152.00 205.00 l S Q\n";

}  // namespace

// A quarter turn swaps the output width and height, and a box that does not start at the origin is
// shifted back to it. For the box 10 20 100 200 turned by 90, the corner (10, 20) goes to x = 20 -
// 20 = 0 and y = -10 + 110 = 100, the top left of the 200 by 100 output. A rotation that is no
// multiple of 90 is treated as none.
TEST(Placement, MatricesAndOutputBoxes) {
    const struct {
        page p;
        double out_w, out_h;
        const char* matrix;
        bool plain;
    } cases[] = {
        {make_page(0, 0, 612, 792), 612, 792, "1 0 0 1 0 0", true},
        {make_page(0, 0, 612, 792, 45), 612, 792, "1 0 0 1 0 0", true},  // not a quarter turn
        {make_page(0, 0, 612, 792, 90), 792, 612, "0 -1 1 0 0 612", false},
        {make_page(0, 0, 612, 792, 180), 612, 792, "-1 0 0 -1 612 792", false},
        {make_page(0, 0, 612, 792, 270), 792, 612, "0 1 -1 0 792 0", false},
        {make_page(10, 20, 100, 200), 100, 200, "1 0 0 1 -10 -20", false},
        {make_page(10, 20, 100, 200, 90), 200, 100, "0 -1 1 0 -20 110", false},
        {make_page(10, 20, 100, 200, 180), 100, 200, "-1 0 0 -1 110 220", false},
        {make_page(10, 20, 100, 200, 270), 200, 100, "0 1 -1 0 220 -10", false},
        {make_page(-50, 0, 100, 200), 100, 200, "1 0 0 1 50 0", false},
    };
    for (const auto& c : cases) {
        const placement pl = place(c.p);
        EXPECT_EQ(pl.out_w, c.out_w) << c.matrix;
        EXPECT_EQ(pl.out_h, c.out_h) << c.matrix;
        EXPECT_EQ(matrix_text(pl), c.matrix);
        // `plain` holds just for the identity matrix; a shift alone already makes it false.
        EXPECT_EQ(pl.plain(), c.plain) << c.matrix;
        // Each corner of the source box lands on a corner of the output box.
        const double xs[] = {c.p.box_x, c.p.box_x + c.p.box_w}, ys[] = {c.p.box_y, c.p.box_y + c.p.box_h};
        if (c.p.rotation % 90 != 0) continue;
        for (double x : xs)
            for (double y : ys) {
                const double ox = pl.m[0] * x + pl.m[2] * y + pl.m[4], oy = pl.m[1] * x + pl.m[3] * y + pl.m[5];
                // Exact comparison works because the boxes and matrices here are whole numbers,
                // which doubles hold without rounding.
                EXPECT_TRUE(ox == 0 || ox == pl.out_w) << c.matrix << " x " << ox;
                EXPECT_TRUE(oy == 0 || oy == pl.out_h) << c.matrix << " y " << oy;
            }
    }
}

TEST(Overlay, AddedAndRemovedRectangles) {
    diff_result r;
    // The same rectangle is in both lists, so the expected text also fixes the order: added marks
    // before removed ones.
    r.items.push_back(make_diff(1, "text_changed", {{100, 200, 50, 10}}, {{100, 200, 50, 10}}));
    r.items.push_back(make_diff(2, "text_changed", {{1, 1, 1, 1}}));  // another page
    r.items.push_back(make_diff(1, "content_changed"));              // nothing to draw
    EXPECT_EQ(overlay(r, 1, make_page(0, 0, 612, 792)), std::string(paint) + added_line + removed_line);
}

TEST(Overlay, NothingDiffersPaintsTheFormOnly) {
    // Even on a turned page no matrix is written when there are no marks for it to apply to.
    EXPECT_EQ(overlay(diff_result{}, 1, make_page(0, 0, 612, 792, 90)), paint);
}

TEST(Overlay, FrameAndBandOfARemovedPage) {
    diff_result r;
    r.items.push_back(make_diff(3, "page_removed"));
    // The 4 wide frame is inset by 2, so the outer edge of its stroke meets the page edge: 612 - 4
    // = 608 and 792 - 4 = 788. The band is 24 high and ends at the top, so it starts at 792 - 24 =
    // 768.
    EXPECT_EQ(overlay(r, 3, make_page(0, 0, 612, 792)),
              std::string(paint) + "q 1 0 0 RG 4 w 2 2 608.00 788.00 re S Q\nq 1 0 0 rg 0 768.00 612.00 24 re f Q\n");
    // On a page shown turned, frame and band follow the page as shown.
    EXPECT_EQ(overlay(r, 3, make_page(0, 0, 612, 792, 270)),
              std::string(paint) + "q 1 0 0 RG 4 w 2 2 788.00 608.00 re S Q\nq 1 0 0 rg 0 588.00 792.00 24 re f Q\n");
    // The box starts at 5 5, yet frame and band start at the output origin and need no matrix:
    // they are drawn in output coordinates.
    r.items[0] = make_diff(3, "page_added");
    EXPECT_EQ(overlay(r, 3, make_page(5, 5, 100, 50)),
              std::string(paint) + "q 1 0 0 RG 4 w 2 2 96.00 46.00 re S Q\nq 1 0 0 rg 0 26.00 100.00 24 re f Q\n");
}

// Rectangles stay in source coordinates, so the mark line is the same as on a plain page, and the
// page's placement matrix is set in front of it. The outer q and Q keep that matrix from reaching
// anything drawn later.
TEST(Overlay, MarksOfTurnedOrShiftedPagesFollowTheForm) {
    diff_result r;
    r.items.push_back(make_diff(1, "text_changed", {{100, 200, 50, 10}}));
    EXPECT_EQ(overlay(r, 1, make_page(0, 0, 612, 792, 90)),
              std::string(paint) + "q 0 -1 1 0 0 612 cm\n" + added_line + "Q\n");
    EXPECT_EQ(overlay(r, 1, make_page(10, 20, 612, 792)),
              std::string(paint) + "q 1 0 0 1 -10 -20 cm\n" + added_line + "Q\n");
}

TEST(Overlay, CoordinatesThatAreNotFiniteAreWrittenAsZero) {
    const double inf = std::numeric_limits<double>::infinity();
    diff_result r;
    // NaN as x and infinity as the width stay so after the growth by 2 and come out as 0.00, while
    // the finite 1e308 is written in full and the height becomes 14.00.
    r.items.push_back(make_diff(1, "image_added", {{std::nan(""), 1e308, inf, 10}}));
    // Each number is finite here, but their sum is not, so the check has to apply to the computed
    // coordinate and not just to the input.
    r.items.push_back(make_diff(1, "image_removed", {}, {{1.7e308, 0, 1.7e308, 0}}));
    const std::string text = overlay(r, 1, make_page(0, 0, 612, 792));
    // PDF has no notation for infinity or NaN, so neither word may appear in the content.
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_NE(text.find("w 0.00 "), std::string::npos) << text;
    EXPECT_NE(text.find(" 0.00 14.00 re B Q\n"), std::string::npos) << text;
    // x + w + 2 overflows: the end of the strike-through line is 0.
    EXPECT_NE(text.find(" m 0.00 0.00 l S Q\n"), std::string::npos) << text;

    // The page size feeds frame and band directly: infinity - 4 and NaN - 24 are still not finite
    // and are written as 0.00, while the fixed inset and band height remain.
    page bad = make_page(0, 0, inf, std::nan(""));
    diff_result frame;
    frame.items.push_back(make_diff(1, "page_added"));
    EXPECT_EQ(overlay(frame, 1, bad),
              std::string(paint) + "q 1 0 0 RG 4 w 2 2 0.00 0.00 re S Q\nq 1 0 0 rg 0 0.00 0.00 24 re f Q\n");
}
