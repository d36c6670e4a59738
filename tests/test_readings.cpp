// The two readings behind the C interface: the options object of the
// _with functions, the basic reading kept exactly, what the full reading
// refuses, and the faults both readings mend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "interface/options.h"
#include "support.h"
#include "tessary.h"

namespace {

using tessary::reading;

// A null return, which is how the report functions signal failure, becomes the text "(null)", so
// two results can be compared and printed as strings even when one or both calls failed.
std::string str(const char* s) { return s ? s : "(null)"; }

// Every PDF the tests hold: fixtures, kept hostile inputs and examples.
std::vector<std::string> every_input() {
    std::vector<std::string> files;
    for (const char* dir : {"tests/fixtures", "tests/regressions", "examples"}) {
        const auto root = test::source_dir() / dir;
        // A directory that is absent adds nothing, where the iterator would throw; the caller's
        // check on the number of files catches a list that came out too short.
        if (!std::filesystem::exists(root)) continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_regular_file() && e.path().extension() == ".pdf") files.push_back(e.path().string());
    }
    // Directory iteration has no fixed order and the basic-reading test pairs files by index, so
    // sorting keeps the pairs the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(Options, Table) {
    // A row uses either expect or problem: the loop below compares the reading only for accepted
    // text and the message only for refused text, so the other field is just a filler.
    struct row {
        const char* text;
        bool ok;
        reading expect;           // when ok
        const char* problem;      // the message after "invalid options: ", when not
    };
    const reading all = reading::all(), basic = reading::basic();
    reading no_fonts = all;
    no_fonts.fonts = false;
    reading no_decrypt = all, only_decrypt = all;
    no_decrypt.decrypt = false;
    // Starting from all, this switches off the six parts named in the longest accepted row.
    // Decrypt stays on, because a key that is not given keeps its value from the full reading.
    only_decrypt.fonts = only_decrypt.revisions = only_decrypt.forms = only_decrypt.drawing = false;
    only_decrypt.align = only_decrypt.details = false;
    const std::vector<row> rows = {
        {nullptr, true, all, ""},
        {"{}", true, all, ""},
        {" { } ", true, all, ""},
        {"{\"basic\":true}", true, basic, ""},
        {"{\"basic\":false}", true, all, ""},
        {"{\"fonts\":false}", true, no_fonts, ""},
        {"{\"fonts\":true}", true, all, ""},
        {"{\"basic\":true,\"fonts\":false}", true, basic, ""},
        {"{\"basic\":false,\"fonts\":false}", true, no_fonts, ""},
        {"{\"\\u0066onts\":false}", true, no_fonts, ""},  // keys compared decoded
        {"{\"decrypt\":false}", true, no_decrypt, ""},
        {"{\"fonts\":false,\"revisions\":false,\"forms\":false,\"drawing\":false,\"align\":false,\"details\":false}",
         true, only_decrypt, ""},
        {"{\"basic\":true,\"decrypt\":true}", false, {}, "\"basic\":true cannot be combined with \"decrypt\":true"},
        {"", false, {}, "empty text at byte 1"},
        {"{", false, {}, "expected a string at byte 2"},
        {"{\"fonts\":false", false, {}, "expected , or } at byte 15"},
        {"{\"fonts\":false}x", false, {}, "unexpected text after the value at byte 16"},
        {"{'fonts':false}", false, {}, "expected a string at byte 2"},
        {"{\"fonts\":False}", false, {}, "expected a value at byte 10"},
        {"[]", false, {}, "expected a JSON object, not an array"},
        {"true", false, {}, "expected a JSON object, not a boolean"},
        {"\"fonts\"", false, {}, "expected a JSON object, not a string"},
        {"{\"font\":true}", false, {}, "unknown key \"font\""},
        {"{\"Fonts\":true}", false, {}, "unknown key \"Fonts\""},
        {"{\"fonts\":1}", false, {}, "\"fonts\" must be true or false, not a number"},
        {"{\"basic\":\"yes\"}", false, {}, "\"basic\" must be true or false, not a string"},
        {"{\"fonts\":null}", false, {}, "\"fonts\" must be true or false, not null"},
        {"{\"fonts\":false,\"fonts\":true}", false, {}, "repeated key \"fonts\""},
        {"{\"basic\":true,\"fonts\":true}", false, {}, "\"basic\":true cannot be combined with \"fonts\":true"},
        {"{\"fonts\":true,\"basic\":true}", false, {}, "\"basic\":true cannot be combined with \"fonts\":true"},
        {"{\"a\\u0000b\":1}", false, {}, "unknown key \"a\\x00b\""},
        {"{\"x\":\"\\ud800\"}", false, {}, "unpaired surrogate at byte 13"},
    };
    for (const row& r : rows) {
        // Fresh for each row, so a value left by an earlier row cannot make a later one pass.
        reading got;
        std::string problem;
        const bool ok = tessary::options_parse(r.text, got, problem);
        EXPECT_EQ(ok, r.ok) << str(r.text);
        if (r.ok) {
            EXPECT_TRUE(got == r.expect) << str(r.text);
        } else {
            EXPECT_EQ(problem, r.problem) << str(r.text);
        }
    }
    // Deep nesting is refused, not followed.
    std::string deep = "{\"fonts\":" + std::string(200, '[') + std::string(200, ']') + "}";
    reading got;
    std::string problem;
    // The brackets balance, so the text is refused for its depth and not for broken syntax.
    EXPECT_FALSE(tessary::options_parse(deep.c_str(), got, problem));
    // A search with rfind from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(problem.rfind("nesting too deep", 0), 0u) << problem;
}

