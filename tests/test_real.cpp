// Files made by real producers (tests/fixtures/real, see make_fixtures.py):
// what `tessary inspect` reads in them against what qpdf and the producer
// say, and the reports on the comparison pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "cli_run.h"
#include "support.h"

namespace json = tessary::json;

namespace {

using json::value;
using kind = json::value::kind;

test::fs::path real(const std::string& name) { return test::fixture("real/" + name); }

// Parsed once, on first use, and kept until the program ends, so pointers into it stay valid
// across helpers and tests. A file that does not parse gives a default value, which
// ManifestIsThere reports.
const value& manifest() {
    static const value m = [] {
        auto v = json::parse(test::read_file(real("manifest.json")));
        return v ? *v : value{};
    }();
    return m;
}

// A member of a file's entry, or of its source file's entry (files derived
// from another by a structural rewrite share its pages and words).
const value* entry_member(const std::string& name, std::string_view key) {
    const value* e = manifest().get(name);
    if (!e) return nullptr;
    // The file's own entry comes first, so a derived file can override a member and inherit the
    // rest.
    if (const value* v = e->get(key)) return v;
    // The source may itself be derived, so the search goes on from entry to entry until the key is
    // found or an entry has no source. The chain must therefore end.
    if (const value* src = e->get("source")) return entry_member(src->s, key);
    return nullptr;
}

// Unlike entry_member, this does not look in the source's entry: a flag describes the one file. A
// missing entry, a missing key or a value that is not a boolean counts as false.
bool flag(const std::string& name, std::string_view key) {
    const value* e = manifest().get(name);
    const value* v = e ? e->get(key) : nullptr;
    return v && v->is(kind::boolean) && v->b;
}

std::vector<std::string> fixture_names() {
    std::vector<std::string> names;
    for (const auto& m : manifest().members) names.push_back(m.name);
    return names;
}

// The checks are non-fatal because the function has to return a value. When the output does not
// parse, callers get a default value and stop at their own check that "pages" is there.
value inspect(const std::string& name, bool basic = false) {
    auto r = basic ? test::run_cli({"inspect", "--basic", real(name).string()}) : test::run_cli({"inspect", real(name).string()});
    EXPECT_EQ(r.status, 0) << name << ": " << r.out << r.err;
    auto v = json::parse(r.out);
    EXPECT_TRUE(v.has_value()) << name;
    return v ? *v : value{};
}

TEST(RealFixtures, ManifestIsThere) {
    ASSERT_TRUE(manifest().is(kind::object));
    // Most tests here loop over the manifest and would pass on an empty one, so a minimum size is
    // required.
    EXPECT_GE(manifest().members.size(), 10u);
}

TEST(RealFixtures, PageCountsAndBoxesAreTheProducers) {
    const bool qpdf = test::have_tool("qpdf");
    for (const auto& name : fixture_names()) {
        const std::string path = real(name).string();
        // The member holds the message text that comes before the path. Such a file must fail in
        // the basic reading with status 2 and no output, and is still read in full below.
        if (const value* refused = manifest().get(name)->get("basic_refused")) {
            auto r = test::run_cli({"inspect", "--basic", path});
            EXPECT_EQ(r.status, 2) << name;
            EXPECT_EQ(r.out, "") << name;
            EXPECT_EQ(r.err, "tessary: " + refused->s + path + "\n") << name;
        }
        const value doc = inspect(name);
        const value* pages = doc.get("pages");
        const value* want = entry_member(name, "pages");
        ASSERT_TRUE(pages && want) << name;
        ASSERT_EQ(pages->items.size(), want->items.size()) << name;
        if (qpdf) {
            // The newline is added to our count because qpdf ends its number with one.
            auto n = test::run("qpdf --show-npages " + test::shell_quote(path));
            EXPECT_EQ(std::to_string(pages->items.size()) + "\n", n.out) << name;
        }
        // The sizes were asserted equal above, so one index serves both lists.
        for (std::size_t i = 0; i < want->items.size(); ++i) {
            const value& got = pages->items[i];
            const value& exp = want->items[i];
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_NEAR(got.get("box")->items[k].n, exp.get("box")->items[k].n, 1e-3)
                    << name << " page " << i + 1 << " box value " << k;
            EXPECT_EQ(got.get("rotation")->integer(), exp.get("rotation")->integer()) << name << " page " << i + 1;
        }
    }
    // Only the page count needs qpdf, so the skip comes last: the boxes and rotations have been
    // checked by then, and the missing tool still shows in the result.
    if (!qpdf) GTEST_SKIP() << "skipped: qpdf not installed";
}

// qpdf --show-pages: "page 1: 3 0 R", "  content:", "    4 0 R", ...
std::vector<std::vector<long>> qpdf_content_objects(const std::string& path) {
    auto r = test::run("qpdf --show-pages " + test::shell_quote(path));
    std::vector<std::vector<long>> pages;
    std::istringstream in(r.out);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        // A page line opens a new list, and each line of exactly four spaces and a reference adds
        // its object number to the newest one. The three lines in the example above give {{4}}:
        // the page's own number 3 is not kept, and "content:" matches neither pattern.
        if (std::regex_match(line, std::regex(R"(page \d+: \d+ \d+ R)")))
            pages.emplace_back();
        else if (!pages.empty() && std::regex_match(line, m, std::regex(R"(\s{4}(\d+) \d+ R)")))
            pages.back().push_back(std::stol(m[1]));
    }
    return pages;
}

