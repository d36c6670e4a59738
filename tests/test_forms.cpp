// Form XObjects drawn where a page uses them, and images compared by what
// they show.  The pairs of tests/fixtures/forms (make_forms.py) are
// compared through the C interface, their word boxes held against what
// pdftotext reads, and each verdict against what a renderer draws; small
// hand-built files show the limits: cycles, depth, the page's budget and
// the state a form leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/xobject.h"
#include "compare/compare.h"
#include "doc_fixture.h"
#include "support.h"
#include "tessary.h"

namespace {

using namespace tessary;

std::string forms(const std::string& name) { return test::fixture("forms/" + name).string(); }

// The record types of a report of tessary_compare_with, in order.
std::vector<std::string> verdict(const std::string& a, const std::string& b, const char* options) {
    const char* report = tessary_compare_with(a.c_str(), b.c_str(), options);
    EXPECT_NE(report, nullptr) << tessary_last_error();
    std::vector<std::string> types;
    if (!report) return types;
    const std::string s = report;
    static const std::regex type("\"type\":\"([a-z_]+)\"");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), type); it != std::sregex_iterator(); ++it)
        types.push_back((*it)[1]);
    return types;
}

reading with(bool forms_on, bool drawing_on, bool fonts_on = true) {
    reading r = reading::all();
    r.forms = forms_on;
    r.drawing = drawing_on;
    r.fonts = fonts_on;
    return r;
}

// Page 1 of a file as the analysis reads it.
page_analysis analyse_file(const std::string& file, const reading& how) {
    doc d;
    page_analysis pa;
    EXPECT_EQ(doc_load(file.c_str(), d, how), 1) << file;
    analyze_page(d, 0, pa, how);
    doc_free(d);
    return pa;
}

page_analysis analyse_bytes(const std::string& pdf, const reading& how = reading::all()) {
    test::loaded l(pdf);
    page_analysis pa;
    EXPECT_EQ(l.ok, 1);
    if (l.ok) analyze_page(l.d, 0, pa, how);
    return pa;
}

std::vector<std::string> texts(const page_analysis& pa) {
    std::vector<std::string> w;
    for (const word& x : pa.words) w.push_back(x.text);
    return w;
}

// A page rendered at 50 dpi: RGB bytes, row by row from the top.
using raster = test::ppm_image;

raster render(const std::string& file, const test::temp_dir& dir, const std::string& stem) {
    const raster r = test::render_page(dir, file, stem, 50);
    EXPECT_FALSE(r.empty()) << file;
    return r;
}

// The box (in points, y up) of the pixels where two renderings differ;
// empty (w < 0) when they are equal.
rect pixel_difference(const raster& a, const raster& b, double page_h) {
    int x0 = a.w, y0 = a.h, x1 = -1, y1 = -1;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            const std::size_t k = (static_cast<std::size_t>(y) * a.w + x) * 3;
            if (a.rgb.compare(k, 3, b.rgb, k, 3) == 0) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    if (x1 < 0) return rect{0, 0, -1, -1};
    const double pt = 72.0 / 50;
    return rect{x0 * pt, page_h - (y1 + 1) * pt, (x1 - x0 + 1) * pt, (y1 - y0 + 1) * pt};
}

bool inside(const rect& inner, const rect& outer, double margin) {
    return inner.x >= outer.x - margin && inner.y >= outer.y - margin && inner.x + inner.w <= outer.x + outer.w + margin &&
           inner.y + inner.h <= outer.y + outer.h + margin;
}

rect unite(const rect& a, const rect& b) {
    if (a.w < 0) return b;
    const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const double x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return rect{x0, y0, x1 - x0, y1 - y0};
}

struct pair_case {
    const char* a;
    const char* b;
    std::vector<std::string> full;       // the full reading's records
    std::vector<std::string> old_way;    // with the feature of `off` turned off
    const char* off;
};