// Refused options fail the call and touch nothing: no report text is
// replaced and no file is written.
TEST(Options, RefusedOptionsWriteNothing) {
    const std::string a = test::fixture("real/pair-base.pdf").string(), b = test::fixture("real/pair-changed-word.pdf").string();
    const std::string before = str(tessary_compare_with(a.c_str(), a.c_str(), nullptr));
    ASSERT_EQ(before, "{\"identical\":true,\"pages_compared\":3,\"revisions\":[1,1],\"changes\":0,\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[]}");
    const char* kept = tessary_compare_with(a.c_str(), a.c_str(), nullptr);

    EXPECT_EQ(tessary_compare_with(a.c_str(), b.c_str(), "{\"nope\":true}"), nullptr);
    EXPECT_STREQ(tessary_last_error(), "invalid options: unknown key \"nope\"");
    EXPECT_EQ(tessary_text_with(a.c_str(), b.c_str(), "{\"fonts\":0}"), nullptr);
    EXPECT_STREQ(tessary_last_error(), "invalid options: \"fonts\" must be true or false, not a number");
    EXPECT_EQ(str(kept), before);

    test::temp_dir dir;
    const std::string out = (dir.path() / "out.pdf").string();
    EXPECT_EQ(tessary_visual_with(a.c_str(), b.c_str(), out.c_str(), "{\"basic\":true,\"fonts\":true}"), 0);
    EXPECT_STREQ(tessary_last_error(), "invalid options: \"basic\":true cannot be combined with \"fonts\":true");
    EXPECT_FALSE(std::filesystem::exists(out));
    // Options are read before the files: a missing file is not reached.
    EXPECT_EQ(tessary_compare_with("/nonexistent.pdf", a.c_str(), "{]"), nullptr);
    EXPECT_EQ(std::string(tessary_last_error()).rfind("invalid options: ", 0), 0u);
}

// The specified functions are the _with functions with {"basic":true}:
// every input against itself and against its neighbours, reports, text
// reports, visual files and messages byte for byte.
TEST(BasicReading, SameAsWithBasicOptions) {
    const std::vector<std::string> files = every_input();
    // Without this floor, a wrong source directory would leave the loop with nothing to do and the
    // test would pass.
    ASSERT_GT(files.size(), 20u);
    test::temp_dir dir;
    // Two paths, so that both reports of a pair exist at the same time and can be compared.
    const std::string out1 = (dir.path() / "plain.pdf").string(), out2 = (dir.path() / "with.pdf").string();
    const char* basic = "{\"basic\":true}";
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Each file meets itself, the next one and the seventh after it, wrapping at the end: with
        // 25 files, index 20 is paired with 20, 21 and 2. More than 20 files keep the three
        // partners distinct.
        for (std::size_t j : {i, (i + 1) % files.size(), (i + 7) % files.size()}) {
            const char *a = files[i].c_str(), *b = files[j].c_str();
            const std::string what = files[i] + " / " + files[j];
            // Both texts are copied before the second call, which may replace the report and the
            // message. The declaration runs left to right, so err holds the message as
            // tessary_compare left it.
            std::string plain = str(tessary_compare(a, b)), err = tessary_last_error();
            EXPECT_EQ(plain, str(tessary_compare_with(a, b, basic))) << what;
            EXPECT_EQ(err, tessary_last_error()) << what;
            plain = str(tessary_text(a, b));
            EXPECT_EQ(plain, str(tessary_text_with(a, b, basic))) << what;
            // A report left by the previous pair must not stand in for one that this pair failed
            // to write.
            std::filesystem::remove(out1);
            std::filesystem::remove(out2);
            const int v1 = tessary_visual(a, b, out1.c_str());
            err = tessary_last_error();
            EXPECT_EQ(v1, tessary_visual_with(a, b, out2.c_str(), basic)) << what;
            EXPECT_EQ(err, tessary_last_error()) << what;
            // The return values were compared above, so v1 alone decides whether there are files
            // to read. Comparing inside EXPECT_TRUE keeps PDF bytes out of the failure output.
            if (v1) EXPECT_TRUE(test::read_file(out1) == test::read_file(out2)) << what;
        }
    }
}

