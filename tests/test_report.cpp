// The two JSON reports: their text for a given difference list, the
// escaping of diff texts, and the exported calls end to end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "foundation/buf.h"
#include "foundation/mem.h"
#include "interface/report.h"
#include "interface/state.h"
#include "new_failure.h"
#include "support.h"
#include "tessary.h"

using namespace tessary;

namespace {

// One difference as a table row writes it. Only page, type and text vary between rows; make_result
// fills in what else a record needs. The pointers refer to string literals in the tables, so
// nothing here owns memory.
struct rec {
    int page;
    const char* type;
    const char* text;  // null for none
};

// Builds a list through diff_result_add, in the order of the rows, and the expected reports list
// the records in that same order. The list is handed to the caller, who ends its use with
// diff_result_free.
diff_result make_result(int pages, std::vector<rec> recs) {
    diff_result r;
    r.pages_compared = pages;
    // Each record gets this same box, yet no expected report has a member for it, so a box that
    // reached the output would fail the byte comparison.
    const rect box{1, 2, 3, 4};
    for (const rec& x : recs) diff_result_add(r, x.page, x.type, x.text, &box, 1, nullptr, 0);
    return r;
}

// Picks the report by text_only: false gives the full report, true the text report. The view is
// copied into a string while b is still alive, so the result does not depend on the buffer.
std::string report(const diff_result& r, bool text_only) {
    buf b;
    report_json(r, text_only, b);
    return std::string(b.view());
}

// One list of records with the text expected from each report, which shows side by side what the
// text report leaves out.
struct report_case {
    const char* name;
    int pages;
    std::vector<rec> records;
    const char* compare_report;
    const char* text_report;
};

TEST(ReportJson, BothReportsByteForByte) {
    const std::vector<report_case> cases = {
        {"a changed text and an added page", 3,
         {{2, "text_changed", "- one two\n+ one three"}, {3, "page_added", nullptr}},
         R"({"identical":false,"pages_compared":3,"differences":[{"page":2,"type":"text_changed"},{"page":3,"type":"page_added"}]})",
         R"({"identical":false,"pages_compared":3,"differences":[{"page":2,"type":"text_changed","diff":"- one two\n+ one three"},{"page":3,"type":"page_added"}]})"},
        {"identical one-page files", 1, {},
         R"({"identical":true,"pages_compared":1,"differences":[]})",
         R"({"identical":true,"pages_compared":1,"differences":[]})"},
        {"only a rotation", 1, {{1, "rotation_changed", nullptr}},
         R"({"identical":false,"pages_compared":1,"differences":[{"page":1,"type":"rotation_changed"}]})",
         R"({"identical":true,"pages_compared":1,"differences":[]})"},
        {"every omitted type, a removed page and text records", 4,
         {{1, "dimensions_changed", nullptr},
          {1, "image_added", nullptr},
          {1, "text_added", "+ a"},
          {2, "image_removed", nullptr},
          {2, "image_changed", nullptr},
          {2, "content_changed", nullptr},
          {3, "text_removed", "- b\n"},
          {4, "page_removed", nullptr}},
         R"({"identical":false,"pages_compared":4,"differences":[{"page":1,"type":"dimensions_changed"},{"page":1,"type":"image_added"},{"page":1,"type":"text_added"},{"page":2,"type":"image_removed"},{"page":2,"type":"image_changed"},{"page":2,"type":"content_changed"},{"page":3,"type":"text_removed"},{"page":4,"type":"page_removed"}]})",
         R"({"identical":false,"pages_compared":4,"differences":[{"page":1,"type":"text_added","diff":"+ a"},{"page":3,"type":"text_removed","diff":"- b\n"},{"page":4,"type":"page_removed"}]})"},
        // An empty diff text is still written; a text record without one
        // (its copy failed) has no diff member.
        {"empty and missing diff texts", 2, {{1, "text_changed", ""}, {2, "text_changed", nullptr}},
         R"({"identical":false,"pages_compared":2,"differences":[{"page":1,"type":"text_changed"},{"page":2,"type":"text_changed"}]})",
         R"({"identical":false,"pages_compared":2,"differences":[{"page":1,"type":"text_changed","diff":""},{"page":2,"type":"text_changed"}]})"},
        // What a viewer knows beside the drawing is no text difference:
        // the text report leaves it out.  Without values, a field and a
        // link still say they have none.
        {"a field and a link", 1, {{1, "field_changed", nullptr}, {1, "link_changed", nullptr}},
         R"({"identical":false,"pages_compared":1,"differences":[{"page":1,"type":"field_changed","name":"","from":null,"to":null},{"page":1,"type":"link_changed","from":null,"to":null,"rect":[0,0,0,0]}]})",
         R"({"identical":true,"pages_compared":1,"differences":[]})"},
    };
    for (const report_case& c : cases) {
        diff_result r = make_result(c.pages, c.records);
        EXPECT_EQ(report(r, false), c.compare_report) << c.name;
        EXPECT_EQ(report(r, true), c.text_report) << c.name;
        diff_result_free(r);
    }
}

// An empty list with its flag cleared separates the two sources of "identical": the full report
// takes the list's flag, while the text report goes by the records it writes, finds none and says
// true.
TEST(ReportJson, FullReportFollowsTheListsIdenticalFlag) {
    diff_result r;
    r.pages_compared = 2;
    r.identical = 0;  // records were dropped for want of memory
    EXPECT_EQ(report(r, false), R"({"identical":false,"pages_compared":2,"differences":[]})");
    EXPECT_EQ(report(r, true), R"({"identical":true,"pages_compared":2,"differences":[]})");
}

// Holds std::string rather than a char pointer so that an input can contain a zero byte.
struct escape_case {
    std::string in;
    std::string out;
};

TEST(JsonEscape, Table) {
    // The row with a zero byte passes the length 8 explicitly; built from the bare literal, the
    // string would stop at "cut" and the row would prove nothing.
    const std::vector<escape_case> cases = {
        {"say \"hi\"", R"(say \"hi\")"},
        {"a\\b", R"(a\\b)"},
        {"\b\f\n\r\t", R"(\b\f\n\r\t)"},
        {"\x01", R"(\u0001)"},
        {"x\x1By", R"(x\u001by)"},
        {"\x1F\x20", "\\u001f "},
        {"\x7F", "\x7F"},
        {"caf\xC3\xA9 \xE2\x80\x94 \xFF", "caf\xC3\xA9 \xE2\x80\x94 \xFF"},
        {std::string("cut\0here", 8), "cut"},
        {"", ""},
    };
    for (const escape_case& c : cases) {
        // A new buffer for each row keeps earlier output out of the comparison.
        buf b;
        json_escape(c.in, b);
        EXPECT_EQ(std::string(b.view()), c.out) << "input " << ::testing::PrintToString(c.in);
    }
}


// ---- the exported calls on files ----

using test::simple_pdf;

// A one-page document whose /Kids holds an inline page dictionary beside
// an ordinary reference.
std::string inline_kids_pdf() {
    // The references 2 0 R and 3 0 R rely on objects being numbered from 1 in the order of the add
    // calls, so these calls cannot be reordered.
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    // The first entry of /Kids is the page dictionary itself and so has no object number; the
    // second is an ordinary reference.
    b.add("<< /Type /Pages /Kids [ << /Type /Page /MediaBox [0 0 612 792] >> 3 0 R ] /Count 2 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    return b.bytes();
}

// A one-page document with the given /Rotate on its page.
std::string rotated_pdf(int rotate) {
    // Two files from this function differ only in the /Rotate value, so comparing 0 with 90 should
    // give rotation_changed and no other record.
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    // 4 0 R names the stream added next, so that stream has to stay the fourth object.
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " + std::to_string(rotate) +
          " /Contents 4 0 R >>");
    b.add_stream("", "0 0 m 10 10 l S");
    return b.bytes();
}

// The calls under test keep their result and error text in the library between calls, so each test
// ends with a cleanup. Each test also has its own directory, which lets them all use names such as
// a.pdf.
class Reports : public ::testing::Test {
protected:
    // Runs after each test, also when an ASSERT ended it early, so a leftover flag is reported
    // against the test that was running.
    void TearDown() override {
        tessary_cleanup();
        EXPECT_EQ(g_inline_kids, 0);
    }
    // Returns the path as a string for the C calls. DocumentPairs passes the same two names for
    // each row, so a later write has to replace the earlier content.
    std::string file(const char* name, const std::string& bytes) { return dir.write(name, bytes).string(); }
    test::temp_dir dir;
};

// Here a and b are the bytes of the PDF files, not paths; the loop writes them out before
// comparing.
struct files_case {
    const char* name;
    std::string a, b;
    const char* compare_report;
    const char* text_report;
};

// Runs both exported calls on real files. The page count is that of the longer file: two pages
// against four gives 4, with pages 3 and 4 added, and the swapped pair gives the same pages as
// removed.
TEST_F(Reports, DocumentPairs) {
    // The two pages equal the first two of the four, so only the surplus pages can produce
    // records.
    const std::string two = simple_pdf({"0 0 m 1 1 l S", "2 2 m 3 3 l S"});
    const std::string four = simple_pdf({"0 0 m 1 1 l S", "2 2 m 3 3 l S", "4 4 m S", "5 5 m S"});
    // In the changed word the PDF string holds a backslash before each quote. Reading the string
    // drops it, and the report adds one again as JSON escaping, so both steps are covered.
    const std::vector<files_case> cases = {
        {"identical one-page files", simple_pdf({"0 0 m 1 1 l S"}), simple_pdf({"0 0 m 1 1 l S"}),
         R"({"identical":true,"pages_compared":1,"differences":[]})",
         R"({"identical":true,"pages_compared":1,"differences":[]})"},
        {"two pages against four", two, four,
         R"({"identical":false,"pages_compared":4,"differences":[{"page":3,"type":"page_added"},{"page":4,"type":"page_added"}]})",
         R"({"identical":false,"pages_compared":4,"differences":[{"page":3,"type":"page_added"},{"page":4,"type":"page_added"}]})"},
        {"four pages against two", four, two,
         R"({"identical":false,"pages_compared":4,"differences":[{"page":3,"type":"page_removed"},{"page":4,"type":"page_removed"}]})",
         R"({"identical":false,"pages_compared":4,"differences":[{"page":3,"type":"page_removed"},{"page":4,"type":"page_removed"}]})"},
        {"records of common pages come before surplus pages",
         simple_pdf({"0 0 m 1 1 l S", "2 2 m 3 3 l S", "4 4 m S"}), simple_pdf({"0 0 m 1 1 l S", "9 9 m S"}),
         R"({"identical":false,"pages_compared":3,"differences":[{"page":2,"type":"content_changed"},{"page":3,"type":"page_removed"}]})",
         R"({"identical":false,"pages_compared":3,"differences":[{"page":3,"type":"page_removed"}]})"},
        {"media box 1.5 points wider", simple_pdf({"0 0 m S"}), simple_pdf({"0 0 m S"}, "[0 0 613.5 792]"),
         R"({"identical":false,"pages_compared":1,"differences":[{"page":1,"type":"dimensions_changed"}]})",
         R"({"identical":true,"pages_compared":1,"differences":[]})"},
        {"rotated page", rotated_pdf(0), rotated_pdf(90),
         R"({"identical":false,"pages_compared":1,"differences":[{"page":1,"type":"rotation_changed"}]})",
         R"({"identical":true,"pages_compared":1,"differences":[]})"},
        {"a changed word", simple_pdf({"BT /F1 12 Tf 72 700 Td (Hello world) Tj ET"}),
         simple_pdf({"BT /F1 12 Tf 72 700 Td (Hello \\\"there\\\") Tj ET"}),
         R"({"identical":false,"pages_compared":1,"differences":[{"page":1,"type":"text_changed"}]})",
         R"({"identical":false,"pages_compared":1,"differences":[{"page":1,"type":"text_changed","diff":"- Hello world \n+ Hello \"there\" "}]})"},
        {"another colour", simple_pdf({"1 0 0 rg 0 0 10 10 re f"}), simple_pdf({"0 0 1 rg 0 0 10 10 re f"}),
         R"({"identical":false,"pages_compared":1,"differences":[{"page":1,"type":"content_changed"}]})",
         R"({"identical":true,"pages_compared":1,"differences":[]})"},
    };
    for (const files_case& c : cases) {
        const std::string a = file("a.pdf", c.a), b = file("b.pdf", c.b);
        // The result lies in storage that the library reuses for its next report, so it has to be
        // checked before tessary_text is called.
        const char* got = tessary_compare(a.c_str(), b.c_str());
        ASSERT_NE(got, nullptr) << c.name << ": " << tessary_last_error();
        EXPECT_STREQ(got, c.compare_report) << c.name;
        got = tessary_text(a.c_str(), b.c_str());
        ASSERT_NE(got, nullptr) << c.name << ": " << tessary_last_error();
        EXPECT_STREQ(got, c.text_report) << c.name;
        // After a success the error is an empty string, not null.
        EXPECT_STREQ(tessary_last_error(), "") << c.name;
    }
}