// Each page's decoded content as qpdf reads it, with the basic reading's
// own rules where they differ from qpdf's.
TEST(RealFixtures, ContentIsWhatQpdfDecodes) {
    // Every check in this test compares against qpdf, so nothing is left to run without it.
    if (!test::have_tool("qpdf")) GTEST_SKIP() << "skipped: qpdf not installed";
    for (const auto& name : fixture_names())
    for (const bool basic : {false, true}) {
        if (basic && manifest().get(name)->get("basic_refused")) continue;
        const std::string path = real(name).string();
        // The full reading reads the newest revision, as qpdf does.  The
        // basic reading reads the first of two objects with the same
        // number: in a file with an incremental update that is the
        // original version, which the source file holds alone.
        std::string qpdf_path = path;
        // Only the file given to qpdf changes; tessary still reads the updated file itself. A
        // flagged entry must name its source.
        if (basic && flag(name, "first_object_wins")) qpdf_path = real(manifest().get(name)->get("source")->s).string();
        const auto objects = qpdf_content_objects(qpdf_path);
        const value doc = inspect(name, basic);
        const value* pages = doc.get("pages");
        ASSERT_TRUE(pages) << name;
        ASSERT_EQ(objects.size(), pages->items.size()) << name;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            std::vector<long> refs;
            for (const value& r : pages->items[i].get("content_refs")->items) refs.push_back(static_cast<long>(r.integer()));
            // The lists are compared in order, since the order of a page's content streams is part
            // of its meaning.
            EXPECT_EQ(refs, objects[i]) << name << " page " << i + 1;
            std::string expected;
            for (std::size_t k = 0; k < objects[i].size(); ++k) {
                auto piece = test::run("qpdf --show-object=" + std::to_string(objects[i][k]) +
                                       " --filtered-stream-data " + test::shell_quote(qpdf_path));
                ASSERT_EQ(piece.status, 0) << name;
                // Streams of one page are joined with a single space, so the last token of one
                // cannot run into the first of the next: "q" and "Q" become "q Q".
                if (k) expected += ' ';
                expected += piece.out;
            }
            // Pages are numbered from 1 on the command line, while i counts from 0.
            auto got = basic ? test::run_cli({"inspect", "--basic", path, "--content", std::to_string(i + 1)})
                             : test::run_cli({"inspect", path, "--content", std::to_string(i + 1)});
            EXPECT_EQ(got.status, 0) << name << got.err;
            EXPECT_EQ(got.out, expected) << name << " page " << i + 1;
        }
    }
}

