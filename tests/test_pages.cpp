// The page tree walk: inherited box and rotation, classification, content
// references, /Kids and its bounds.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "doc_fixture.h"
#include "document/doc.h"
#include "interface/state.h"

using namespace tessary;
using test::loaded;

namespace {

// A file whose catalog (1) names /Pages 2; objects are (number, body).
std::string tree(const std::vector<std::pair<std::int64_t, std::string>>& objs, std::string pages_ref = "2 0 R") {
    // The builder is called in list order, with the unnumbered catalog first so that it becomes
    // object 1. The numbers in the list may have gaps or run out of order, as the tests with
    // objects 8, 9 and 200 do.
    test::pdf_builder b;
    // The default root is object 2, so a list that keeps it must supply a body for 2, here or
    // inside an object stream. SixtyFourLevels passes "200 0 R" to hang the same chain under
    // another root.
    b.add("<< /Type /Catalog /Pages " + pages_ref + " >>");
    for (const auto& [num, body] : objs) b.add(num, body);
    return b.bytes();
}

// Reducing the page list to object numbers lets one comparison check which pages were found, their
// order, and that none was listed twice.
std::vector<std::int64_t> page_nums(const doc& d) {
    std::vector<std::int64_t> v;
    for (const page& p : d.pages) v.push_back(p.obj_num);
    return v;
}

using box = std::tuple<double, double, double, double>;
// The last two values are width and height, not the far corner: [10 20 110 220] is expected as
// (10, 20, 100, 200). The tuples are compared exactly, so expected values should be ones a double
// holds exactly, such as 10.5.
box box_of(const page& p) { return {p.box_x, p.box_y, p.box_w, p.box_h}; }

}  // namespace

// Node 3 sets both values, page 4 takes both from it and page 5 replaces both. Page 6 hangs from
// the root after node 3, so it would show any value that leaked from one subtree into the next.
TEST(PageTree, BoxAndRotationAreInherited) {
    loaded l(tree({
        {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] >>"},
        {3, "<< /Type /Pages /MediaBox [0 0 595 842] /Rotate 90 /Kids [4 0 R 5 0 R] >>"},
        {4, "<< /Type /Page /Parent 3 0 R >>"},
        {5, "<< /Type /Page /Parent 3 0 R /Rotate 180 /MediaBox [0 0 100 50] >>"},
        {6, "<< /Type /Page /Parent 2 0 R >>"},
    }));
    ASSERT_EQ(l.ok, 1);
    // The list must be right before pages[0] to pages[2] are read; a failed ASSERT leaves the test
    // here instead of indexing past the end.
    ASSERT_EQ(page_nums(l.d), (std::vector<std::int64_t>{4, 5, 6}));
    EXPECT_EQ(box_of(l.d.pages[0]), box(0, 0, 595, 842));
    EXPECT_EQ(l.d.pages[0].rotation, 90);
    EXPECT_EQ(box_of(l.d.pages[1]), box(0, 0, 100, 50));
    EXPECT_EQ(l.d.pages[1].rotation, 180);
    // A sibling of the middle node keeps the defaults.
    EXPECT_EQ(box_of(l.d.pages[2]), box(0, 0, 612, 792));
    EXPECT_EQ(l.d.pages[2].rotation, 0);
}

// The parent's box differs from the 612 by 792 default, so a malformed entry that falls back to
// the inherited box can be told from one that falls back to the default. Corners may come in
// either order: [612 792 0 0] gives origin (0, 0) and size 612 by 792, and [-10.5 -20 10.5 20]
// gives width 10.5 + 10.5 = 21.
TEST(PageTree, MediaBoxForms) {
    struct box_case {
        std::string entry;  // the page's /MediaBox entry; the parent has [0 0 300 400]
        box want;
    } cases[] = {
        {"/MediaBox [612 792 0 0]", {0, 0, 612, 792}},
        {"/MediaBox [10 20 110 220]", {10, 20, 100, 200}},
        {"/MediaBox [-10.5 -20 10.5 20]", {-10.5, -20, 21, 40}},
        {"/MediaBox [0 0 612]", {0, 0, 300, 400}},
        {"/MediaBox /Letter", {0, 0, 300, 400}},
        {"/MediaBox 9 0 R", {0, 0, 200, 100}},  // an indirect array
        {"/MediaBox 8 0 R", {0, 0, 300, 400}},  // 8 holds no array
        {"/MediaBox 99 0 R", {0, 0, 300, 400}}, // no such object
        {"", {0, 0, 300, 400}},
    };
    for (const auto& c : cases) {
        // Objects 8 and 9 are in the file for each case, so the page's own entry is the one thing
        // that varies. Object 99 is never added, which makes its reference dangle.
        loaded l(tree({
            {2, "<< /Type /Pages /MediaBox [0 0 300 400] /Kids [3 0 R] >>"},
            {3, "<< /Type /Page " + c.entry + " >>"},
            {8, "42"},
            {9, "[0 0 200 100]"},
        }));
        ASSERT_EQ(l.d.page_count(), 1) << c.entry;
        EXPECT_EQ(box_of(l.d.pages[0]), c.want) << c.entry;
    }
}

