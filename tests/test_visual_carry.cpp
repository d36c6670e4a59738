// Number formatting, reference scanning, renumbering, page resources and
// the copy table, on texts and hand-made documents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/mem.h"
#include "visual/visual.h"
#include "visual_support.h"

using namespace tessary;

namespace {

// The capacity of the scan is the length of the span it is given, so `cap` sizes the buffer first
// and the returned count then trims it. Capacity tests pass a small `cap`; the others rely on 64
// being more than their texts hold.
std::vector<std::int64_t> refs_of(std::string_view text, int cap = 64) {
    std::vector<std::int64_t> out(static_cast<std::size_t>(cap));
    int n = collect_text_refs(text, out);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Index i of `old_nums` pairs with index i of `new_nums`, and the new numbers run on without gaps:
// {5, 10, 12, 15} from 6 gives 6, 7, 8, 9. Duplicates stay separate entries, so {5, 5} from 9
// gives 9 and 10.
copy_map make_map(std::vector<std::int64_t> old_nums, std::int64_t first_new) {
    copy_map m;
    m.old_nums = std::move(old_nums);
    for (std::size_t i = 0; i < m.old_nums.size(); ++i) m.new_nums.push_back(first_new + static_cast<std::int64_t>(i));
    return m;
}

// The result is copied into a string because `t` owns the text and is gone on return; a view of it
// would dangle. Use this only where the rewriting is expected to succeed.
std::string remap(std::string_view text, const copy_map& m) {
    owned_text t = remap_res_text(text, m);
    EXPECT_TRUE(t);
    return std::string(t.view());
}

}  // namespace

TEST(FmtF, TrimsZerosAndPoint) {
    const struct {
        double v;
        const char* want;
    } cases[] = {
        {612, "612"},       {595.276, "595.276"}, {841.89, "841.89"}, {0.5, "0.5"},  {0, "0"},
        {-0.00001, "-0"},   {100, "100"},         {-12.25, "-12.25"}, {10.00004, "10"}, {1e20, "100000000000000000000"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
        {std::nan(""), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt_f(c.v), c.want) << c.v;
    // The widest finite values are written whole, never cut.
    std::string big = fmt_f(1e300);
    // 1e300 has one leading digit and 300 more before the point, and no decimals survive the
    // trimming.
    EXPECT_EQ(big.size(), 301u);
    EXPECT_EQ(big.substr(0, 2), "10");
}

// The double nearest to 1.005 lies slightly below it, so -1.005 gives "-1.00" and not "-1.01".
// Here the two decimals are kept even when they are zeros, unlike in `fmt_f`.
TEST(FmtF, MarkCoordinatesHaveTwoDecimalsAndAreFinite) {
    EXPECT_EQ(fmt_2f(98), "98.00");
    EXPECT_EQ(fmt_2f(-1.005), "-1.00");
    EXPECT_EQ(fmt_2f(std::nan("")), "0.00");
    EXPECT_EQ(fmt_2f(std::numeric_limits<double>::infinity()), "0.00");
}

// The formats are those of printf in the "C" locale, on every kind of value:
// halves that round either way, tiny and huge magnitudes, negative zero.
TEST(FmtF, AgreesWithPrintfInTheCLocale) {
    // 0.125 and 0.375 are exact in binary and so are true ties at two decimals, while 0.015 is
    // only near one. 5e-324 and 1.7976931348623157e308 are the smallest and largest positive
    // doubles. The last two literals exceed 2^52, where doubles have no fraction left, so they are
    // rounded before formatting starts.
    std::vector<double> values = {0.5, 0.00005, 0.00015, 0.000049999, -0.00005, 1.00005, 2.5e-5, 123456.78905,
                                  0.125, 0.375, -0.005, 0.015, 1e-300, 5e-324, 1.7976931348623157e308, -0.0,
                                  4503599627370497.5, 9007199254740993.0};
    // The fixed seed keeps the drawn values the same from run to run, so a mismatch can be
    // reproduced.
    std::mt19937_64 rng(12);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // Random bits also form NaN and infinity, which printf spells out but the formatters write
        // as 0, so they must be left out of the comparison. The bound of 1e30 keeps the random
        // texts short; the extreme values are in the fixed list.
        if (std::isfinite(v) && std::fabs(v) < 1e30) values.push_back(v);
        // Dividing by 8192, a power of two, is exact, so this gives values of about -122 to 122
        // that include real ties: odd multiples of 1/8 at two decimals, and odd multiples of 1/32,
        // such as 0.03125, at four.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2000000) - 1000000) / 8192.0);
        // Scaling whole numbers below 100000 by 2^0 down to 2^-39 mixes integers with values that
        // vanish at four decimals.
        values.push_back(std::ldexp(static_cast<double>(rng() % 100000), -static_cast<int>(rng() % 40)));
    }
    // The largest double needs 309 digits before the point; with the point, four decimals and the
    // terminator that is 315 bytes, so no expected text is cut.
    char want[400];
    for (double v : values) {
        std::snprintf(want, sizeof want, "%.2f", v);
        // An assertion that stops at the first mismatch is used because the list can hold about
        // 60000 values.
        ASSERT_EQ(fmt_2f(v), want) << v;
        std::snprintf(want, sizeof want, "%.4f", v);
        // The expected text of `fmt_f` is built from the four-decimal form: "0.5000" becomes
        // "0.5", and "100.0000" becomes "100." and then "100". The point stops the loop over
        // zeros, so the zeros of a whole number survive; for that reason the point must go last.
        std::string trimmed = want;
        while (trimmed.size() > 1 && trimmed.back() == '0') trimmed.pop_back();
        if (trimmed.size() > 1 && trimmed.back() == '.') trimmed.pop_back();
        ASSERT_EQ(fmt_f(v), trimmed) << v;
    }
}

// A reference is a number, an optional second number and an R that no letter or digit follows; the
// white space before the R may be missing. With more numbers in front, the last two count, so "1 2
// 3 0 R" gives 3. Repeats are reported each time, in text order.
TEST(CollectTextRefs, FindsTheReferenceForms) {
    const struct {
        const char* text;
        std::vector<std::int64_t> want;
    } cases[] = {
        {"<< /Font << /F1 5 0 R >> >>", {5}},
        {"/ExtGState << /GS1 9 0 R >> /ColorSpace << /CS0 [ /ICCBased 10 0 R ] >>", {9, 10}},
        {"12 0 RG", {}},
        {"12 0 R]", {12}},
        {"12 0 R", {12}},
        {"12 R", {12}},
        {"12R", {12}},
        {"12 0R", {12}},
        {"1 2 3 0 R", {3}},
        {"5 0 R 5 0 R", {5, 5}},
        {"5 0 Rx 6 0 R_", {6}},  // '_' is neither a letter nor a digit
        {"(7 0 R)", {7}},        // strings are not parsed
        {"12", {}},
        {"abc", {}},
        {"", {}},
        {"0 0 R", {0}},
        {"18446744073709551617 0 R", {1}},  // the value wraps, it is not refused
    };
    for (const auto& c : cases) EXPECT_EQ(refs_of(c.text), c.want) << c.text;
}

// References beyond the capacity are dropped without an error: with room for two, the 7 is lost
// and the count is 2. An empty span is valid and gives 0.
TEST(CollectTextRefs, StopsAtCapacity) {
    EXPECT_EQ(refs_of("5 0 R 6 0 R 7 0 R", 2), (std::vector<std::int64_t>{5, 6}));
    std::vector<std::int64_t> none;
    EXPECT_EQ(collect_text_refs("5 0 R", std::span<std::int64_t>(none)), 0);
}

// Rewriting is stricter than collecting: "12 R" and "12R" yield a reference in the scan but stay
// untouched here. A match is written anew with single spaces, so "5 0R" and a form split by
// newlines both become "6 0 R". The whole number must match, which is why 105 is not taken for 5.
TEST(RemapResText, RewritesOnlyTheThreePartForm) {
    const copy_map m = make_map({5, 10, 12, 15}, 6);  // 5->6 10->7 12->8 15->9
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"<< /Font << /F1 5 0 R >> >>", "<< /Font << /F1 6 0 R >> >>"},
        {"/ColorSpace << /CS0 [ /ICCBased 10 0 R ] >>", "/ColorSpace << /CS0 [ /ICCBased 7 0 R ] >>"},
        {"12 0 RG", "12 0 RG"},
        {"12 0 R]", "8 0 R]"},
        {"12 R", "12 R"},
        {"12R", "12R"},
        {"5 3 R", "6 0 R"},  // the generation is always written as 0
        {"5 0R", "6 0 R"},
        {"5\n0\nR", "6 0 R"},
        {"9 0 R", "9 0 R"},   // not in the table
        {"/F1 5 0 R", "/F1 6 0 R"},
        {"105 0 R", "105 0 R"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(remap(c.text, m), c.want) << c.text;
}

TEST(RemapResText, FirstOccurrenceWinsAndEmptyMapCopies) {
    // The map holds 5->9 and 5->10, and both references take the 9.
    EXPECT_EQ(remap("5 0 R 5 0 R", make_map({5, 5}, 9)), "9 0 R 9 0 R");
    EXPECT_EQ(remap("<< /A 5 0 R /B [1 2 3] >>", copy_map{}), "<< /A 5 0 R /B [1 2 3] >>");
    // The rewriting can grow the text a lot: the shortest reference becomes
    // a long one without overrunning the area.
    copy_map big;
    // Each "1 0R " of 5 bytes turns into 15 bytes, so 500 bytes grow to 1500. An area sized from
    // the input length alone would be too small.
    big.old_nums = {1};
    big.new_nums = {9999999999};
    std::string text;
    for (int i = 0; i < 100; ++i) text += "1 0R ";
    std::string want;
    for (int i = 0; i < 100; ++i) want += "9999999999 0 R ";
    EXPECT_EQ(remap(text, big), want);
}

TEST(RemapResText, NoMemoryGivesNull) {
    // The failure is armed before the call and the function is called directly, since `remap`
    // would report the null result as a test failure.
    alloc_failure fail(0);
    owned_text t = remap_res_text("5 0 R", make_map({5}, 6));
    EXPECT_FALSE(t);
}

// The returned text runs from the opening "<<" to its matching ">>", nested dictionaries included.
// A ">>" inside a parenthesised string does not close it, as the "(>>)" row shows. A reference is
// looked up in the object index, and a number missing there gives no value, just like an entry
// that is absent or never closed.
TEST(PageResourcesDict, InlineAndByReference) {
    test::hand_doc h;
    h.obj(20, "<< /Font << /F1 5 0 R >> >>\n");
    h.obj(21, "1 0 R");        // no dictionary at all
    h.obj(22, "x");            // too short
    h.obj(23, "a<< /A 1 >>");  // "<<" must stand apart
    const struct {
        const char* search;
        std::optional<std::string> want;
    } cases[] = {
        {"<< /Type /Page /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
         "<< /Font << /F1 5 0 R >> >>"},
        {"<< /Type /Page /Resources\n\t<</A (>>) >> >>", "<</A (>>) >>"},
        {"<< /Type /Page /Resources 20 0 R >>", "<< /Font << /F1 5 0 R >> >>"},
        {"<< /Type /Page /Resources 99 0 R >>", std::nullopt},
        {"<< /Type /Page /Resources 0 0 R >>", std::nullopt},
        {"<< /Type /Page /Resources 21 0 R >>", std::nullopt},
        {"<< /Type /Page /Resources 22 0 R >>", std::nullopt},
        {"<< /Type /Page /Resources 23 0 R >>", std::nullopt},
        {"<< /Type /Page /Resources /R1 >>", std::nullopt},
        {"<< /Type /Page /Resources   ", std::nullopt},
        {"<< /Type /Page /Resources << /A << /B 1 >>", std::nullopt},  // never closed
        {"<< /Type /Page /Parent 2 0 R >>", std::nullopt},
        // Only the page object's own entry counts: text up to the last
        // "endobj" belongs to the objects before it.
        {"1 0 obj << /Resources << /X 1 0 R >> >> endobj 3 0 obj << /Type /Page >>", std::nullopt},
        {"1 0 obj << /Resources << /X 1 0 R >> >> endobj 3 0 obj << /Resources << /Y 2 0 R >> >>",
         "<< /Y 2 0 R >>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page_resources_dict({}, h.d.objs, c.search), c.want) << c.search;
}

namespace {

// One page (object 3) whose resources are `res`, plus the given objects.
copy_map table_for(test::hand_doc& h, const std::string& res, std::int64_t first_new = 6) {
    // Object 3 is the page, so a test must give its own objects other numbers, and it must add
    // them before calling this, because the table is built here.
    h.obj(3, "<< /Type /Page /Resources " + res + " >>");
    h.page(3);
    copy_map m;
    EXPECT_TRUE(build_copy_map(h.d, h.d.pages, first_new, m));
    return m;
}

std::string copied(const test::hand_doc& h, const copy_map& m) {
    pdf_out out;
    // The offsets are indexed by new object number, so the list must reach the last one, which is
    // also the largest: numbers 6, 7, 8 need 9 slots. An empty map still gets one slot because
    // `back()` is not allowed on an empty vector.
    std::vector<std::int64_t> offsets(static_cast<std::size_t>(m.new_nums.empty() ? 1 : m.new_nums.back() + 1), -1);
    write_copied_objects(h.d, m, out, offsets);
    EXPECT_FALSE(out.lost);
    for (std::size_t i = 0; i < m.old_nums.size(); ++i) {
        const std::int64_t at = offsets[static_cast<std::size_t>(m.new_nums[i])];
        // The 7 is the length of " 0 obj" plus the newline. This proves that each recorded offset
        // points at the header of its own object. An offset left at -1 would turn into a huge
        // position, and `substr` would throw.
        EXPECT_EQ(out.view().substr(static_cast<std::size_t>(at), std::to_string(m.new_nums[i]).size() + 7),
                  std::to_string(m.new_nums[i]) + " 0 obj\n");
    }
    return std::string(out.view());
}

}  // namespace

// Only font 10 is named in the resources; 11 is found in the body of 10, and 12 in the body of 11.
// In the output, each reference inside a copied body carries the new number, as 11->7 and 12->8
// show.
TEST(CopyTable, FontWithDescriptorAndFile) {
    test::hand_doc h;
    h.obj(10, "<< /Type /Font /Subtype /TrueType /FontDescriptor 11 0 R >>");
    h.obj(11, "<< /Type /FontDescriptor /FontFile2 12 0 R >>");
    h.obj(12, "<< /Length1 4 >>");
    copy_map m = table_for(h, "<< /Font << /F1 10 0 R >> >>");
    EXPECT_EQ(m.old_nums, (std::vector<std::int64_t>{10, 11, 12}));
    EXPECT_EQ(m.new_nums, (std::vector<std::int64_t>{6, 7, 8}));
    EXPECT_EQ(copied(h, m),
              "6 0 obj\n<< /Type /Font /Subtype /TrueType /FontDescriptor 7 0 R >>\nendobj\n"
              "7 0 obj\n<< /Type /FontDescriptor /FontFile2 8 0 R >>\nendobj\n"
              "8 0 obj\n<< /Length1 4 >>\nendobj\n");
}

TEST(CopyTable, TwoPartReferenceIsGatheredButNotRewritten) {
    test::hand_doc h;
    h.obj(12, "<< /Type /XObject >>");
    // (A name ending in a digit would make "1 12 R" a three-part reference.)
    copy_map m = table_for(h, "<< /XObject << /ImA 12 R >> >>");
    // The table maps 12 to 6, yet the text keeps its 12, because gathering accepts the two-part
    // form and rewriting does not.
    EXPECT_EQ(m.old_nums, (std::vector<std::int64_t>{12}));
    EXPECT_EQ(remap("<< /XObject << /ImA 12 R >> >>", m), "<< /XObject << /ImA 12 R >> >>");
}

TEST(CopyTable, ResourcesByReferenceSeedFromTheReferencedDictionary) {
    test::hand_doc h;
    h.obj(20, "<< /Font << /F1 5 0 R >> >>");
    h.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The reference is resolved first, and the seeds come from the text of dictionary 20, which is
    // why the table starts at 5.
    copy_map m = table_for(h, "20 0 R");
    EXPECT_EQ(m.old_nums, (std::vector<std::int64_t>{5}));  // 20 itself is not copied
}

TEST(CopyTable, TwoPagesSharingAFontCopyItTwice) {
    test::hand_doc h;
    h.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    h.obj(3, "<< /Type /Page /Resources << /Font << /F1 5 0 R >> >> >>");
    h.obj(4, "<< /Type /Page /Resources << /Font << /F1 5 0 R >> >> >>");
    h.page(3);
    h.page(4);
    copy_map m;
    ASSERT_TRUE(build_copy_map(h.d, h.d.pages, 9, m));
    // Seeds are not checked against each other, so each page's mention of 5 gets an entry and a
    // number of its own. Rewriting takes the first, 9, for both pages, while both 9 and 10 are
    // written out with the same body.
    EXPECT_EQ(m.old_nums, (std::vector<std::int64_t>{5, 5}));
    EXPECT_EQ(m.new_nums, (std::vector<std::int64_t>{9, 10}));
    EXPECT_EQ(remap("<< /Font << /F1 5 0 R >> >>", m), "<< /Font << /F1 9 0 R >> >>");
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    EXPECT_EQ(copied(h, m), "9 0 obj\n" + font + "\nendobj\n10 0 obj\n" + font + "\nendobj\n");
}

TEST(CopyTable, ChainIsFollowedEightSteps) {
    test::hand_doc h;
    // Object 10 refers to 11, and so on up to 18, which refers to 19.
    for (int k = 0; k < 9; ++k) h.obj(10 + k, "<< /Next " + std::to_string(11 + k) + " 0 R >>");
    h.obj(19, "<< /End true >>");
    copy_map m = table_for(h, "<< /X << /A 10 0 R >> >>");
    // The nine entries are the seed 10 plus eight steps, 11 to 18.
    std::vector<std::int64_t> want(9);
    std::iota(want.begin(), want.end(), 10);  // 10 .. 18; 19 is the ninth step
    EXPECT_EQ(m.old_nums, want);
}

TEST(CopyTable, SixteenReferencesPerObject) {
    test::hand_doc h;
    std::string many = "[";
    // The object lists 21 to 40. The first 16 in text order are taken, and 37 to 40 are left out.
    // None of these objects exists in the document, which does not keep a number out of the table.
    for (int k = 0; k < 20; ++k) many += " " + std::to_string(21 + k) + " 0 R";
    h.obj(10, many + " ]");
    copy_map m = table_for(h, "<< /X << /A 10 0 R >> >>");
    std::vector<std::int64_t> want(17);
    want[0] = 10;
    std::iota(want.begin() + 1, want.end(), 21);  // 21 .. 36
    EXPECT_EQ(m.old_nums, want);
}

TEST(CopyTable, SixtyFourSeedsOverAllPages) {
    test::hand_doc h;
    // The strings leave both dictionaries open; the three ">>" added below close /X, the resources
    // and the page.
    std::string first = "<< /X <<", second = "<< /X <<";
    for (int k = 0; k < 60; ++k) first += " /A" + std::to_string(k) + " " + std::to_string(100 + k) + " 0 R";
    for (int k = 0; k < 10; ++k) second += " /B" + std::to_string(k) + " " + std::to_string(200 + k) + " 0 R";
    h.obj(3, "<< /Type /Page /Resources " + first + " >> >> >>");
    h.obj(4, "<< /Type /Page /Resources " + second + " >> >> >>");
    h.page(3);
    h.page(4);
    copy_map m;
    ASSERT_TRUE(build_copy_map(h.d, h.d.pages, 9, m));
    // The limit is shared by all pages: the first takes 60 places with 100 to 159, which leaves
    // four for 200 to 203, and 204 to 209 are dropped. The count is asserted because the lines
    // below index up to 63.
    ASSERT_EQ(m.count(), 64);
    EXPECT_EQ(m.old_nums[59], 159);
    EXPECT_EQ(m.old_nums[60], 200);
    EXPECT_EQ(m.old_nums[63], 203);
}

TEST(CopyTable, AtMost4096EntriesWithOrWithoutTheSeenMarks) {
    // Object k refers to 16(k-1)+2 .. 16(k-1)+17: breadth first, the table is
    // the numbers 1, 2, 3, ... in order until it is full.
    test::hand_doc h;
    // 300 objects with 16 references each reach number 4801, well past the limit; the table fills
    // up while object 256, which lists 4082 to 4097, is read. The tree is only three steps deep at
    // that point (2-17, 18-273, 274-4369), so the limit of eight steps does not interfere.
    for (int k = 1; k <= 300; ++k) {
        std::string t = "[";
        for (int c = 0; c < 16; ++c) t += " " + std::to_string(16 * (k - 1) + 2 + c) + " 0 R";
        h.obj(k, t + " ]");
    }
    // The page gets a number far from those of the tree, so that it does not replace one of the
    // generated objects.
    h.obj(999999, "<< /Type /Page /Resources << /X << /A 1 0 R >> >> >>");
    h.page(999999);
    std::vector<std::int64_t> want(4096);
    std::iota(want.begin(), want.end(), 1);
    copy_map m;
    ASSERT_TRUE(build_copy_map(h.d, h.d.pages, 3, m));
    EXPECT_EQ(m.old_nums, want);
    EXPECT_EQ(m.new_nums.back(), 3 + 4095);

    copy_map without;
    {
        alloc_failure fail(0);  // the marks are the only block taken from the seam
        ASSERT_TRUE(build_copy_map(h.d, h.d.pages, 3, without));
        // A countdown of -1 means that the failure was used up, so the table really was built
        // without the marks. Without this check the test could pass on the ordinary path.
        EXPECT_EQ(g_alloc_fail_countdown, -1) << "the failure was not met";
    }
    // Losing the marks must change neither the entries nor their order, and the call still
    // succeeds.
    EXPECT_EQ(without.old_nums, want);
}

TEST(CopyTable, RepeatsOutsideTheNumberRangeAreFoundInTheList) {
    test::hand_doc h;
    h.obj(10, "[ 70000 0 R 70000 0 R 11 0 R 10 0 R ]");
    h.obj(11, "[ 70000 0 R 10 0 R 11 0 R ]");
    copy_map m = table_for(h, "<< /X << /A 10 0 R /B 10 0 R >> >>");
    // The two seeds 10 both stay, since seeds are not checked for repeats. The first 10 then adds
    // 70000 once and 11; its reference to itself is already known. The second 10 and object 11
    // bring nothing new.
    EXPECT_EQ(m.old_nums, (std::vector<std::int64_t>{10, 10, 70000, 11}));
}

// Having nothing to copy is a success with zero entries, so callers must not take an empty map for
// a failure.
TEST(CopyTable, EmptyWithoutResourcesOrReferences) {
    test::hand_doc none;
    none.obj(3, "<< /Type /Page /Parent 2 0 R >>");  // inherits its resources
    none.page(3);
    copy_map m;
    ASSERT_TRUE(build_copy_map(none.d, none.d.pages, 6, m));
    EXPECT_EQ(m.count(), 0);

    test::hand_doc plain;
    // Names without numbers contain no reference, so there is no seed.
    EXPECT_EQ(table_for(plain, "<< /ProcSet [/PDF /Text] >>").count(), 0);

    test::hand_doc missing;  // the page object is not in the index
    missing.page(3);
    ASSERT_TRUE(build_copy_map(missing.d, missing.d.pages, 6, m));
    EXPECT_EQ(m.count(), 0);
}

TEST(CopyTable, MissingObjectIsWrittenAsNull) {
    test::hand_doc h;
    h.obj(5, "<< /Type /Font /Widths 7 0 R >>");
    copy_map m = table_for(h, "<< /Font << /F1 5 0 R >> >>");
    EXPECT_EQ(m.old_nums, (std::vector<std::int64_t>{5, 7}));
    // The missing 7 keeps its entry and number, so the reference to it still has a target. With
    // new numbers from 6, 5 becomes 6 and 7 happens to map to 7, so the unchanged "/Widths 7 0 R"
    // is a rewritten reference too.
    EXPECT_EQ(copied(h, m), "6 0 obj\n<< /Type /Font /Widths 7 0 R >>\nendobj\n7 0 obj\nnull\nendobj\n");
}