const std::vector<pair_case>& pairs() {
    static const std::vector<pair_case> p = {
        // Text inside a form: today the two pages draw one unknown image.
        {"wrapped.pdf", "wrapped-word.pdf", {"text_changed"}, {}, "{\"forms\":false}"},
        {"nested.pdf", "nested-word.pdf", {"text_changed"}, {}, "{\"forms\":false}"},
        // Two pictures of one size in one place.
        {"image-a.pdf", "image-b.pdf", {"image_changed"}, {}, "{\"drawing\":false}"},
        // The same pixels, stored uncompressed.
        {"image-a.pdf", "image-a-plain.pdf", {}, {}, "{\"drawing\":false}"},
        // An inline image's pixel; the same image written in hex.  Without
        // the drawing the content's bytes differ and that is all.
        {"inline-a.pdf", "inline-b.pdf", {"image_changed"}, {"content_changed"}, "{\"drawing\":false}"},
        {"inline-a.pdf", "inline-a-hex.pdf", {}, {"content_changed"}, "{\"drawing\":false}"},
        // A picture inside a form: changed, then moved by the form's matrix.
        {"formimage-a.pdf", "formimage-b.pdf", {"image_changed"}, {}, "{\"forms\":false,\"drawing\":false}"},
        {"formimage-a.pdf", "formimage-moved.pdf", {"image_changed"}, {}, "{\"forms\":false}"},
        // One stencil mask in two colours: the colour is what the mask
        // paints, one change reported once (without the drawing, the
        // colour operator in the content's bytes).
        {"stencil-red.pdf", "stencil-blue.pdf", {"image_changed"}, {"content_changed"}, "{\"drawing\":false}"},
    };
    return p;
}

}  // namespace

TEST(FormsVerdicts, FullReadingAndWithTheFeatureOff) {
    for (const pair_case& c : pairs()) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(verdict(forms(c.a), forms(c.b), nullptr), c.full);
        EXPECT_EQ(verdict(forms(c.a), forms(c.b), c.off), c.old_way) << c.off;
        // Each file against itself stays identical.
        EXPECT_EQ(verdict(forms(c.a), forms(c.a), nullptr), std::vector<std::string>{});
    }
}

// What the renderer draws agrees with each verdict: equal pixels where the
// pages are identical, and where they are not, differences inside the
// places the records (or the changed images) point at.
TEST(FormsVerdicts, RendererAgrees) {
    if (!test::have_tool("pdftoppm")) GTEST_SKIP() << "skipped: pdftoppm not installed";
    test::temp_dir dir;
    int n = 0;
    for (const pair_case& c : pairs()) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const raster ra = render(forms(c.a), dir, "a" + std::to_string(n));
        const raster rb = render(forms(c.b), dir, "b" + std::to_string(n));
        ++n;
        ASSERT_EQ(ra.w, rb.w);
        ASSERT_EQ(ra.h, rb.h);
        const rect changed = pixel_difference(ra, rb, 792);
        if (c.full.empty()) {
            EXPECT_LT(changed.w, 0) << "pixels differ on an identical pair";
            continue;
        }
        ASSERT_GE(changed.w, 0) << "a change the renderer does not show";
        // Where the records say the change is: their boxes, and both
        // placements of an image whose record is there.
        doc da, db;
        ASSERT_EQ(doc_load(forms(c.a).c_str(), da, reading::all()), 1);
        ASSERT_EQ(doc_load(forms(c.b).c_str(), db, reading::all()), 1);
        diff_result r;
        compare_docs(da, db, r, true, reading::all());
        page_analysis pa, pb;
        analyze_page(da, 0, pa, reading::all());
        analyze_page(db, 0, pb, reading::all());
        rect region{0, 0, -1, -1};
        for (const diff& d : r.items) {
            const diff_marks marks = marks_of(d);
            for (const rect& x : marks.added) region = unite(region, x);
            for (const rect& x : marks.removed) region = unite(region, x);
            if (d.kind == diff_kind::image_changed)
                for (std::size_t k = 0; k < pa.images.size() && k < pb.images.size(); ++k)
                    if (pa.images[k].print != pb.images[k].print || pa.images[k].x != pb.images[k].x) {
                        const image &i = pa.images[k], &j = pb.images[k];
                        region = unite(unite(region, rect{i.x, i.y, i.w, i.h}), rect{j.x, j.y, j.w, j.h});
                    }
        }
        diff_result_free(r);
        doc_free(da);
        doc_free(db);
        ASSERT_GE(region.w, 0) << "no record points anywhere";
        EXPECT_TRUE(inside(changed, region, 3)) << "pixels differ at " << changed.x << "," << changed.y << " "
                                                << changed.w << "x" << changed.h << ", records cover " << region.x
                                                << "," << region.y << " " << region.w << "x" << region.h;
    }
}

