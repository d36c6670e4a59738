// The painted records: drawings spelled differently give one fingerprint,
// drawings that look different give another, and the records kept for the
// close comparison decide a value on a rounding boundary.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "analysis/paint.h"

using tessary::fill_rule;
using tessary::matrix;
using tessary::matrix_mul;
using tessary::painter;

namespace {

using drawing = std::function<void(painter&)>;

// A new painter for each drawing keeps colour, matrix and saved states from reaching the next one,
// so two digests differ only through what the drawings did.
std::uint64_t digest_of(const drawing& draw) {
    painter p;
    draw(p);
    return p.digest();
}

// A filled red square of side 10 at (100, 200), its corners given as is.
void square(painter& p, double x = 100, double y = 200, double side = 10) {
    // This overwrites any fill colour the caller set, but leaves alpha, blend mode and matrix
    // alone. Cases that vary those set them first and then call square; cases that vary the colour
    // have to draw the rectangle themselves.
    p.gs.fill = {tessary::paint_colour::rgb, {1, 0, 0}};
    p.move_to(x, y);
    p.line_to(x + side, y);
    p.line_to(x + side, y + side);
    p.line_to(x, y + side);
    p.close_path();
    p.paint_path(fill_rule::nonzero, false, fill_rule::none);
}

}  // namespace

TEST(Paint, SpellingsOfOneDrawingAgree) {
    const std::uint64_t want = digest_of([](painter& p) { square(p); });
    struct row {
        const char* what;
        drawing draw;
    };
    const std::vector<row> rows = {
        {"re for the four corners",
         [](painter& p) {
             p.gs.fill = {tessary::paint_colour::rgb, {1, 0, 0}};
             p.rect(100, 200, 10, 10);
             p.paint_path(fill_rule::nonzero, false, fill_rule::none);
         }},
        // cm as the interpreter gives it: the operand first, then the
        // current transformation.
        {"a scale in cm against doubled coordinates",
         [](painter& p) {
             p.gs.ctm = matrix_mul(matrix{2, 0, 0, 2, 0, 0}, p.gs.ctm);
             square(p, 50, 100, 5);
         }},
        {"two cm that fold into one",
         [](painter& p) {
             p.gs.ctm = matrix_mul(matrix{1, 0, 0, 1, 100, 0}, p.gs.ctm);
             p.gs.ctm = matrix_mul(matrix{1, 0, 0, 1, 0, 200}, p.gs.ctm);
             square(p, 0, 0);
         }},
        {"coordinates through 32-bit floats",
         [](painter& p) { square(p, static_cast<float>(100.0001), static_cast<float>(200.0002), static_cast<float>(10.0001)); }},
        {"state saved and restored around a change that paints nothing",
         [](painter& p) {
             p.save();
             p.gs.fill = {tessary::paint_colour::gray, {0.5}};
             p.gs.ctm = matrix_mul(matrix{3, 0, 0, 3, 7, 7}, p.gs.ctm);
             p.rect(0, 0, 1, 1);
             p.paint_path(fill_rule::none, false, fill_rule::none);  // n: no record
             p.restore();
             p.restore();  // unmatched: nothing
             square(p);
         }},
    };
    for (const row& r : rows) EXPECT_EQ(digest_of(r.draw), want) << r.what;
}