// Callers may go on using a returned report after a later call fails. Three kinds of failure are
// tried: a missing second file, a missing first file and a null path. Then a success takes over
// the storage.
TEST_F(Reports, ReturnedTextSurvivesFailedCallsAndTheNextSuccessReplacesIt) {
    const std::string a = file("a.pdf", simple_pdf({"0 0 m S"})), b = file("b.pdf", simple_pdf({"0 0 m S", "1 1 m S"}));
    const std::string missing = (dir.path() / "missing.pdf").string();
    const char* first = tessary_text(a.c_str(), b.c_str());
    ASSERT_NE(first, nullptr) << tessary_last_error();
    // A copy of the bytes, because comparing the pointer alone would not show that the text behind
    // it was overwritten.
    const std::string before = first;

    EXPECT_EQ(tessary_compare(a.c_str(), missing.c_str()), nullptr);
    EXPECT_EQ(tessary_last_error(), "cannot open file: " + missing);
    EXPECT_EQ(tessary_text(missing.c_str(), b.c_str()), nullptr);
    EXPECT_EQ(tessary_compare(nullptr, b.c_str()), nullptr);
    EXPECT_STREQ(tessary_last_error(), "NULL path");
    // This compares addresses, the next line contents: the buffer must be neither moved nor
    // rewritten.
    EXPECT_EQ(g_json_buf.data, first);
    EXPECT_EQ(before, first);

    // The paths are swapped, so page 2 is now removed instead of added and old text cannot pass
    // for the new. From here on first must no longer be read.
    const char* second = tessary_compare(b.c_str(), a.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, R"({"identical":false,"pages_compared":2,"differences":[{"page":2,"type":"page_removed"}]})");
    EXPECT_STREQ(tessary_last_error(), "");
}

