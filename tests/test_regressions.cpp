// Hostile inputs kept as regression cases: every file under
// tests/regressions goes through the three exported functions, and files
// whose objects lack "endobj" keep each object's text to its own extent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "doc_fixture.h"
#include "document/doc.h"
#include "support.h"
#include "tessary.h"
#include "visual/visual.h"

using namespace tessary;
using test::loaded;

namespace {

// "N 0 obj\nbody\n" for each body, numbered from 1, with "endobj" after
// each body or not, then a trailer naming the catalog 1.
std::string objects_file(const std::vector<std::string>& bodies, bool with_endobj) {
    std::string s = "%PDF-1.4\n";
    for (std::size_t k = 0; k < bodies.size(); ++k)
        s += std::to_string(k + 1) + " 0 obj\n" + bodies[k] + (with_endobj ? "\nendobj\n" : "\n");
    return s + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

struct page_view {
    std::int64_t num;
    double x, y, w, h;
    std::int32_t rotation;
    std::vector<std::int64_t> contents;
    bool operator==(const page_view&) const = default;
};

void PrintTo(const page_view& p, std::ostream* os) {
    *os << "{" << p.num << " [" << p.x << " " << p.y << " " << p.w << " " << p.h << "] rot " << p.rotation << " contents";
    for (std::int64_t c : p.contents) *os << " " << c;
    *os << "}";
}

std::vector<page_view> pages_of(const doc& d) {
    std::vector<page_view> v;
    for (const page& p : d.pages) v.push_back({p.obj_num, p.box_x, p.box_y, p.box_w, p.box_h, p.rotation, p.content_refs});
    return v;
}

std::vector<std::filesystem::path> regression_inputs() {
    std::vector<std::filesystem::path> v;
    for (const auto& e : std::filesystem::directory_iterator(test::source_dir() / "tests" / "regressions"))
        if (e.is_regular_file() && e.path().extension() != ".py") v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// Every kept input against a sound file, as first and as second document,
// in both readings: each function ends in a report or a message, and a
// visual report, when written, is a PDF file.
TEST(RegressionInputs, EachEndsInAReportOrAMessage) {
    const std::string fixed = (test::source_dir() / "fuzz" / "fixed.pdf").string();
    const std::vector<std::filesystem::path> inputs = regression_inputs();
    ASSERT_FALSE(inputs.empty());
    test::temp_dir dir;
    const std::string out = (dir.path() / "out.pdf").string();
    for (const auto& input : inputs) {
        const std::string f = input.string();
        for (const auto& [a, b] : {std::pair{fixed, f}, std::pair{f, fixed}}) {
            const std::string which = input.filename().string() + (a == fixed ? " second" : " first");
            const char* r = tessary_compare(a.c_str(), b.c_str());
            EXPECT_TRUE(r || tessary_last_error()[0]) << "compare, " << which;
            r = tessary_text(a.c_str(), b.c_str());
            EXPECT_TRUE(r || tessary_last_error()[0]) << "text, " << which;
            std::filesystem::remove(out);
            if (tessary_visual(a.c_str(), b.c_str(), out.c_str())) {
                EXPECT_EQ(test::read_file(out).substr(0, 9), "%PDF-1.4\n") << "visual, " << which;
            } else {
                EXPECT_NE(tessary_last_error()[0], '\0') << "visual, " << which;
            }
            r = tessary_compare_with(a.c_str(), b.c_str(), nullptr);
            EXPECT_TRUE(r || tessary_last_error()[0]) << "compare_with, " << which;
            r = tessary_text_with(a.c_str(), b.c_str(), nullptr);
            EXPECT_TRUE(r || tessary_last_error()[0]) << "text_with, " << which;
            std::filesystem::remove(out);
            if (tessary_visual_with(a.c_str(), b.c_str(), out.c_str(), nullptr)) {
                EXPECT_EQ(test::read_file(out).substr(0, 9), "%PDF-1.4\n") << "visual_with, " << which;
            } else {
                EXPECT_NE(tessary_last_error()[0], '\0') << "visual_with, " << which;
            }
        }
    }
    tessary_cleanup();
}

// Without "endobj" an object's text used to run to the end of the file, so
// a page took /MediaBox, /Rotate and /Contents from the objects after it.
// Its text now ends at the next object's header; the index still reports
// no "endobj", and the same file with the keywords lists the same pages.
TEST(MissingEndobj, PageTakesNothingFromLaterObjects) {
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] /Rotate 90 /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox 7 0 R >>",
        "<< /Length 3 >>\nstream\nq Q\nendstream",
        "[0 0 300 400]",
        "[0 0 1 1]",  // what an unbounded array text would read on
    };
    loaded bare(objects_file(bodies, false));
    ASSERT_TRUE(bare.ok);
    for (const obj_entry& e : bare.d.objs.items) EXPECT_EQ(e.endobj_pos, -1) << e.num;
    const std::vector<page_view> want = {
        {3, 0, 0, 612, 792, 0, {}},
        {4, 0, 0, 100, 200, 90, {6}},
        {5, 0, 0, 300, 400, 0, {}},
    };
    EXPECT_EQ(pages_of(bare.d), want);

    loaded closed(objects_file(bodies, true));
    ASSERT_TRUE(closed.ok);
    EXPECT_EQ(pages_of(closed.d), want);
}

// The font lookup reads a font object's text the same way: a font without
// /BaseFont does not borrow the next object's.
TEST(MissingEndobj, FontTakesNoBaseFontFromTheNextObject) {
    const std::string content = "BT /F1 10 Tf 0 0 Td (WWW) Tj ET";
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 >>",
        "<< /BaseFont /Courier >>",
    };
    for (bool with_endobj : {false, true}) {
        loaded l(objects_file(bodies, with_endobj));
        ASSERT_TRUE(l.ok);
        ASSERT_EQ(l.d.page_count(), 1);
        page_analysis pa;
        analyze_page(l.d, 0, pa);
        ASSERT_EQ(pa.words.size(), 1u) << with_endobj;
        // Helvetica's W is 944/1000 wide; Courier's would give 18.
        EXPECT_NEAR(pa.words[0].w, 3 * 9.44, 1e-9) << with_endobj;
        page_analysis_free(pa);
    }
}