// The result is a true modulo, not the signed remainder of C++: -90 becomes 270, 450 becomes 90,
// and -720 becomes 0 rather than 360. A missing entry keeps the inherited 0, while an entry with
// an unreadable value becomes -1 and so 359.
TEST(PageTree, RotationIsReducedInto0To359) {
    struct rotation_case {
        std::string entry;
        std::int32_t want;
    } cases[] = {
        {"/Rotate -90", 270}, {"/Rotate 450", 90}, {"/Rotate 360", 0}, {"/Rotate -720", 0},
        {"", 0},              {"/Rotate 270", 270}, {"/Rotate /X", 359},  // no integer counts as -1
    };
    for (const auto& c : cases) {
        // The root has no /Rotate, so the case with an empty entry tests the default and not a
        // value from the parent.
        loaded l(tree({{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type /Page " + c.entry + " >>"}}));
        ASSERT_EQ(l.d.page_count(), 1) << c.entry;
        EXPECT_EQ(l.d.pages[0].rotation, c.want) << c.entry;
    }
}

// The listed number shows how node 3 was taken: 3 means a leaf, 4 means its kids were walked. An
// untyped node is a leaf if it has /Contents. That is why the /Pagesx row carries /Contents: were
// the name not accepted as a pages node, the result would be 3. /PageX and /Page2 have no
// /Contents, so as untyped nodes they lead to 4.
TEST(PageTree, ClassificationOfNodes) {
    struct kind_case {
        const char* what;
        std::string node3;               // the only kid of the root
        std::vector<std::int64_t> want;  // pages listed; 4 is a page that 3 names as a kid
    } cases[] = {
        {"page", "<< /Type /Page /Kids [4 0 R] >>", {3}},  // a leaf's kids are not looked at
        {"no space before the value", "<< /Type/Page >>", {3}},
        {"untyped with /Contents", "<< /Contents 7 0 R /Kids [4 0 R] >>", {3}},
        {"pages node with /Contents", "<< /Type /Pages /Contents 7 0 R /Kids [4 0 R] >>", {4}},
        {"untyped without /Contents", "<< /Kids [4 0 R] >>", {4}},
        {"/Type in a nested dictionary", "<< /Resources << /Type /Page >> /Kids [4 0 R] >>", {4}},
        {"/Type in a literal string", "<< /T (/Type /Page) /Kids [4 0 R] >>", {4}},
        {"/Type in a comment", "<< % /Type /Page\n /Kids [4 0 R] >>", {4}},
        {"comment before the real key", "<< % /Type /Pages\n/Type /Page /Kids [4 0 R] >>", {3}},
        {"hex string skipped", "<< /T <2F54> /Type /Page >>", {3}},
        {"/Types is another key", "<< /Types /Page /Kids [4 0 R] >>", {4}},
        {"/Type /PageX", "<< /Type /PageX /Kids [4 0 R] >>", {4}},
        {"/Type /Page2", "<< /Type /Page2 /Kids [4 0 R] >>", {4}},
        {"/Type /Page followed by a delimiter", "<< /Type /Page/Kids [4 0 R] >>", {3}},
        {"/Type /Pagesx still a pages node", "<< /Type /Pagesx /Contents 7 0 R /Kids [4 0 R] >>", {4}},
        {"only the first /Type counts", "<< /Type /Pages /Type /Page /Kids [4 0 R] >>", {4}},
        {"value not a name", "<< /Type (Page) /Contents 7 0 R >>", {3}},
    };
    for (const auto& c : cases) {
        // Object 7, which several rows name in /Contents, is not in the file. The presence of the
        // key decides the class, not what it refers to.
        loaded l(tree({{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, c.node3}, {4, "<< /Type /Page >>"}}));
        ASSERT_EQ(l.ok, 1) << c.what;
        EXPECT_EQ(page_nums(l.d), c.want) << c.what;
    }
}

TEST(PageTree, ContentReferences) {
    // The array refers to objects 100 to 169, and the expected list stops at 163, the
    // sixty-fourth. References beyond the limit are dropped while the page and its earlier
    // references stay.
    std::string seventy = "[";
    std::vector<std::int64_t> first64;
    for (int k = 0; k < 70; ++k) {
        seventy += std::to_string(100 + k) + " 0 R ";
        if (k < 64) first64.push_back(100 + k);
    }
    seventy += "]";
    // In the junk row null and object number 0 are passed over, and "0R" without a space still
    // counts as a reference. In [4 0 5] the third token is not R, so the walk stops there and does
    // not run on to pick up 6 0 R from the next key.
    struct contents_case {
        const char* what;
        std::string page;
        std::vector<std::int64_t> want;
    } cases[] = {
        {"array", "<< /Type /Page /Contents [4 0 R 5 0 R] >>", {4, 5}},
        {"one reference", "<< /Type /Page /Contents 7 0 R >>", {7}},
        {"seventy keep sixty-four", "<< /Type /Page /Contents " + seventy + " >>", first64},
        {"no /Contents", "<< /Type /Page >>", {}},
        {"not a reference", "<< /Type /Page /Contents (x) >>", {}},
        {"junk and non-references in the array", "<< /Type /Page /Contents [4 0 R null 0 0 R 5 0R] >>", {4, 5}},
        {"unclosed array", "<< /Type /Page /Contents [4 0 R 5 0 R", {4, 5}},
        {"number without R ends the walk", "<< /Type /Page /Contents [4 0 5] /X 6 0 R >>", {}},
        // Inline annotations before the page's own entry carry /Contents strings.
        {"annotation /Contents string first",
         "<< /Type /Page /Annots [<< /Type /Annot /Contents (note) >>] /Contents 8 0 R >>", {8}},
        {"annotation /Contents reference first",
         "<< /Type /Page /Annots [<< /Contents 9 0 R >>] /Contents [8 0 R 10 0 R] >>", {8, 10}},
        {"string that reads like the key", "<< /Type /Page /T (/Contents 9 0 R) /Contents 8 0 R >>", {8}},
        {"only an annotation has /Contents", "<< /Annots [<< /Contents (n) >>] >>", {}},
    };
    for (const auto& c : cases) {
        // None of the referenced content objects exist in this file; the references are collected
        // as numbers without the objects being needed.
        loaded l(tree({{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, c.page}}));
        ASSERT_EQ(l.d.page_count(), 1) << c.what;
        const page& p = l.d.pages[0];
        EXPECT_EQ(p.content_refs, c.want) << c.what;
        // The list must hold no spare capacity once the page is stored. This covers the empty list
        // too, where both numbers are 0.
        EXPECT_EQ(p.content_refs.capacity(), p.content_refs.size()) << c.what;
    }
}

// Both readings walk /Kids; the full reading lists a page as often as the
// tree lists it, and notes an inline page in the document rather than in
// g_inline_kids.
TEST(PageTree, KidsWalk) {
    struct kids_case {
        const char* what;
        std::vector<std::pair<std::int64_t, std::string>> objs;
        std::vector<std::int64_t> want, want_full;
        int inline_kids;
    } cases[] = {
        {"same kid twice", {{2, "<< /Type /Pages /Kids [3 0 R 3 0 R] >>"}, {3, "<< /Type /Page >>"}}, {3}, {3, 3}, 0},
        {"a kid that is an ancestor",
         {{2, "<< /Type /Pages /Kids [3 0 R] >>"},
          {3, "<< /Type /Pages /Kids [2 0 R 4 0 R] >>"},
          {4, "<< /Type /Page >>"}},
         {4}, {4}, 0},
        {"inline kid between references",
         {{2, "<< /Type /Pages /Kids [3 0 R << /Type /Page /R << /X 1 >> >> 4 0 R] >>"},
          {3, "<< /Type /Page >>"},
          {4, "<< /Type /Page >>"}},
         {3, 4}, {3, 4}, 1},
        // The value reader ends the dictionary at "]", which ends the array.
        {"unclosed inline kid ends the array",
         {{2, "<< /Type /Pages /Kids [3 0 R << /Type /Page 4 0 R] >>"}, {3, "<< /Type /Page >>"},
          {4, "<< /Type /Page >>"}},
         {3}, {3}, 1},
        {"missing, zero and out-of-range kids",
         {{2, "<< /Type /Pages /Kids [0 0 R 9 0 R 99999 0 R 3 0 R] >>"}, {3, "<< /Type /Page >>"}}, {3}, {3}, 0},
        {"kids not an array", {{2, "<< /Type /Pages /Kids 3 0 R >>"}, {3, "<< /Type /Page >>"}}, {}, {}, 0},
        {"order is depth first",
         {{2, "<< /Type /Pages /Kids [3 0 R 6 0 R] >>"},
          {3, "<< /Type /Pages /Kids [5 0 R 4 0 R] >>"},
          {4, "<< /Type /Page >>"},
          {5, "<< /Type /Page >>"},
          {6, "<< /Type /Page >>"}},
         {5, 4, 6}, {5, 4, 6}, 0},
        {"/Pages straight at a page", {{2, "<< /Type /Page /MediaBox [0 0 10 10] >>"}}, {2}, {2}, 0},
    };
    for (const auto& c : cases) {
        for (const reading& how : {reading::basic(), reading::all()}) {
            const bool full = how.revisions;
            SCOPED_TRACE(std::string(c.what) + (full ? " (full)" : " (basic)"));
            g_inline_kids = 0;
            loaded l(tree(c.objs), how);
            ASSERT_EQ(l.ok, 1);
            EXPECT_EQ(page_nums(l.d), full ? c.want_full : c.want);
            EXPECT_EQ(g_inline_kids, full ? 0 : c.inline_kids);
            EXPECT_EQ(l.d.inline_kids, full && c.inline_kids == 1);
        }
    }
    g_inline_kids = 0;
}

TEST(PageTree, NodesInObjectStreamsAndStreamObjects) {
    // The tree root and a page packed in an object stream; a page written as
    // a stream object is read up to its "stream" keyword.
    const std::string root = "<< /Type /Pages /Kids [3 0 R 4 0 R] >>";
    // The header holds pairs of object number and offset, the offsets counted from /First. The
    // root is 38 characters long, so the header is "2 0 3 38 ", its own length 9 is /First, and
    // object 3 starts at byte 9 + 38 = 47 of the data.
    const std::string packed_header = "2 0 3 " + std::to_string(root.size()) + " ";
    // Nothing separates the two packed objects, so the second offset must equal the exact length
    // of the root; sizes are computed from the strings to keep this true when the text is edited.
    const std::string data = packed_header + root + "<< /Type /Page /Rotate 90 >>";
    loaded l(tree({
        {10, "<< /Type /ObjStm /N 2 /First " + std::to_string(packed_header.size()) + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                 "\nendstream"},
        {4, "<< /Type /Page /Length 12 >>\nstream\n/Rotate 180\nendstream"},
    }));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(page_nums(l.d), (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(l.d.pages[0].rotation, 90);
    // The /Rotate 180 of object 4 stands in its stream data, after the dictionary. A reader that
    // ran past the keyword would report 180 here.
    EXPECT_EQ(l.d.pages[1].rotation, 0);
}

// A chain of 70 /Pages nodes, each with one page of its own.  Nodes are at
// depth 0..69; pages at depth 65 or more are not listed.
TEST(PageTree, SixtyFourLevels) {
    std::vector<std::pair<std::int64_t, std::string>> objs;
    const int levels = 70;
    for (int k = 0; k < levels; ++k) {
        // Node k is object 2 + 2k at depth k, and its page is object 3 + 2k at depth k + 1. The
        // last node is thus 140 and the last page 141.
        const std::int64_t node = 2 + 2 * k, leaf = node + 1;
        const std::string next = k + 1 < levels ? std::to_string(node + 2) + " 0 R" : "";
        // The page comes before the next node in /Kids, so the depth-first list runs from the
        // shallowest page to the deepest.
        objs.push_back({node, "<< /Type /Pages /Kids [" + std::to_string(leaf) + " 0 R " + next + "] >>"});
        objs.push_back({leaf, "<< /Type /Page >>"});
    }
    loaded l(tree(objs));
    ASSERT_EQ(l.ok, 1);
    // Pages at depth 1 to 64 are listed, which is k = 0 to 63; the last of them is object 3 + 126
    // = 129.
    ASSERT_EQ(l.d.page_count(), 64);
    EXPECT_EQ(l.d.pages.back().obj_num, 3 + 2 * 63);

    // A node met too deep is not marked: a shallower path still lists it.
    // Root 200 has kids [2 (the chain), 129]; the chain now starts at depth
    // 1, so its pages 3..127 are listed and 129 is first met at depth 65.
    objs.push_back({200, "<< /Type /Pages /Kids [2 0 R 129 0 R] >>"});
    // Under root 200 page k sits at depth k + 2, so the chain gives k = 0 to 62, which is 63 pages
    // ending at 127. Page 129 then comes in at depth 1 as the root's second kid and makes 64. Had
    // the refusal at depth 65 marked it, the count would be 63.
    loaded again(tree(objs, "200 0 R"));
    ASSERT_EQ(again.d.page_count(), 64);
    EXPECT_EQ(again.d.pages[62].obj_num, 3 + 2 * 62);
    EXPECT_EQ(again.d.pages.back().obj_num, 129);
}

TEST(PageTree, PageListGrowsTo16ThenDoubles) {
    // The sizes sit on both sides of each growth step: 1 and 16 fit the first block of 16, the
    // 17th page moves the list to 32, and the 33rd to 64.
    for (int n : {1, 16, 17, 33}) {
        std::string kids;
        std::vector<std::pair<std::int64_t, std::string>> objs;
        for (int k = 0; k < n; ++k) {
            kids += std::to_string(3 + k) + " 0 R ";
            objs.push_back({3 + k, "<< /Type /Page >>"});
        }
        // The root goes in last because its /Kids string is complete only after the loop.
        objs.insert(objs.begin(), {2, "<< /Type /Pages /Kids [" + kids + "] >>"});
        loaded l(tree(objs));
        ASSERT_EQ(l.d.page_count(), n);
        EXPECT_EQ(l.d.pages.capacity(), n <= 16 ? 16u : n <= 32 ? 32u : 64u) << n;
    }
}

TEST(PageTree, DirectWalkBounds) {
    loaded l(tree({{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type /Page >>"}}));
    ASSERT_EQ(l.ok, 1);
    // There is one mark for each entry of the object index, not for each object number. The
    // catalog, the root and the page give three entries here.
    std::vector<std::uint8_t> marks(l.d.objs.items.size());
    std::vector<page> pages;
    // Too deep, out of range, not in the index: nothing, and nothing marked.
    resolve_pages_rec(l.d.bytes(), l.d.objs, 3, 0, pages, 0, 0, 612, 792, marks, l.d.max_objnum, 65);
    // Object 4 is above the highest number in the file, and object 0 in the next call is within
    // range but has no index entry; the two are turned away for different reasons.
    resolve_pages_rec(l.d.bytes(), l.d.objs, 4, 0, pages, 0, 0, 612, 792, marks, l.d.max_objnum, 0);
    resolve_pages_rec(l.d.bytes(), l.d.objs, 0, 0, pages, 0, 0, 612, 792, marks, l.d.max_objnum, 0);
    EXPECT_TRUE(pages.empty());
    // A mark left by the refused call at depth 65 would make the call at depth 64 below return
    // without a page.
    EXPECT_EQ(marks, std::vector<std::uint8_t>(marks.size(), 0));
    // Depth 64 is still walked; the inherited values reach the page.
    resolve_pages_rec(l.d.bytes(), l.d.objs, 3, -90, pages, 5, 6, 7, 8, marks, l.d.max_objnum, 64);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(box_of(pages[0]), box(5, 6, 7, 8));
    // The rotation is handed down unreduced and brought into range when the page is stored: -90 +
    // 360 = 270.
    EXPECT_EQ(pages[0].rotation, 270);
    EXPECT_EQ(marks, (std::vector<std::uint8_t>{0, 0, 1}));  // 3 is the third entry
    // A marked node is entered once.
    resolve_pages_rec(l.d.bytes(), l.d.objs, 3, 0, pages, 0, 0, 612, 792, marks, l.d.max_objnum, 0);
    // The repeat call has a valid depth and a different box, so the mark alone keeps it from
    // adding a second page.
    EXPECT_EQ(pages.size(), 1u);
}