TEST_F(Reports, InlinePageDictionariesNameTheFileThatHasThem) {
    const std::string plain = file("plain.pdf", simple_pdf({"0 0 m S"}));
    const std::string inl = file("inline.pdf", inline_kids_pdf());
    const std::string inl2 = file("inline2.pdf", inline_kids_pdf());
    const std::string missing = (dir.path() / "missing.pdf").string();
    auto message = [](const std::string& path) {
        return "could not enumerate the pages of '" + path +
               "' \xE2\x80\x94 the page tree uses inline page dictionaries in /Kids";
    };
    struct inline_case {
        const char* name;
        std::string a, b, error;
    };
    const std::vector<inline_case> cases = {
        {"first file", inl, plain, message(inl)},
        {"second file", plain, inl, message(inl)},
        {"both files: the first is named", inl, inl2, message(inl)},
        // A load failure comes first, even after the first file's condition.
        {"first file, second missing", inl, missing, "cannot open file: " + missing},
    };
    // The full reading notes the inline page in the document, and refuses
    // it with the same message.
    const auto compare_full = [](const char* a, const char* b) { return tessary_compare_with(a, b, "{}"); };
    const auto text_full = [](const char* a, const char* b) { return tessary_text_with(a, b, "{}"); };
    using call_fn = const char* (*)(const char*, const char*);
    for (const inline_case& c : cases) {
        for (call_fn call : {call_fn{tessary_compare}, call_fn{tessary_text}, call_fn{compare_full}, call_fn{text_full}}) {
            EXPECT_EQ(call(c.a.c_str(), c.b.c_str()), nullptr) << c.name;
            EXPECT_EQ(tessary_last_error(), c.error) << c.name;
            EXPECT_EQ(g_inline_kids, 0) << c.name;
            // The flag does not linger into the next call.
            EXPECT_NE(call(plain.c_str(), plain.c_str()), nullptr) << c.name << ": " << tessary_last_error();
        }
    }
}