// The words the producer drew, as the basic reading places them (the
// manifest lists the words of the source of an update, which the basic
// reading reads).
TEST(RealFixtures, WordsAreWhereTheProducerDrewThem) {
    // Counts the files that list words, so the test cannot pass by skipping them all.
    int files = 0;
    for (const auto& name : fixture_names()) {
        const value* words = entry_member(name, "words");
        if (!words || !words->is(kind::array)) continue;
        ++files;
        // Groups the words by page number while keeping their order in the manifest. The pointers
        // stay valid because the manifest is never changed or freed during the run.
        std::map<long, std::vector<const value*>> drawn;
        for (const value& w : words->items) drawn[static_cast<long>(w.get("page")->integer())].push_back(&w);
        // Flagged files are read in the basic reading, because their listed words belong to the
        // source; the others are read in full.
        const value doc = inspect(name, flag(name, "first_object_wins"));
        const value* pages = doc.get("pages");
        ASSERT_TRUE(pages) << name;
        for (std::size_t i = 0; i < pages->items.size(); ++i) {
            // For a page without listed words, the lookup creates an empty list, so the page is
            // expected to yield no words.
            const auto& want = drawn[static_cast<long>(i + 1)];
            const value* analysis = pages->items[i].get("analysis");
            const value* got = analysis ? analysis->get("words") : nullptr;
            ASSERT_TRUE(got) << name;
            ASSERT_EQ(got->items.size(), want.size()) << name << " page " << i + 1;
            // Words are matched by position, so their order is tested along with their text and
            // place. For a word of size 10 with its baseline at 700, the expected y is 698.
            for (std::size_t k = 0; k < want.size(); ++k) {
                const value& g = got->items[k];
                const value& w = *want[k];
                const double size = w.get("size")->n;
                EXPECT_EQ(g.get("text")->s, w.get("text")->s) << name << " page " << i + 1;
                EXPECT_NEAR(g.get("x")->n, w.get("x")->n, 1.0) << name << " " << w.get("text")->s;
                // The box's bottom is the baseline minus a fifth of the size.
                EXPECT_NEAR(g.get("y")->n, w.get("y")->n - 0.2 * size, 0.01) << name << " " << w.get("text")->s;
                EXPECT_DOUBLE_EQ(g.get("font_size")->n, size) << name << " " << w.get("text")->s;
            }
        }
    }
    EXPECT_GE(files, 10);
}

// The words of one page of a fixture as the page text: each word and a space.
std::string page_text(const std::string& name, long page) {
    // The space also follows the last word, so "one" and "two" give "one two ". The entry or its
    // source must list words, because the result of the lookup is used unchecked.
    std::string text;
    for (const value& w : entry_member(name, "words")->items)
        if (w.get("page")->integer() == page) text += w.get("text")->s + " ";
    return text;
}

TEST(RealPairs, ReportsOnTheBaseDocument) {
    const std::string base = real("pair-base.pdf").string();
    int pairs = 0;
    for (const auto& name : fixture_names()) {
        const value* expected = manifest().get(name)->get("compare_with_base");
        if (!expected) continue;
        ++pairs;
        const std::string other = real(name).string();
        std::string want_all = "[", want_text = "[";
        for (const value& rec : expected->items) {
            const long page = static_cast<long>(rec.items[0].integer());
            const std::string& type = rec.items[1].s;
            const std::string one = "{\"page\":" + std::to_string(page) + ",\"type\":\"" + type + "\"";
            want_all += (want_all.size() > 1 ? "," : "") + one + "}";
            if (type.rfind("text_", 0) == 0 || type == "page_added" || type == "page_removed") {
                std::string diff;
                if (type == "text_changed")
                    diff = ",\"diff\":\"- " + page_text("pair-base.pdf", page) + "\\n+ " + page_text(name, page) + "\"";
                want_text += (want_text.size() > 1 ? "," : "") + one + diff + "}";
            }
        }
        want_all += "]";
        want_text += "]";
        const std::string pages = std::to_string(entry_member(name, "pages")->items.size());
        for (bool text : {false, true}) {
            const std::string& list = text ? want_text : want_all;
            const bool same = list == "[]";
            // The records' types and pages; the details are tested on their own.
            auto r = test::run_cli({text ? "text" : "compare", "--json", "--options", R"({"details":false})", base, other});
            EXPECT_EQ(r.status, same ? 0 : 1) << name << r.err;
            EXPECT_EQ(r.out, "{\"identical\":" + std::string(same ? "true" : "false") + ",\"pages_compared\":" + pages +
                                 ",\"revisions\":[1,1],\"reflowed\":{\"a\":[],\"b\":[]},\"differences\":" + list + "}\n")
                << name << (text ? " text" : " compare");
        }
    }
    EXPECT_GE(pairs, 7);
}

TEST(RealPairs, VisualReportOfAChangedWordIsAValidPdf) {
    test::temp_dir t;
    const std::string out = (t.path() / "diff.pdf").string();
    auto r = test::run_cli({"visual", real("pair-base.pdf").string(), real("pair-changed-word.pdf").string(), "-o", out});
    // Status 1 means that differences were found, not that the command failed.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "wrote " + out + " (1 difference on 1 page)\n");
    // The command's own results are checked before this point, so they count even where qpdf is
    // missing.
    if (!test::have_tool("qpdf")) GTEST_SKIP() << "skipped: qpdf not installed";
    auto check = test::run("qpdf --check " + test::shell_quote(out) + " >/dev/null 2>&1");
    EXPECT_EQ(check.status, 0);
    auto n = test::run("qpdf --show-npages " + test::shell_quote(out));
    // The report has three pages although only one of them differs, so unchanged pages are carried
    // over too.
    EXPECT_EQ(n.out, "3\n");
}

}  // namespace