// The page's content moved into a form reads as the page itself: the same
// text and words, no image, in every reading that draws forms.
TEST(Forms, WrappedContentReadsAsThePage) {
    for (const reading& how : {with(true, true), with(true, false), with(true, true, false)}) {
        SCOPED_TRACE(how.fonts ? "full fonts" : "basic fonts");
        const page_analysis base = analyse_file(forms("base.pdf"), how);
        const page_analysis wrapped = analyse_file(forms("wrapped.pdf"), how);
        ASSERT_FALSE(base.words.empty());
        EXPECT_EQ(wrapped.text, base.text);
        EXPECT_EQ(texts(wrapped), texts(base));
        EXPECT_TRUE(wrapped.images.empty());
    }
    // Without forms the page draws one image by the form's name.
    const page_analysis old_way = analyse_file(forms("wrapped.pdf"), with(false, true));
    EXPECT_TRUE(old_way.words.empty());
    ASSERT_EQ(old_way.images.size(), 1u);
    EXPECT_STREQ(old_way.images[0].name, "Fm0");
    const std::vector<std::string> types = verdict(forms("base.pdf"), forms("wrapped.pdf"), nullptr);
    for (const std::string& t : types) EXPECT_TRUE(t.rfind("text_", 0) != 0 && t.rfind("image_", 0) != 0) << t;
}