// Every allocation of a whole call fails in turn, through the memory seam
// and through operator new: each call ends in a report or in null with a
// message (or, without storage for the result, null and no text), no
// exception leaves the library and the page tree flag is always cleared.
TEST_F(Reports, EveryFailedAllocationEndsInAReportOrAMessage) {
    const std::string a = file("a.pdf", simple_pdf({"BT /F1 12 Tf 72 700 Td (one two three) Tj ET"}));
    // A changed word and an extra page make the call build a diff text as well as a page record,
    // so allocations on both paths get their turn to fail.
    const std::string b = file("b.pdf", simple_pdf({"BT /F1 12 Tf 72 700 Td (one 2 three) Tj ET", "0 0 m S"}));
    // Copied before any failure is set up, since later calls reuse the library's storage.
    const std::string full = tessary_text(a.c_str(), b.c_str());
    for (const bool through_new : {false, true}) {
        bool reached_the_end = false;
        // Each round moves the failure to a later allocation. Once k exceeds what the call needs,
        // the countdown is still not negative afterwards, and that ends the loop. The upper bound
        // only stops a run that would never get there.
        for (long k = 0; k < 100000 && !reached_the_end; ++k) {
            const char* got;
            if (through_new) {
                // The guard lives just for this block. The countdown is read before it ends, and
                // the checks below, which allocate themselves, run without injected failures.
                test::new_failure fail(k);
                got = tessary_text(a.c_str(), b.c_str());
                reached_the_end = test::g_new_fail_countdown >= 0;
            } else {
                alloc_failure fail(k);
                got = tessary_text(a.c_str(), b.c_str());
                reached_the_end = g_alloc_fail_countdown >= 0;
            }
            SCOPED_TRACE(::testing::Message() << (through_new ? "operator new " : "seam ") << k);
            // A failure may cost records and so shorten the report, but it must not make it longer
            // than the full one.
            if (got) EXPECT_LE(std::strlen(got), full.size());
            else if (g_json_buf.data) EXPECT_STRNE(tessary_last_error(), "");
            EXPECT_EQ(g_inline_kids, 0);
            // The round in which nothing failed must give the full report again, which also shows
            // that the failed rounds before it left no damage behind. A null here becomes an empty
            // string and fails.
            if (reached_the_end) EXPECT_EQ(got ? std::string(got) : "", full);
        }
        // False if the loop stopped at its bound instead of outlasting the allocations.
        EXPECT_TRUE(reached_the_end);
    }
}

}  // namespace