// What is no PDF, and a PDF whose page tree cannot be reached, is refused
// in the full reading; the basic reading compares them as documents of no
// pages.  A tree that is reached and empty is a document of no pages in
// both.
TEST(FullReading, RefusesWhatIsNoDocument) {
    test::temp_dir dir;
    auto pdf_with_catalog = [](const std::string& catalog, const std::string& more) {
        test::pdf_builder b;
        b.add(catalog);
        if (!more.empty()) b.add(more);
        return b.bytes();
    };
    const std::string notes = dir.write("notes.txt", "shopping list\neggs\n").string();
    const std::string other = dir.write("other.txt", "a different text\n").string();
    const std::string late = dir.write("late.pdf", std::string(1024, ' ') + test::simple_pdf({"BT ET"})).string();
    const std::string in_time = dir.write("in-time.pdf", std::string(1023, ' ') + test::simple_pdf({"BT ET"})).string();
    const std::string no_catalog = dir.write("no-catalog.pdf", pdf_with_catalog("<< /Type /Font >>", "")).string();
    const std::string no_pages = dir.write("no-pages.pdf", pdf_with_catalog("<< /Type /Catalog >>", "")).string();
    const std::string missing_tree = dir.write("missing.pdf", pdf_with_catalog("<< /Type /Catalog /Pages 9 0 R >>", "")).string();
    const std::string empty_tree =
        dir.write("empty.pdf", pdf_with_catalog("<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 0 /Kids [] >>")).string();
    struct row {
        std::string a, b;
        std::string full;   // report, or "error: " + message
        std::string basic;
    };
    const std::string none = "{\"identical\":true,\"pages_compared\":0,\"differences\":[]}";
    const std::vector<row> rows = {
        {notes, other, "error: not a PDF file: " + notes, none},
        {empty_tree, notes, "error: not a PDF file: " + notes, none},
        {late, late, "error: not a PDF file: " + late, "{\"identical\":true,\"pages_compared\":1,\"differences\":[]}"},
        {in_time, in_time, "{\"identical\":true,\"pages_compared\":1,\"revisions\":[1,1],\"changes\":0,\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[]}",
         "{\"identical\":true,\"pages_compared\":1,\"differences\":[]}"},
        {no_catalog, empty_tree, "error: no pages found in " + no_catalog, none},
        {empty_tree, no_pages, "error: no pages found in " + no_pages, none},
        {missing_tree, empty_tree, "error: no pages found in " + missing_tree, none},
        {empty_tree, empty_tree, "{\"identical\":true,\"pages_compared\":0,\"revisions\":[1,1],\"changes\":0,\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":[]}", none},
    };
    for (const row& r : rows) {
        const char* full = tessary_compare_with(r.a.c_str(), r.b.c_str(), nullptr);
        EXPECT_EQ(full ? std::string(full) : "error: " + std::string(tessary_last_error()), r.full) << r.a << " " << r.b;
        const char* basic = tessary_compare(r.a.c_str(), r.b.c_str());
        EXPECT_EQ(str(basic), r.basic) << r.a << " " << r.b;
    }
}

// The report never replaces an input, whichever reading, whichever name
// the output is given.
TEST(BothReadings, TheOutputIsNeverAnInput) {
    test::temp_dir dir;
    // The test works on copies, so a failed refusal would overwrite files in the temporary
    // directory and not the shared fixtures.
    const std::string a = dir.write("a.pdf", test::read_file(test::fixture("real/pair-base.pdf"))).string();
    const std::string b = dir.write("b.pdf", test::read_file(test::fixture("real/pair-changed-word.pdf"))).string();
    const std::string link = (dir.path() / "link.pdf").string(), hard = (dir.path() / "hard.pdf").string();
    // Comparing path strings would catch only a and b themselves. The symbolic link and the dotted
    // path lead to b, and the hard link is a second name for a, so these need a comparison of the
    // files behind the names.
    std::filesystem::create_symlink(b, link);
    std::filesystem::create_hard_link(a, hard);
    const std::string dotted = (dir.path() / "." / "b.pdf").string();
    const std::string original_a = test::read_file(a), original_b = test::read_file(b);
    for (const std::string& out : {a, b, link, hard, dotted}) {
        EXPECT_EQ(tessary_visual(a.c_str(), b.c_str(), out.c_str()), 0) << out;
        // The message gives the output path as the caller wrote it, not the input it resolves to.
        EXPECT_EQ(std::string(tessary_last_error()), "the output file is one of the inputs: " + out);
        EXPECT_EQ(tessary_visual_with(a.c_str(), b.c_str(), out.c_str(), nullptr), 0) << out;
        EXPECT_EQ(std::string(tessary_last_error()), "the output file is one of the inputs: " + out);
    }
    EXPECT_TRUE(test::read_file(a) == original_a);
    EXPECT_TRUE(test::read_file(b) == original_b);
    // The same inputs with an unused name succeed, which shows that the refusals above came from
    // the output path alone.
    const std::string fresh = (dir.path() / "report.pdf").string();
    EXPECT_EQ(tessary_visual_with(a.c_str(), b.c_str(), fresh.c_str(), nullptr), 1) << tessary_last_error();
}