// Word boxes where pdftotext puts them (words.tsv), within two points, on
// pages whose text is in forms: nested, under a /Matrix, without
// /Resources of their own.
TEST(Forms, WordsWherePdftotextPutsThem) {
    std::ifstream in(test::fixture("forms/words.tsv"));
    ASSERT_TRUE(in);
    std::string line;
    std::string file;
    page_analysis pa;
    std::vector<bool> used;
    int checked = 0;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string name, text;
        double x0, top, x1, bottom;
        ASSERT_TRUE(std::getline(row, name, '\t') && std::getline(row, text, '\t') && (row >> x0 >> top >> x1 >> bottom))
            << line;
        if (name != file) {
            file = name;
            pa = analyse_file(forms(name), reading::all());
            used.assign(pa.words.size(), false);
        }
        // pdftotext measures from the top; the descent is where both agree
        // best (their ascents differ by design).
        const double low = 792 - bottom;
        bool found = false;
        for (std::size_t k = 0; k < pa.words.size() && !found; ++k) {
            const word& w = pa.words[k];
            if (used[k] || w.text != text) continue;
            if (std::fabs(w.x - x0) <= 2 && std::fabs(w.x + w.w - x1) <= 2 && std::fabs(w.y - low) <= 2) {
                used[k] = found = true;
            }
        }
        EXPECT_TRUE(found) << name << ": \"" << text << "\" at " << x0 << ".." << x1 << ", " << low;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(Forms, TextInDrawingOrder) {
    const page_analysis pa = analyse_file(forms("nested.pdf"), reading::all());
    const std::vector<std::string> expected = {"Page", "text", "first", "Outer", "form", "text", "Innermost",
                                               "words", "done", "here", "Page", "text", "last"};
    EXPECT_EQ(texts(pa), expected);
}

// A form that draws itself, and two that draw each other: each is drawn
// once per chain, in every reading that draws forms.
TEST(Forms, SelfDrawingFormsStop) {
    for (const reading& how : {with(true, true), with(true, true, false)}) {
        const page_analysis pa = analyse_file(forms("self.pdf"), how);
        EXPECT_EQ(texts(pa), (std::vector<std::string>{"Loop", "Alpha", "Beta"})) << how.fonts;
    }
}

namespace {

// A page drawing /F0 (or a form whose content is `page`), with forms
// F1 ... Fn each of the given contents and the page's font F1.
std::string page_of_forms(const std::string& page, const std::vector<std::string>& contents, bool own_resources = false) {
    test::pdf_builder b;
    const std::size_t n = contents.size();
    std::string xobjects = "<< ";
    for (std::size_t k = 0; k < n; ++k)
        xobjects += "/X" + std::to_string(k + 1) + " " + std::to_string(5 + k) + " 0 R ";
    xobjects += ">>";
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> /XObject " +
          xobjects + " >> /Contents " + std::to_string(5 + n) + " 0 R >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (const std::string& c : contents)
        b.add_stream(std::string("/Type /XObject /Subtype /Form /BBox [0 0 612 792]") +
                         (own_resources ? " /Resources << /Font << /F1 4 0 R >> /XObject " + xobjects + " >>" : ""),
                     c);
    b.add_stream("", page);
    return b.bytes();
}

}  // namespace

// Forms inside forms are followed twelve deep: a chain of twenty, each
// showing its number and drawing the next, shows the first twelve.
TEST(Forms, NestingStopsAtTwelve) {
    std::vector<std::string> contents;
    for (int k = 1; k <= 20; ++k)
        contents.push_back("BT /F1 10 Tf 72 " + std::to_string(780 - 30 * k) + " Td (w" + std::to_string(k) +
                           ") Tj ET /X" + std::to_string(k + 1) + " Do");
    for (bool own : {false, true}) {
        const page_analysis pa = analyse_bytes(page_of_forms("/X1 Do", contents, own));
        std::vector<std::string> expected;
        for (int k = 1; k <= max_form_depth; ++k) expected.push_back("w" + std::to_string(k));
        EXPECT_EQ(texts(pa), expected) << own;
    }
}

// A small form used 100,000 times: the page interprets no more form bytes
// than its budget, and a form drawn many times is still drawn each time
// within it.
TEST(Forms, ManyUsesStayWithinTheBudget) {
    const std::string content = "BT /F1 10 Tf 72 700 Td (x) Tj ET";
    std::string page;
    for (int k = 0; k < 100000; ++k) page += "/X1 Do\n";
    // Each use shows one "x"; a use costs its bytes and a little more.
    auto drawn = [&](const std::string& p) {
        const page_analysis pa = analyse_bytes(page_of_forms(p, {content}));
        return static_cast<std::size_t>(std::count(pa.text.begin(), pa.text.end(), 'x'));
    };
    const std::size_t uses = drawn(page);
    const auto budget = static_cast<std::size_t>(max_form_bytes_per_page);
    EXPECT_LE(uses * content.size(), budget);
    EXPECT_GE(uses * (content.size() + 64), budget);
    // A hundred uses are all drawn.
    std::string few;
    for (int k = 0; k < 100; ++k) few += "/X1 Do\n";
    EXPECT_EQ(drawn(few), 100u);
}

// What a form changes stays inside it: an extra Q, a font and a matrix set
// in the form leave the page's text after it as it was.
TEST(Forms, StateRestoredAfterTheForm) {
    const std::string page = "BT /F1 12 Tf 72 700 Td (before) Tj ET q 1 0 0 1 0 0 cm /X1 Do BT 72 600 Td (after) Tj ET Q";
    const std::string form = "Q Q 3 0 0 3 0 0 cm BT /F1 30 Tf 10 10 Td (inside) Tj ET q";
    for (const reading& how : {with(true, true), with(true, true, false)}) {
        const page_analysis pa = analyse_bytes(page_of_forms(page, {form}), how);
        ASSERT_EQ(texts(pa), (std::vector<std::string>{"before", "inside", "after"})) << how.fonts;
        const word& inside_word = pa.words[1];
        const word& after = pa.words[2];
        EXPECT_NEAR(inside_word.x, 30, 0.5);
        EXPECT_NEAR(after.x, 72, 0.5);
        EXPECT_NEAR(after.font_size, 12, 0.01);
        EXPECT_NEAR(after.w, 2.001 * 12, 0.1);  // Helvetica's "after" at 12 points
    }
}

// Images placed by forms carry the form's matrix on top of the page's.
TEST(Forms, ImageInAFormHasTheCombinedPlacement) {
    const page_analysis pa = analyse_file(forms("formimage-a.pdf"), reading::all());
    ASSERT_EQ(pa.images.size(), 1u);
    // page cm 1.5 at (100, 200), form matrix moves by (10, 20), the image
    // is 100 x 80 at (20, 30) in the form.
    EXPECT_NEAR(pa.images[0].x, 100 + 1.5 * (10 + 20), 0.01);
    EXPECT_NEAR(pa.images[0].y, 200 + 1.5 * (20 + 30), 0.01);
    EXPECT_NEAR(pa.images[0].w, 150, 0.01);
    EXPECT_NEAR(pa.images[0].h, 120, 0.01);
    EXPECT_NE(pa.images[0].print, 0u);
    // Without the drawing the placement is the same and carries no print.
    const page_analysis no_print = analyse_file(forms("formimage-a.pdf"), with(true, false));
    ASSERT_EQ(no_print.images.size(), 1u);
    EXPECT_EQ(no_print.images[0].print, 0u);
    EXPECT_EQ(no_print.images[0].x, pa.images[0].x);
}

namespace {

// A page that draws /Im with `image` (dictionary entries and data of a
// stream object, or "" for none) and then an inline image `inline_image`.
std::string image_page(const std::string& content, const std::string& entries, const std::string& data,
                       const std::vector<std::string>& extra = {}) {
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 5 0 R >> "
          "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] >> >> /Contents 4 0 R >>");
    b.add_stream("", content);
    b.add_stream("/Type /XObject /Subtype /Image " + entries, data);
    for (const std::string& e : extra) b.add(e);
    return b.bytes();
}

std::uint64_t first_print(const std::string& pdf) {
    const page_analysis pa = analyse_bytes(pdf);
    EXPECT_EQ(pa.images.size(), 1u);
    return pa.images.empty() ? 0 : pa.images[0].print;
}

}  // namespace

