// The difference list, the tests run on a pair of page analyses, the word
// match and the merging of neighbouring boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "foundation/mem.h"
#include "new_failure.h"

using namespace tessary;
using test::new_failure;

namespace tessary {
// Checks the comparison from the bottom up: first the list that collects differences, then
// compare_page_pair, which fills such a list from two page analyses, and last the merging of boxes
// that shapes its rectangles. Small builders make words, images and pages with defaults chosen so
// that a case spells out just what matters to it. Guards that make a chosen allocation fail show
// what is kept when memory runs out. A list is freed before it is filled again and at the end of
// each test. Rectangles are compared exactly, without a tolerance.
bool operator==(const rect& a, const rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
// Stands in namespace tessary so that GoogleTest finds it by the type of its argument. Without it
// a failed comparison would print the bytes of a rect, not its numbers.
std::ostream& operator<<(std::ostream& os, const rect& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}
}  // namespace tessary

namespace {

// ---- the difference list ----

const rect kBoxes[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};

// A record's diff text (none for a record of another kind), and the boxes
// the visual report marks for it.
std::optional<std::string> text_of(const diff& d) {
    const text_diff* t = d.as<text_diff>();
    return t ? t->text : std::nullopt;
}
std::vector<rect> added_of(const diff& d) {
    const diff_marks m = marks_of(d);
    return {m.added.begin(), m.added.end()};
}
std::vector<rect> removed_of(const diff& d) {
    const diff_marks m = marks_of(d);
    return {m.removed.begin(), m.removed.end()};
}

TEST(DiffResult, SeventeenRecordsGrowTheArrayTo32InOrder) {
    diff_result r;
    for (int p = 1; p <= 17; ++p) {
        diff_result_add(r, p, "page_added", nullptr, nullptr, 0, nullptr, 0);
        // The array starts with room for 16, and the 17th record doubles it. The capacity is
        // checked after each record, so growth at the wrong moment is seen too.
        EXPECT_EQ(r.capacity(), p <= 16 ? 16 : 32) << "after " << p << " records";
    }
    ASSERT_EQ(r.count(), 17);
    for (int p = 1; p <= 17; ++p) EXPECT_EQ(r.items[p - 1].page, p);
    EXPECT_EQ(r.identical, 0);
    diff_result_free(r);
}

TEST(DiffResult, FreeZeroesEverythingAndTheListCanBeFilledAgain) {
    diff_result r;
    diff_result_free(r);  // an empty list
    EXPECT_EQ(r.count(), 0);
    EXPECT_EQ(r.capacity(), 0);
    EXPECT_EQ(r.identical, 0);
    EXPECT_EQ(r.pages_compared, 0);

    r.pages_compared = 4;
    diff_result_add(r, 2, "text_changed", "- a\n+ b", kBoxes, 2, kBoxes, 1);
    diff_result_free(r);
    EXPECT_EQ(r.count(), 0);
    EXPECT_EQ(r.capacity(), 0);
    EXPECT_EQ(r.identical, 0);
    EXPECT_EQ(r.pages_compared, 0);

    diff_result_add(r, 1, "page_removed", nullptr, nullptr, 0, nullptr, 0);
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(r.items[0].kind, diff_kind::page_removed);
    diff_result_free(r);
}

TEST(DiffResult, KeepsItsOwnCopiesOfTextAndRectangles) {
    diff_result r;
    std::string text = "- old words\n+ new words";
    std::vector<rect> added(kBoxes, kBoxes + 2), removed(kBoxes + 1, kBoxes + 2);
    diff_result_add(r, 3, "text_changed", text.c_str(), added.data(), 2, removed.data(), 1);
    text.assign(text.size(), 'x');
    added[0] = removed[0] = rect{9, 9, 9, 9};

    const diff& d = r.items.at(0);
    EXPECT_EQ(d.page, 3);
    EXPECT_EQ(d.kind, diff_kind::text_changed);
    EXPECT_EQ(text_of(d), std::optional<std::string>("- old words\n+ new words"));
    EXPECT_EQ(added_of(d), std::vector<rect>(kBoxes, kBoxes + 2));
    EXPECT_EQ(removed_of(d), std::vector<rect>(kBoxes + 1, kBoxes + 2));
    diff_result_free(r);
}

TEST(DiffResult, CountOfZeroOrBelowOrNullArrayStoresNone) {
    diff_result r;
    diff_result_add(r, 1, "text_changed", "", kBoxes, 0, kBoxes, -3);
    diff_result_add(r, 1, "text_changed", nullptr, nullptr, 5, nullptr, 5);
    ASSERT_EQ(r.count(), 2);
    for (const diff& d : r.items) EXPECT_TRUE(marks_of(d).empty());
    // An empty diff text is still a diff text; a null one is none.
    EXPECT_EQ(text_of(r.items[0]), std::optional<std::string>(""));
    EXPECT_FALSE(text_of(r.items[1]).has_value());
    diff_result_free(r);
}

// The report's "type" of each kind, written out here rather than taken
// from the table, and read back to the kind.
TEST(DiffResult, EachKindHasTheNameTheReportsWrite) {
    const std::pair<diff_kind, const char*> names[] = {
        {diff_kind::dimensions_changed, "dimensions_changed"},
        {diff_kind::rotation_changed, "rotation_changed"},
        {diff_kind::image_added, "image_added"},
        {diff_kind::image_removed, "image_removed"},
        {diff_kind::image_changed, "image_changed"},
        {diff_kind::text_added, "text_added"},
        {diff_kind::text_removed, "text_removed"},
        {diff_kind::text_changed, "text_changed"},
        {diff_kind::content_changed, "content_changed"},
        {diff_kind::page_added, "page_added"},
        {diff_kind::page_removed, "page_removed"},
        {diff_kind::field_changed, "field_changed"},
        {diff_kind::link_changed, "link_changed"},
        {diff_kind::style_changed, "style_changed"},
        {diff_kind::text_moved, "text_moved"},
        {diff_kind::page_moved, "page_moved"},
    };
    ASSERT_EQ(std::size(names), diff_kind_names.size());  // every kind is in the list above
    for (const auto& [kind, name] : names) {
        EXPECT_EQ(diff_kind_name(kind), name);
        EXPECT_EQ(diff_kind_of(name), kind) << name;
        diff_result r;
        ASSERT_TRUE(diff_result_add(r, 1, name, nullptr, nullptr, 0, nullptr, 0)) << name;
        EXPECT_EQ(r.items.at(0).kind, kind) << name;
        EXPECT_EQ(r.items[0].payload.index(), diff_payload_of(kind).index()) << name;
    }
}

// A name that is no kind's, a prefix of one or one with more after it,
// adds nothing, though the list is no longer identical.
TEST(DiffResult, OtherNamesAddNothing) {
    const std::string longer(40, 't');
    for (const char* name : {longer.c_str(), "text_", "text", "page_added_x", "Page_added", "", static_cast<const char*>(nullptr)}) {
        diff_result r;
        EXPECT_FALSE(diff_result_add(r, 1, name, "- a", kBoxes, 1, nullptr, 0)) << (name ? name : "null");
        EXPECT_EQ(r.count(), 0);
        EXPECT_EQ(r.identical, 0);
    }
}

// An image record keeps its boxes in its own members, which are what the
// visual report marks; kinds without boxes keep none.
TEST(DiffResult, ImageRecordsTakeTheirBoxesAndOthersNone) {
    diff_result r;
    diff_result_add(r, 1, "image_added", nullptr, kBoxes, 1, nullptr, 0);
    diff_result_add(r, 1, "image_removed", nullptr, nullptr, 0, kBoxes + 1, 1);
    diff_result_add(r, 1, "image_changed", nullptr, kBoxes + 1, 1, kBoxes, 1);
    diff_result_add(r, 1, "content_changed", "- a", kBoxes, 2, kBoxes, 2);
    ASSERT_EQ(r.count(), 4);
    EXPECT_EQ(r.items[0].as<image_diff>()->box_b, kBoxes[0]);
    EXPECT_EQ(added_of(r.items[0]), std::vector<rect>{kBoxes[0]});
    EXPECT_EQ(r.items[1].as<image_diff>()->box_a, kBoxes[1]);
    EXPECT_EQ(removed_of(r.items[1]), std::vector<rect>{kBoxes[1]});
    EXPECT_TRUE(added_of(r.items[1]).empty());
    EXPECT_EQ(r.items[2].as<image_diff>()->box_b, kBoxes[1]);
    EXPECT_EQ(r.items[2].as<image_diff>()->box_a, kBoxes[0]);
    EXPECT_EQ(added_of(r.items[2]), std::vector<rect>{kBoxes[1]});
    EXPECT_TRUE(removed_of(r.items[2]).empty());
    EXPECT_TRUE(marks_of(r.items[3]).empty());
    EXPECT_FALSE(text_of(r.items[3]).has_value());
    diff_result_free(r);
}

// A field or a link is marked where the file it was taken from has it:
// the second file's page (added), the first's (removed), or nowhere.
TEST(DiffResult, FieldsAndLinksAreMarkedOnTheirSide) {
    const rect at{1, 2, 3, 4};
    struct mark_case {
        diff_kind kind;
        mark_side side;
        std::vector<rect> added, removed;
    };
    const mark_case cases[] = {
        {diff_kind::field_changed, mark_side::second, {at}, {}},
        {diff_kind::field_changed, mark_side::first, {}, {at}},
        {diff_kind::field_changed, mark_side::none, {}, {}},
        {diff_kind::link_changed, mark_side::second, {at}, {}},
        {diff_kind::link_changed, mark_side::first, {}, {at}},
    };
    for (const mark_case& c : cases) {
        diff d;
        d.kind = c.kind;
        const annotation_place where{{1, 2, 4, 6}, at, c.side};
        if (c.kind == diff_kind::field_changed)
            d.payload = field_diff{"f", {}, {}, where};
        else
            d.payload = link_diff{{}, {}, where};
        SCOPED_TRACE(std::string(diff_kind_name(c.kind)) + " side " + std::to_string(static_cast<int>(c.side)));
        EXPECT_EQ(added_of(d), c.added);
        EXPECT_EQ(removed_of(d), c.removed);
    }
}

// A style change is marked where the second page shows its words, as an
// image that changed is: the words were not removed from the first.
TEST(DiffResult, StyleChangesAreMarkedOnTheSecondPage) {
    diff d;
    d.kind = diff_kind::style_changed;
    d.payload = style_diff{{}, {kBoxes[0], kBoxes[1]}};
    EXPECT_EQ(added_of(d), (std::vector<rect>{kBoxes[0], kBoxes[1]}));
    EXPECT_TRUE(removed_of(d).empty());
}

TEST(DiffResult, FailedGrowthDropsTheRecordButClearsIdentical) {
    diff_result r;
    r.pages_compared = 1;
    {
        // With 0 successes allowed, the very first allocation fails. The guard lives in a block of
        // its own, so that memory is available again before the checks run.
        new_failure fail(0);
        diff_result_add(r, 1, "page_added", nullptr, nullptr, 0, nullptr, 0);
    }
    EXPECT_EQ(r.count(), 0);
    // The record is lost, but the fact that there was a difference is not: otherwise a lack of
    // memory would make two different pages look the same.
    EXPECT_EQ(r.identical, 0);

    // With 16 records held, the growth to 32 fails: the 16 stay.
    for (int p = 1; p <= 16; ++p) diff_result_add(r, p, "page_added", nullptr, nullptr, 0, nullptr, 0);
    {
        // The 16 places are taken, so this record needs the larger array and its allocation is the
        // one that fails.
        new_failure fail(0);
        diff_result_add(r, 17, "page_added", nullptr, nullptr, 0, nullptr, 0);
    }
    ASSERT_EQ(r.count(), 16);
    EXPECT_EQ(r.capacity(), 16);
    EXPECT_EQ(r.items[15].page, 16);
    diff_result_free(r);
}

TEST(DiffResult, FailedCopyLeavesThatMemberOutButAddsTheRecord) {
    // The text is long enough to need storage of its own.
    const char* text = "- a text well past the short-string size\n+ another";
    struct failing_copy {
        const char* what;
        long successes;  // allocations before the failing one (room is there)
        bool has_text;
        int added, removed;
    };
    for (const failing_copy& c : {failing_copy{"text", 0, false, 2, 1}, failing_copy{"added", 1, true, 0, 1},
                                  failing_copy{"removed", 2, true, 2, 0}}) {
        diff_result r;
        diff_result_add(r, 1, "page_added", nullptr, nullptr, 0, nullptr, 0);
        {
            new_failure fail(c.successes);
            diff_result_add(r, 2, "text_changed", text, kBoxes, 2, kBoxes, 1);
        }
        ASSERT_EQ(r.count(), 2) << c.what;
        const diff& d = r.items[1];
        EXPECT_EQ(text_of(d).has_value(), c.has_text) << c.what;
        EXPECT_EQ(added_of(d).size(), static_cast<std::size_t>(c.added)) << c.what;
        EXPECT_EQ(removed_of(d).size(), static_cast<std::size_t>(c.removed)) << c.what;
        diff_result_free(r);
    }
}

// ---- the tests on a page pair ----

word w(const char* text, double x, double y = 100, double width = 20, double h = 12) {
    // By default words share one line and one height, so whether their boxes merge depends on x
    // alone. Two words at 10 and 35 leave a gap of 5 and become one box.
    return word{text, x, y, width, h, 10};
}

image img(double x, double y, double width = 50, double h = 40) {
    image i;
    std::strcpy(i.name, "Im1");
    i.x = x;
    i.y = y;
    i.w = width;
    i.h = h;
    return i;
}

// Both pages get the same fingerprint, size and rotation unless a case says otherwise, so only the
// difference it spells out can give a record.
page_analysis pa(std::string text = "", std::vector<word> words = {}, std::vector<image> images = {},
                 std::uint64_t hash = 7, double bw = 612, double bh = 792, int rot = 0) {
    page_analysis p;
    p.page_number = 5;
    p.box_w = bw;
    p.box_h = bh;
    p.rotation = rot;
    p.text = std::move(text);
    p.words = std::move(words);
    p.images = std::move(images);
    p.content_hash = hash;
    return p;
}

struct expected_record {
    diff_kind kind;
    std::optional<std::string> text;
    std::vector<rect> added, removed;
};

// An empty list of records stands for a pair that must be reported as identical.
struct pair_case {
    const char* name;
    page_analysis old_page, new_page;
    std::vector<expected_record> records;
};

rect box(double x, double y, double width, double h) { return rect{x, y, width, h}; }

std::vector<pair_case> pair_cases() {
    const std::vector<word> hello{w("Hello", 10), w("world", 35)};
    std::vector<pair_case> c;
    c.push_back({"same page", pa("Hello world", hello), pa("Hello world", hello), {}});
    c.push_back({"widths 1 point apart", pa("", {}, {}, 7, 612), pa("", {}, {}, 7, 613), {}});
    c.push_back({"widths 1.5 apart, rotation differs too", pa("", {}, {}, 7, 612, 792, 0),
                 pa("", {}, {}, 7, 613.5, 792, 90), {{diff_kind::dimensions_changed, {}, {}, {}}}});
    c.push_back({"heights 1.5 apart", pa("", {}, {}, 7, 612, 792), pa("", {}, {}, 7, 612, 790.5),
                 {{diff_kind::dimensions_changed, {}, {}, {}}}});
    c.push_back({"rotation only", pa("", {}, {}, 7, 612, 792, 0), pa("", {}, {}, 7, 612.5, 792, 270),
                 {{diff_kind::rotation_changed, {}, {}, {}}}});
    c.push_back({"image added: the new page's last box", pa("", {}, {img(1, 1), img(2, 2)}),
                 pa("", {}, {img(50, 50), img(2, 2), img(300, 400, 10, 20)}),
                 {{diff_kind::image_added, {}, {box(300, 400, 10, 20)}, {}}}});
    c.push_back({"image removed: the old page's last box", pa("", {}, {img(1, 1), img(2, 2, 5, 6)}),
                 pa("", {}, {img(1, 1)}), {{diff_kind::image_removed, {}, {}, {box(2, 2, 5, 6)}}}});
    c.push_back({"image moved 3 in y: the first moved pair's new box",
                 pa("", {}, {img(100, 100), img(300, 300), img(500, 500)}),
                 pa("", {}, {img(101, 100), img(300, 303), img(400, 400)}),
                 {{diff_kind::image_changed, {}, {box(300, 303, 50, 40)}, {}}}});
    c.push_back({"images moved by 2 exactly, resized, renamed", pa("", {}, {img(100, 100)}),
                 pa("", {}, {img(102, 98, 1, 1)}), {}});
    c.push_back({"text added", pa("", {}, {}, 7), pa("Hello world", hello, {}, 8),
                 {{diff_kind::text_added, "+ Hello world", {box(10, 100, 45, 12)}, {}}}});
    c.push_back({"text removed", pa("Hello world", hello), pa(""),
                 {{diff_kind::text_removed, "- Hello world\n", {}, {box(10, 100, 45, 12)}}}});
    c.push_back({"text changed: one word each side",
                 pa("Hello big world", {w("Hello", 10), w("big", 100, 300), w("world", 200)}),
                 pa("Hello small world", {w("Hello", 10), w("small", 100, 500), w("world", 200)}),
                 {{diff_kind::text_changed, "- Hello big world\n+ Hello small world", {box(100, 500, 20, 12)},
                   {box(100, 300, 20, 12)}}}});
    c.push_back({"texts differ, words the same: no rectangles", pa("ab", {w("a", 1)}), pa("a b", {w("a", 1)}),
                 {{diff_kind::text_changed, "- ab\n+ a b", {}, {}}}});
    c.push_back({"same text, other fingerprint", pa("Hello world", hello, {}, 1),
                 pa("Hello world", hello, {}, 2), {{diff_kind::content_changed, {}, {}, {}}}});
    // Old A B, new B A: the tie steps left, so B is matched.
    c.push_back({"A B against B A", pa("A B", {w("A", 10), w("B", 100)}), pa("B A", {w("B", 10), w("A", 100)}),
                 {{diff_kind::text_changed, "- A B\n+ B A", {box(100, 100, 20, 12)}, {box(10, 100, 20, 12)}}}});
    c.push_back({"all three tests fire, in order", pa("x", {w("x", 1)}, {img(1, 1)}, 1, 612, 792),
                 pa("y", {w("y", 1)}, {}, 2, 600, 792),
                 {{diff_kind::dimensions_changed, {}, {}, {}},
                  {diff_kind::image_removed, {}, {}, {box(1, 1, 50, 40)}},
                  {diff_kind::text_changed, "- x\n+ y", {box(1, 100, 20, 12)}, {box(1, 100, 20, 12)}}}});
    return c;
}

// Without diff texts (as the visual report asks) the records are the same
// but for the text.
TEST(ComparePagePair, RecordsAndTheirOrder) {
    for (const pair_case& c : pair_cases()) {
        for (bool with_texts : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (with_texts ? "" : ", without texts"));
            diff_result r;
            compare_page_pair(c.old_page, c.new_page, r, with_texts);
            ASSERT_EQ(r.count(), static_cast<int>(c.records.size()));
            EXPECT_EQ(r.identical, c.records.empty() ? 1 : 0);
            for (std::size_t k = 0; k < c.records.size(); ++k) {
                const diff& d = r.items[k];
                const expected_record& e = c.records[k];
                EXPECT_EQ(d.page, 5);
                EXPECT_EQ(d.kind, e.kind);
                EXPECT_EQ(text_of(d), with_texts ? e.text : std::nullopt);
                EXPECT_EQ(added_of(d), e.added);
                EXPECT_EQ(removed_of(d), e.removed);
            }
            diff_result_free(r);
        }
    }
}

// n words "w" on lines 20 points apart, so none merge.
std::vector<word> column(int n, const char* text = "w") {
    std::vector<word> out;
    for (int k = 0; k < n; ++k) out.push_back(w(text, 10, 20.0 * k));
    return out;
}

TEST(ComparePagePair, AboveTheCellLimitEveryNewWordIsAddedAndNoneRemoved) {
    // 2000 × 2000 = 4,000,000 cells: no alignment, though every word matches.
    diff_result r;
    compare_page_pair(pa("old", column(2000)), pa("new", column(2000)), r);
    ASSERT_EQ(r.count(), 1);
    const diff& d = r.items[0];
    EXPECT_EQ(d.kind, diff_kind::text_changed);
    const std::vector<rect> added = added_of(d);
    ASSERT_EQ(added.size(), 2000u);
    for (std::size_t k = 0; k < 2000; ++k) EXPECT_EQ(added[k], box(10, 20.0 * static_cast<double>(k), 20, 12));
    EXPECT_TRUE(removed_of(d).empty());
    diff_result_free(r);

    // Above the limit the new words still go through the merge.
    std::vector<word> line;
    for (int k = 0; k < 2000; ++k) line.push_back(w("w", 10.0 * k, 100, 5));
    compare_page_pair(pa("old", column(2000)), pa("new", line), r);
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(added_of(r.items[0]), std::vector<rect>{box(0, 100, 19995, 12)});
    EXPECT_TRUE(removed_of(r.items[0]).empty());
    diff_result_free(r);
}

TEST(ComparePagePair, AtTheCellLimitTheWordsAreAligned) {
    // 1999 × 2001 = 3,999,999 cells: aligned, so only the two extra new
    // words are left over (the back-track gives up the first two).
    diff_result r;
    compare_page_pair(pa("old", column(1999)), pa("new", column(2001)), r);
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(added_of(r.items[0]), (std::vector<rect>{box(10, 0, 20, 12), box(10, 20, 20, 12)}));
    EXPECT_TRUE(removed_of(r.items[0]).empty());
    diff_result_free(r);
}

TEST(ComparePagePair, NoMemoryForTheMatchLeavesTheRecordWithoutRectangles) {
    // The table, then the two flag arrays; the fourth allocation is not one.
    for (long successes = 0; successes <= 3; ++successes) {
        SCOPED_TRACE(successes);
        diff_result r;
        {
            alloc_failure fail(successes);
            compare_page_pair(pa("A B", {w("A", 10), w("B", 100)}), pa("B A", {w("B", 10), w("A", 100)}), r);
        }
        ASSERT_EQ(r.count(), 1);
        EXPECT_EQ(r.items[0].kind, diff_kind::text_changed);
        EXPECT_EQ(text_of(r.items[0]), std::optional<std::string>("- A B\n+ B A"));
        EXPECT_EQ(added_of(r.items[0]).size(), successes < 3 ? 0u : 1u);
        EXPECT_EQ(removed_of(r.items[0]).size(), successes < 3 ? 0u : 1u);
        diff_result_free(r);
    }
}

// ---- merging boxes ----

struct merge_case {
    const char* name;
    std::vector<rect> in, out;
};

TEST(MergeRects, Cases) {
    // A gap of 10 still merges, as the chain shows, and one of 13 does not. The merged box runs
    // from the smaller left edge to the larger right edge: 15 to 50 gives the width 35, whichever
    // box came first.
    const std::vector<merge_case> cases = {
        {"gap of 5, y 1 apart: merged, y and height of the first", {box(10, 100, 20, 12), box(35, 101, 30, 12)},
         {box(10, 100, 55, 12)}},
        {"gap of 13: kept apart", {box(10, 100, 20, 12), box(43, 100, 10, 12)},
         {box(10, 100, 20, 12), box(43, 100, 10, 12)}},
        {"y 4 apart: kept apart", {box(10, 100, 20, 12), box(30, 104, 20, 12)},
         {box(10, 100, 20, 12), box(30, 104, 20, 12)}},
        {"heights 3.9 apart: merged, the larger height", {box(30, 100, 20, 12), box(15, 100, 5, 15.9)},
         {box(15, 100, 35, 15.9)}},
        {"a box inside another", {box(10, 100, 100, 12), box(40, 100, 5, 12)}, {box(10, 100, 100, 12)}},
        // (40..50) is out of reach of (0..10) and only merges once the box
        // has grown to (0..30): the scan starts again after each merge.
        {"chain that needs the grown box", {box(0, 0, 10, 10), box(40, 0, 10, 10), box(20, 0, 10, 10)},
         {box(0, 0, 50, 10)}},
        // The last box moves into the merged one's place and is tried too.
        {"the moved last box is tried",
         {box(0, 0, 10, 10), box(15, 0, 10, 10), box(500, 0, 10, 10), box(30, 0, 10, 10)},
         {box(0, 0, 40, 10), box(500, 0, 10, 10)}},
        {"one box", {box(1, 2, 3, 4)}, {box(1, 2, 3, 4)}},
    };
    // Short lists take the plain loop; the form filed by line must agree.
    for (auto* merge : {&merge_rects, &merge_rects_indexed}) {
        for (const merge_case& c : cases) {
            // Works on a copy, because the boxes are merged in place and both functions need the
            // same input.
            std::vector<rect> r = c.in;
            // The result is the number of boxes left at the front of the array; what lies beyond
            // it is cut off before the comparison.
            const int n = merge(r.data(), static_cast<int>(r.size()));
            r.resize(static_cast<std::size_t>(n));
            EXPECT_EQ(r, c.out) << c.name << (merge == &merge_rects ? "" : " (filed by line)");
        }
        // An empty list may come with a null pointer, and neither function may read through it.
        EXPECT_EQ(merge(nullptr, 0), 0);
    }
}

}  // namespace