TEST(Paint, WhatIsSeenChangesTheFingerprint) {
    const std::uint64_t want = digest_of([](painter& p) { square(p); });
    struct row {
        const char* what;
        drawing draw;
    };
    const std::vector<row> changed = {
        {"moved half a point", [](painter& p) { square(p, 100.5, 200); }},
        {"another colour",
         [](painter& p) {
             p.gs.fill = {tessary::paint_colour::rgb, {0.9, 0, 0}};
             p.rect(100, 200, 10, 10);
             p.paint_path(fill_rule::nonzero, false, fill_rule::none);
         }},
        {"the same colour in another space",
         [](painter& p) {
             p.gs.fill = {tessary::paint_colour::cmyk, {1, 0, 0}};
             p.rect(100, 200, 10, 10);
             p.paint_path(fill_rule::nonzero, false, fill_rule::none);
         }},
        {"translucent",
         [](painter& p) {
             p.gs.fill_alpha = 0.5;
             square(p);
         }},
        {"the even-odd rule",
         [](painter& p) {
             p.gs.fill = {tessary::paint_colour::rgb, {1, 0, 0}};
             p.rect(100, 200, 10, 10);
             p.paint_path(fill_rule::even_odd, false, fill_rule::none);
         }},
        {"stroked as well",
         [](painter& p) {
             p.gs.fill = {tessary::paint_colour::rgb, {1, 0, 0}};
             p.rect(100, 200, 10, 10);
             p.paint_path(fill_rule::nonzero, true, fill_rule::none);
         }},
        {"another blend mode",
         [](painter& p) {
             p.gs.blend = 77;
             square(p);
         }},
    };
    for (const row& r : changed) EXPECT_NE(digest_of(r.draw), want) << r.what;

    // A stroke's width and dash scale with the transformation.
    auto stroke = [](double scale, double width) {
        return digest_of([=](painter& p) {
            p.gs.ctm = matrix_mul(matrix{scale, 0, 0, scale, 0, 0}, p.gs.ctm);
            p.gs.line_width = width;
            p.gs.dash = {3 / scale, 1 / scale};
            p.move_to(0, 0);
            p.line_to(100 / scale, 0);
            p.paint_path(fill_rule::none, true, fill_rule::none);
        });
    };
    EXPECT_EQ(stroke(1, 2), stroke(2, 1));
    EXPECT_NE(stroke(1, 2), stroke(1, 1));
}

TEST(Paint, GlyphsByTextFontAndPlace) {
    // One argument is changed at a time against the same reference glyph, so a failing check
    // points to the property that was lost or wrongly recorded.
    auto glyph = [](std::string_view font, int mode, double x, std::array<double, 3> colour) {
        return digest_of([=](painter& p) {
            p.gs.fill = {tessary::paint_colour::rgb, {colour[0], colour[1], colour[2]}};
            p.glyph("A", 7.2, font, matrix{12, 0, 0, 12, x, 700}, mode);
        });
    };
    const std::uint64_t want = glyph("Helvetica", 0, 72, {0, 0, 0});
    EXPECT_EQ(glyph("ABCDEF+Helvetica", 0, 72, {0, 0, 0}), want);  // subset tag dropped
    EXPECT_NE(glyph("Times-Roman", 0, 72, {0, 0, 0}), want);
    EXPECT_NE(glyph("Helvetica", 0, 73, {0, 0, 0}), want);
    EXPECT_NE(glyph("Helvetica", 0, 72, {1, 0, 0}), want);
    // Invisible text keeps its text and place but no colour.
    EXPECT_EQ(glyph("Helvetica", 3, 72, {0, 0, 0}), glyph("Helvetica", 3, 72, {1, 0, 0}));
    // Both glyphs are black and in the same place, so the text mode must itself count; otherwise
    // hidden text would pass for visible text.
    EXPECT_NE(glyph("Helvetica", 3, 72, {0, 0, 0}), want);
}

// A value on a rounding boundary gives two digests, but the kept records
// agree within the step; a real move does not.
TEST(Paint, RecordsCloseDecideBoundaries) {
    // The flag makes the painter keep its records besides the digest. The comparison needs them,
    // because a digest can tell equal from unequal but not how far apart two values are.
    auto records = [](double x) {
        painter p(true);
        square(p, x, 200);
        return p.records();
    };
    painter a(true), b(true);
    // The two x values are 0.00002 apart, on either side of 100.005, so they round to different
    // values although the squares look the same.
    square(a, 100.00499, 200);
    square(b, 100.00501, 200);
    EXPECT_NE(a.digest(), b.digest());
    EXPECT_TRUE(tessary::records_close(a.records(), b.records()));
    // A shift of 0.03 is more than rounding can explain, and a list with a record is not close to
    // an empty one.
    EXPECT_FALSE(tessary::records_close(records(100), records(100.03)));
    EXPECT_FALSE(tessary::records_close(records(100), {}));
    // Absurd numbers are rounded to a bound, not into undefined behaviour.
    painter big;
    // Adding the infinite side also makes the far corners infinite, so the path mixes huge and
    // infinite values; the next call adds NaN. Converting such doubles straight to an integer is
    // undefined in C++, so they have to be bounded first.
    square(big, 1e300, -1e300, std::numeric_limits<double>::infinity());
    square(big, std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_NE(big.digest(), digest_of([](painter& p) { square(p); }));
}