// The fingerprint follows what decides the pixels and nothing else.
TEST(ImagePrints, WhatTheyFollow) {
    const std::string draw = "q 100 0 0 100 50 50 cm /Im Do Q";
    const std::string pixels = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c";
    const std::string rgb = "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB";
    const std::uint64_t base = first_print(image_page(draw, rgb, pixels));
    struct row {
        const char* what;
        std::string pdf;
        bool same;
    };
    const std::vector<row> rows = {
        {"flate", image_page(draw, rgb + " /Filter /FlateDecode", test::zlib_compress(pixels)), true},
        {"hex", image_page(draw, rgb + " /Filter /ASCIIHexDecode", test::ascii_hex(pixels)), true},
        {"width by reference", image_page(draw, "/Width 6 0 R /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", pixels, {"2"}), true},
        {"a fill colour", image_page("q 100 0 0 100 50 50 cm 0 0 1 rg /Im Do Q", rgb, pixels), true},
        {"one byte", image_page(draw, rgb, pixels.substr(0, 11) + "\x0d"), false},
        {"gray", image_page(draw, "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", pixels), false},
        {"width", image_page(draw, "/Width 1 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", pixels), false},
        {"decode", image_page(draw, rgb + " /Decode [1 0 1 0 1 0]", pixels), false},
        // The default /Decode written out (as some rewriters do) is no change.
        {"default decode", image_page(draw, rgb + " /Decode [0 1 0 1.0 0 1]", pixels), true},
        {"colour key mask", image_page(draw, rgb + " /Mask [0 10 0 10 0 10]", pixels), false},
        {"soft mask", image_page(draw, rgb + " /SMask 6 0 R", pixels,
                                 {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray /Length 1 >>\nstream\n\x80\nendstream"}),
         false},
        {"undecodable data as stored", image_page(draw, rgb + " /Filter /DCTDecode", pixels), true},
    };
    for (const row& r : rows) EXPECT_EQ(first_print(r.pdf) == base, r.same) << r.what;

    // Two soft masks of other pixels give other prints; the same one the same.
    auto with_mask = [&](const char* mask_pixel) {
        return first_print(image_page(draw, rgb + " /SMask 6 0 R", pixels,
                                      {std::string("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                                   "/BitsPerComponent 8 /ColorSpace /DeviceGray /Length 1 >>\nstream\n") +
                                       mask_pixel + "\nendstream"}));
    };
    EXPECT_EQ(with_mask("\x80"), with_mask("\x80"));
    EXPECT_NE(with_mask("\x80"), with_mask("\x81"));
}

// Stencil masks are painted in the fill colour; other images are not.
TEST(ImagePrints, StencilTakesTheFillColour) {
    const std::string mask = "/Width 8 /Height 1 /ImageMask true";
    const std::string rgb = "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB";
    auto print = [&](const std::string& colour, const std::string& entries, const std::string& data) {
        return first_print(image_page(colour + " q 10 0 0 10 0 0 cm /Im Do Q", entries, data));
    };
    EXPECT_NE(print("1 0 0 rg", mask, "\xAA"), print("0 0 1 rg", mask, "\xAA"));
    EXPECT_NE(print("0 g", mask, "\xAA"), print("1 g", mask, "\xAA"));
    EXPECT_NE(print("0 0 0 1 k", mask, "\xAA"), print("0 0 0 0 k", mask, "\xAA"));
    EXPECT_EQ(print("1 0 0 rg", rgb, "abc"), print("0 0 1 rg", rgb, "abc"));
    // The colour restored by Q is the one the mask takes.
    EXPECT_EQ(print("1 0 0 rg", mask, "\xAA"), print("1 0 0 rg q 0 g Q", mask, "\xAA"));
}

// Inline images: abbreviated keys and names read in full, so an inline
// image prints as the image object of the same entries and data; a named
// colour space is looked up in the resources.
TEST(ImagePrints, InlineImagesAsObjects) {
    const std::string pixels = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c";
    const std::uint64_t as_object = first_print(
        image_page("q /Im Do Q", "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", pixels));
    auto inline_print = [&](const std::string& dict, const std::string& data) {
        return first_print(image_page("q 100 0 0 100 50 50 cm BI " + dict + " ID " + data + "\nEI Q", "", ""));
    };
    EXPECT_EQ(inline_print("/W 2 /H 2 /BPC 8 /CS /RGB", pixels), as_object);
    EXPECT_EQ(inline_print("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", pixels), as_object);
    EXPECT_EQ(inline_print("/W 2 /H 2 /BPC 8 /CS /RGB /F /AHx", test::ascii_hex(pixels)), as_object);
    EXPECT_NE(inline_print("/W 2 /H 2 /BPC 8 /CS /G", pixels), as_object);
    // The page's /CS0 is an indexed space; written out in the image it is the same.
    EXPECT_EQ(inline_print("/W 2 /H 1 /BPC 8 /CS /CS0", "\x00\x01"),
              inline_print("/W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <FF000000FF00>]", "\x00\x01"));
    EXPECT_NE(inline_print("/W 2 /H 1 /BPC 8 /CS /CS0", "\x00\x01"),
              inline_print("/W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <FF000000FF01>]", "\x00\x01"));
}

// The full reading keeps an image's name as text: a byte that begins no
// UTF-8 character reads as "?", and the 31-byte limit cuts no character.
TEST(ImagePrints, NamesStayText) {
    struct row {
        std::string name;     // as the content writes it
        std::string expected;
    };
    const std::string e_acute = "\xC3\xA9";
    std::string thirty;  // 30 bytes of "é", then one more "é" that would pass 31
    for (int k = 0; k < 15; ++k) thirty += e_acute;
    std::string escaped;
    for (int k = 0; k < 16; ++k) escaped += "#C3#A9";
    const std::vector<row> rows = {
        {"F#E90", "F?0"},
        {"A#C3#A9", "A" + e_acute},
        {escaped, thirty},
        {"Im#F0#9F#98#80", "Im\xF0\x9F\x98\x80"},
        {"X#ED#A0#80", "X???"},  // a surrogate is no character
    };
    for (const row& r : rows) {
        const page_analysis pa = analyse_bytes(image_page("q 10 0 0 10 0 0 cm /" + r.name + " Do Q", "", ""));
        ASSERT_EQ(pa.images.size(), 1u) << r.name;
        EXPECT_EQ(std::string(pa.images[0].name), r.expected) << r.name;
    }
}

namespace {

// A page whose content is always the same, drawing form /X1 (which shows
// text in its own font 6) and image /Im (with soft mask 8), then an inline
// image in the named space /CS0; the objects are given.
std::string same_content_page(const std::string& font_encoding, const std::string& mask_pixel,
                              const std::string& lookup) {
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /X1 5 0 R /Im 7 0 R >> "
          "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <" + lookup + ">] >> >> /Contents 4 0 R >>");
    b.add_stream("", "q /X1 Do Q q 50 0 0 50 300 300 cm /Im Do Q q 40 0 0 40 100 100 cm BI /W 2 /H 1 /BPC 8 /CS /CS0 ID \x00\x01\nEI Q");
    b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> >>",
                 "BT /F1 12 Tf 72 700 Td (ABC) Tj ET");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding " + font_encoding + " >>");
    b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                 "/SMask 8 0 R",
                 "\x40");
    b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                 mask_pixel);
    return b.bytes();
}

}  // namespace