// 50,000 pages none of which ends with "endobj": each page's text is its
// own few bytes, so the walk is linear and every page keeps its own box.
// (With texts running to the end of the file this took minutes.)
TEST(MissingEndobj, FiftyThousandPagesLoad) {
    constexpr int n = 50000;
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int k = 0; k < n; ++k) {
        kids += std::to_string(k + 3) + " 0 R ";
        bodies.push_back(k % 2 ? "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"
                               : "<< /Type /Page /Parent 2 0 R >>");
    }
    bodies[1] = "<< /Type /Pages /Count " + std::to_string(n) + " /Kids [" + kids + "] >>";
    loaded l(objects_file(bodies, false));
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.d.page_count(), n);
    int wrong = 0;
    for (int k = 0; k < n; ++k) {
        const page& p = l.d.pages[static_cast<std::size_t>(k)];
        const double want = k % 2 ? 10 : 612;
        if (p.obj_num != k + 3 || p.box_w != want) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// The visual report carries such pages' resources the same way: each page
// keeps its own /Resources, and a copied object without "endobj" keeps its
// body up to the next header.
TEST(MissingEndobj, VisualReportCopiesEachPagesOwnResources) {
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 6 0 R >> >> /Contents 5 0 R >>",
        "<< /Length 2 >>\nstream\nq Q\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        "<< /Unused true >>",  // the last object's extent holds the trailer
    };
    for (bool with_endobj : {false, true}) {
        loaded l(objects_file(bodies, with_endobj));
        ASSERT_TRUE(l.ok);
        ASSERT_EQ(l.d.page_count(), 2);
        // Page 3 has no resources of its own; page 4's are not borrowed.
        const obj_entry* first = objvec_find(l.d.objs, 3);
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(page_resources_dict(l.d.bytes(), l.d.objs, page_search_text(l.d.bytes(), *first)))
            << with_endobj;
        copy_map map;
        ASSERT_TRUE(build_copy_map(l.d, l.d.pages, 9, map));
        ASSERT_EQ(map.old_nums, std::vector<std::int64_t>{6}) << with_endobj;
        pdf_out out;
        std::vector<std::int64_t> offsets(10, 0);
        write_copied_objects(l.d, map, out, offsets);
        EXPECT_NE(std::string(out.view()).find("9 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"),
                  std::string::npos)
            << with_endobj << ": " << out.view();
    }
}