// Two pages of the same content differ where the objects they draw do,
// however deep the difference lies; the same objects compare identical.
TEST(FormsVerdicts, EqualContentsOtherObjects) {
    const std::string plain = "/WinAnsiEncoding";
    const std::string base = same_content_page(plain, "\x80", "FF000000FF00");
    struct row {
        const char* what;
        std::string other;
        std::vector<std::string> full;
    };
    const std::vector<row> rows = {
        {"the same objects", same_content_page(plain, "\x80", "FF000000FF00"), {}},
        {"the form's font", same_content_page("<< /Differences [65 /Z] >>", "\x80", "FF000000FF00"), {"text_changed"}},
        {"the image's soft mask", same_content_page(plain, "\x81", "FF000000FF00"), {"image_changed"}},
        {"the inline image's colour space", same_content_page(plain, "\x80", "FF000000FF01"), {"image_changed"}},
    };
    test::temp_dir dir;
    const std::string a = dir.write("a.pdf", base).string();
    for (const row& r : rows) {
        const std::string b = dir.write("b.pdf", r.other).string();
        EXPECT_EQ(verdict(a, b, nullptr), r.full) << r.what;
        // Without forms and the drawing the same content is the same page
        // (the fonts of a page that draws forms are not the page's own).
        EXPECT_EQ(verdict(a, b, "{\"forms\":false,\"drawing\":false}"), std::vector<std::string>{}) << r.what;
    }
}
