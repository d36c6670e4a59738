// tessary batch, run as a user runs it: the pairs of two folders or of a
// list, one line per pair in their order whatever the number of threads,
// the exit statuses, the visual reports, the progress line on a terminal
// only, and whole lines left behind by a run that is killed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/json.h"
#include "cli_run.h"
#include "support.h"
#include "tessary.h"

namespace json = tessary::json;

namespace {

namespace fs = std::filesystem;
using test::run_cli;

// These four files give the tests their two differing pairs, before with after and base with
// changed_word. Tests mostly copy them under new names, so it is the content chosen for each side,
// not the name, that decides the status a pair must get.
const std::string before = (test::source_dir() / "examples/before.pdf").string();
const std::string after = (test::source_dir() / "examples/after.pdf").string();
const std::string base = test::fixture("real/pair-base.pdf").string();
const std::string changed_word = test::fixture("real/pair-changed-word.pdf").string();

// Bytes that are no PDF: the full reading refuses them.
const std::string damaged = "%PDX-1.4\nthis is not a document\n";

// Copies src to dir/rel, making the folders on the way.
std::string place(const fs::path& dir, const std::string& rel, const std::string& src) {
    // The string returned is exactly dir / rel, and the expected lines paste it in as it is. It
    // therefore has to match the path the program builds from the same folder and relative path.
    const fs::path p = dir / rel;
    fs::create_directories(p.parent_path());
    fs::copy_file(src, p, fs::copy_options::overwrite_existing);
    return p.string();
}

std::string place_bytes(const fs::path& dir, const std::string& rel, const std::string& bytes) {
    const fs::path p = dir / rel;
    fs::create_directories(p.parent_path());
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before the path is handed to a caller that may run the program on it.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

// The library's report of a pair, read in full (or as options say).
std::string library_report(const std::string& a, const std::string& b, const char* options = nullptr) {
    // The result is copied into a string before tessary_cleanup is called, and the pointer is not
    // used afterwards. A null result is recorded as a failure but does not stop the test; the
    // caller then gets an empty string.
    const char* r = tessary_compare_with(a.c_str(), b.c_str(), options);
    EXPECT_NE(r, nullptr) << tessary_last_error();
    std::string s = r ? r : "";
    tessary_cleanup();
    return s;
}

// The lines the program prints, one per kind of line.
std::string compared_line(const std::string& a, const std::string& b, const std::string& report) {
    // The search from position 0 tests only whether the report starts with this text, so the
    // member has to come first in the object. Anything else, an empty report included, counts as
    // different.
    const bool same = report.rfind("{\"identical\":true", 0) == 0;
    // The report goes in without quotes, as a nested object, while the paths get quotes but no
    // escaping. Paths used with these helpers must hold no quote, backslash or control character.
    return "{\"a\":\"" + a + "\",\"b\":\"" + b + "\",\"status\":\"" + (same ? "identical" : "different") +
           "\",\"report\":" + report + "}";
}
std::string error_line(const std::string& a, const std::string& b, const std::string& message) {
    return "{\"a\":\"" + a + "\",\"b\":\"" + b + "\",\"status\":\"error\",\"error\":\"" + message + "\"}";
}
std::string only_a_line(const std::string& a) { return "{\"a\":\"" + a + "\",\"b\":null,\"status\":\"only_a\"}"; }
std::string only_b_line(const std::string& b) { return "{\"a\":null,\"b\":\"" + b + "\",\"status\":\"only_b\"}"; }
// The counts are taken as given and not checked against each other. Each pair falls under exactly
// one of the last five, so a caller passes a first number equal to their sum.
std::string summary_line(int pairs, int identical, int different, int only_a, int only_b, int errors) {
    return "{\"summary\":{\"pairs\":" + std::to_string(pairs) + ",\"identical\":" + std::to_string(identical) +
           ",\"different\":" + std::to_string(different) + ",\"only_a\":" + std::to_string(only_a) +
           ",\"only_b\":" + std::to_string(only_b) + ",\"errors\":" + std::to_string(errors) + "}}";
}

std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each round takes the text up to the next line feed and moves start just past it. An empty
    // line is kept as an empty string, and empty output gives no lines at all.
    for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(out.substr(start, nl - start));
    // What follows the last line feed is a cut line. The mark added to it makes it differ from any
    // expected line, so "a\nb" gives "a" and "b<no line feed>" and the comparison fails.
    if (start < out.size()) lines.push_back(out.substr(start) + "<no line feed>");
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + '\n';
    return s;
}

// Two folders of every kind of pair, nested, and what batch must print.
struct folders {
    // Declared before a and b because their initialisers read its path, and members are
    // initialised in order of declaration.
    test::temp_dir t;
    fs::path a = t.path() / "A", b = t.path() / "B";
    // Filled by the constructor in the order batch must print. Tests also index it, entry 2 being
    // b-changed.pdf, so a new pair has to go in at its sorted place and may shift those indexes.
    std::vector<std::string> expected;  // every line, summary included

    folders() {
        // In the order of the relative paths, byte by byte: capitals first.
        const std::string upper_a = place(a, "Upper.PDF", base), upper_b = place(b, "Upper.PDF", changed_word);
        expected.push_back(compared_line(upper_a, upper_b, library_report(upper_a, upper_b)));
        const std::string same_a = place(a, "a-same.pdf", before), same_b = place(b, "a-same.pdf", before);
        expected.push_back(compared_line(same_a, same_b, library_report(same_a, same_b)));
        const std::string ch_a = place(a, "b-changed.pdf", before), ch_b = place(b, "b-changed.pdf", after);
        expected.push_back(compared_line(ch_a, ch_b, library_report(ch_a, ch_b)));
        // Only the A side is damaged, so the message has to name that path and not the good file
        // in B.
        const std::string dm_a = place_bytes(a, "c-damaged.pdf", damaged), dm_b = place(b, "c-damaged.pdf", before);
        expected.push_back(error_line(dm_a, dm_b, "not a PDF file: " + dm_a));
        expected.push_back(only_a_line(place(a, "d-only-a.pdf", before)));
        expected.push_back(only_b_line(place(b, "e-only-b.pdf", before)));
        // A folder where the other side has a file is compared, and refused.
        const std::string dir_a = place(a, "f-folder.pdf", before);
        // The folder has the same relative path as a file in A, so the two form one pair that ends
        // as an error, not a file found only in A.
        fs::create_directories(b / "f-folder.pdf");
        expected.push_back(error_line(dir_a, (b / "f-folder.pdf").string(), "is a directory: " + (b / "f-folder.pdf").string()));
        // The deeper folder comes before sub/same.pdf because the whole relative paths are
        // compared and 'd' sorts before 's'.
        const std::string deep_a = place(a, "sub/deeper/nested.pdf", base);
        const std::string deep_b = place(b, "sub/deeper/nested.pdf", changed_word);
        expected.push_back(compared_line(deep_a, deep_b, library_report(deep_a, deep_b)));
        const std::string sub_a = place(a, "sub/same.pdf", base), sub_b = place(b, "sub/same.pdf", base);
        expected.push_back(compared_line(sub_a, sub_b, library_report(sub_a, sub_b)));
        // What is no PDF by its name is not looked at.
        place_bytes(a, "notes.txt", "not a pair");
        place_bytes(b, "sub/readme", "not a pair either");
        // Identical are a-same and sub/same; different are Upper, b-changed and nested; one file
        // is only in A and one only in B; the errors are c-damaged and f-folder. That is 2 + 3 + 1
        // + 1 + 2 = 9 pairs.
        expected.push_back(summary_line(9, 2, 3, 1, 1, 2));
    }
};

TEST(BatchFolders, OneLinePerPairInTheOrderOfTheirPaths) {
    folders f;
    // Both thread counts are held to the same expected list, so a line printed as soon as its
    // thread finishes, out of turn, would fail with eight threads.
    for (const char* jobs : {"1", "8"}) {
        auto r = run_cli({"batch", "-j", jobs, f.a.string(), f.b.string()});
        EXPECT_EQ(r.status, 2) << jobs;
        EXPECT_EQ(r.err, "") << jobs;
        EXPECT_EQ(lines_of(r.out), f.expected) << jobs;
        // Every line is JSON on its own, the report an object, not a string.
        for (const std::string& line : lines_of(r.out)) {
            auto doc = json::parse(line);
            ASSERT_TRUE(doc.has_value()) << line;
            // Error, one-sided and summary lines have no report member, so get returns null for
            // them and the check applies to compared pairs only.
            if (const json::value* rep = doc->get("report")) EXPECT_TRUE(rep->is(json::value::kind::object)) << line;
        }
    }
}

TEST(BatchFolders, ExitStatusSaysTheWorstPair) {
    struct status_case {
        const char* name;
        // An empty source on the A side stands for the damaged bytes. The B side has no such case
        // and needs a real file.
        std::vector<std::pair<std::string, std::string>> a, b;  // relative path, source file
        int status;
    };
    // The expected status is 0 when all pairs are identical, 1 when a pair differs or has one side
    // only, and 2 as soon as there is an error, even beside a difference.
    const std::vector<status_case> cases = {
        {"all identical", {{"x.pdf", before}, {"s/y.pdf", base}}, {{"x.pdf", before}, {"s/y.pdf", base}}, 0},
        {"one different", {{"x.pdf", before}, {"y.pdf", base}}, {{"x.pdf", before}, {"y.pdf", changed_word}}, 1},
        {"only in A", {{"x.pdf", before}, {"y.pdf", base}}, {{"x.pdf", before}}, 1},
        {"only in B", {{"x.pdf", before}}, {{"x.pdf", before}, {"y.pdf", base}}, 1},
        {"a difference and an error", {{"x.pdf", before}, {"y.pdf", ""}}, {{"x.pdf", after}, {"y.pdf", base}}, 2},
        {"empty folders", {}, {}, 0},
    };
    for (const auto& c : cases) {
        test::temp_dir t;
        // Both folders are made up front because a case may place no file in them, and batch
        // refuses a path that is not a directory.
        fs::create_directories(t.path() / "A");
        fs::create_directories(t.path() / "B");
        for (const auto& [rel, src] : c.a)
            src.empty() ? place_bytes(t.path() / "A", rel, damaged) : place(t.path() / "A", rel, src);
        for (const auto& [rel, src] : c.b) place(t.path() / "B", rel, src);
        auto r = run_cli({"batch", (t.path() / "A").string(), (t.path() / "B").string()});
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_FALSE(lines.empty()) << c.name;
        // The larger side gives the number of pairs only because its names include all those of
        // the smaller side: two files against one gives 2 pairs and the summary, 3 lines. A case
        // with x.pdf only in A and y.pdf only in B would print one line more than this expects.
        EXPECT_EQ(lines.size(), std::max(c.a.size(), c.b.size()) + 1) << c.name;
        EXPECT_EQ(lines.back().rfind("{\"summary\":{\"pairs\":", 0), 0u) << c.name;
    }
}

TEST(BatchPairs, ListedPairsInTheOrderOfTheFile) {
    test::temp_dir t;
    const std::string missing = (t.path() / "missing.pdf").string();
    const std::string broken = t.write("broken.pdf", damaged).string();
    // Out of any sorted order, a carriage return, an empty line, no final
    // line feed, and a path with a space.
    const std::string spaced = place(t.path(), "with space.pdf", after);
    // The six lines of the list are a differing pair, an identical one, an empty line, a missing
    // file, a damaged file and an identical pair. The empty line yields no output, so five pairs
    // are expected.
    const std::string list = before + "\t" + spaced + "\r\n" + base + "\t" + base + "\n\n" + missing + "\t" + base +
                             "\n" + base + "\t" + broken + "\n" + before + "\t" + before;
    const std::string file = t.write("pairs.txt", list).string();
    const fs::path vis = t.path() / "vis";
    auto r = run_cli({"batch", "--pairs", file, "--visual", vis.string(), "-j", "3"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "");
    std::string first = compared_line(before, spaced, library_report(before, spaced));
    // Inserting at size() - 1 puts the new member just before the closing brace, after the report,
    // where the program prints it.
    first.insert(first.size() - 1, ",\"visual\":\"" + (vis / "1.pdf").string() + "\"");
    EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{
                                   first,
                                   compared_line(base, base, library_report(base, base)),
                                   error_line(missing, base, "cannot open file: " + missing),
                                   error_line(base, broken, "not a PDF file: " + broken),
                                   compared_line(before, before, library_report(before, before)),
                                   summary_line(5, 2, 1, 0, 0, 2),
                               }));
    // Named after its line: identical pairs and errors get no report.
    EXPECT_TRUE(fs::exists(vis / "1.pdf"));
    // Exactly one entry means the four other pairs left neither a file nor a folder behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(vis), fs::directory_iterator()), 1);

    // Standard input serves as the list, and the reading is passed on.
    auto basic = test::run_words({"sh", "-c", std::string(TESSARY_CLI) + " batch --basic --pairs - < " + test::shell_quote(file)});
    // The exit status of this run is not checked. No visual folder is given, so its first line is
    // expected without the visual member.
    const std::vector<std::string> got = lines_of(basic.out);
    // Five pairs and the summary. The assertion stops the test here if lines are missing, before
    // got[0] and got[3] are read.
    ASSERT_EQ(got.size(), 6u) << basic.out;
    EXPECT_EQ(got[0], compared_line(before, spaced, library_report(before, spaced, "{\"basic\":true}")));
    // The basic reading does not refuse what is no PDF.
    EXPECT_EQ(got[3], compared_line(base, broken, library_report(base, broken, "{\"basic\":true}")));
}

TEST(BatchPairs, ProblemsBeforeAnyPairAreUsageErrors) {
    test::temp_dir t;
    // Expected after problems with the arguments themselves. The last six cases, where the
    // arguments are well formed but a file or folder is not usable, expect the message alone.
    const std::string usage = "usage: tessary batch [-j N] [--visual DIR] DIR_A DIR_B | --pairs FILE\n";
    // The first line is a good pair and the second has a space for its tab. Since nothing may be
    // printed on standard output, the whole list has to be checked before the first pair is
    // compared.
    const std::string no_tab = t.write("no-tab.txt", base + "\t" + base + "\n" + base + " " + base + "\n").string();
    const std::string half = t.write("half.txt", "\n\n" + base + "\t\n").string();
    const std::string dir = t.path().string();
    const std::string file = t.write("plain.txt", "x").string();
    struct problem_case {
        std::vector<std::string> args;
        std::string err;
    };
    // The third case gives a malformed list together with a folder and expects the complaint about
    // the folder, so the arguments are judged before the list is read.
    const std::vector<problem_case> cases = {
        {{"batch"}, "tessary: two folders or --pairs FILE are needed\n" + usage},
        {{"batch", dir}, "tessary: two folders or --pairs FILE are needed\n" + usage},
        {{"batch", "--pairs", no_tab, dir}, "tessary: --pairs takes no folders\n" + usage},
        {{"batch", "-j", "0", dir, dir}, "tessary: -j needs a number of threads, at least 1\n" + usage},
        {{"batch", "-jx", dir, dir}, "tessary: -j needs a number of threads, at least 1\n" + usage},
        {{"batch", "--jobs=-2", dir, dir}, "tessary: -j needs a number of threads, at least 1\n" + usage},
        {{"batch", "-j"}, "tessary: option -j needs a value\n" + usage},
        {{"batch", "--frobnicate", dir, dir}, "tessary: unknown option --frobnicate\n" + usage},
        {{"batch", "--json", dir, dir}, "tessary: unknown option --json\n" + usage},
        {{"batch", "--options", "{\"x\":1}", dir, dir}, "tessary: invalid options: unknown key \"x\"\n" + usage},
        {{"batch", "--pairs", no_tab}, "tessary: " + no_tab + ":2: expected A<TAB>B\n"},
        {{"batch", "--pairs", half}, "tessary: " + half + ":3: expected A<TAB>B\n"},
        {{"batch", "--pairs", dir + "/none.txt"}, "tessary: cannot open file: " + dir + "/none.txt\n"},
        {{"batch", "--pairs", dir}, "tessary: is a directory: " + dir + "\n"},
        {{"batch", file, dir}, "tessary: " + file + ": not a directory\n"},
        {{"batch", dir, dir + "/none"}, "tessary: " + dir + "/none: not a directory\n"},
    };
    for (const auto& c : cases) {
        auto r = run_cli(c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        // Not even a summary is printed, which sets these failures apart from a run whose pairs
        // had errors and which also ends with status 2.
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(BatchVisual, DifferingPairsGetAValidReportNamedAfterTheirPath) {
    folders f;
    const fs::path vis = f.t.path() / "vis";
    auto r = run_cli({"batch", "--visual", vis.string(), f.a.string(), f.b.string()});
    EXPECT_EQ(r.status, 2) << r.err;
    std::vector<std::string> written;
    for (const std::string& line : lines_of(r.out)) {
        auto doc = json::parse(line);
        ASSERT_TRUE(doc.has_value()) << line;
        const json::value* status = doc->get("status");
        const json::value* visual = doc->get("visual");
        if (!status) continue;  // the summary
        // Checked in both directions: a differing pair must have the member, and an identical,
        // one-sided or failed pair must not.
        EXPECT_EQ(visual != nullptr, status->s == "different") << line;
        if (visual) written.push_back(visual->s);
    }
    // Listed in the order the lines are printed. The names keep their subfolders and the case of
    // their extension.
    const std::vector<std::string> wanted = {(vis / "Upper.PDF").string(), (vis / "b-changed.pdf").string(),
                                             (vis / "sub/deeper/nested.pdf").string()};
    EXPECT_EQ(written, wanted);
    std::size_t files = 0;
    // Counts regular files at every depth and leaves out the folders made on the way, so a file
    // written for any other pair would show up here.
    for (const auto& e : fs::recursive_directory_iterator(vis)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, wanted.size());
    for (const std::string& p : wanted) {
        EXPECT_EQ(test::read_file(p).rfind("%PDF-", 0), 0u) << p;
        if (test::have_tool("qpdf"))
            EXPECT_EQ(test::run("qpdf --check " + test::shell_quote(p) + " >/dev/null 2>&1").status, 0) << p;
    }
    // The report of the pair is the one tessary visual writes.
    const fs::path single = f.t.path() / "single.pdf";
    auto v = run_cli({"visual", (f.a / "b-changed.pdf").string(), (f.b / "b-changed.pdf").string(), "-o", single.string()});
    // A single comparison of differing files ends with 1, while the batch above ends with 2
    // because of its errors.
    EXPECT_EQ(v.status, 1) << v.err;
    // The two files must match byte for byte, so the content of a report may not depend on its own
    // path or on the time it was written. Comparing inside EXPECT_TRUE keeps the binary data out
    // of a failure message.
    EXPECT_TRUE(test::read_file(single) == test::read_file(vis / "b-changed.pdf"));

    // A report that cannot be written makes the pair an error, its report kept.
    const fs::path blocked = f.t.path() / "blocked";
    // A regular file already stands where the visual folder should be, so no report can be created
    // beneath it.
    std::ofstream(blocked) << "a file where the folder would go";
    auto b = run_cli({"batch", "--visual", blocked.string(), f.a.string(), f.b.string()});
    EXPECT_EQ(b.status, 2);
    const std::vector<std::string> lines = lines_of(b.out);
    ASSERT_EQ(lines.size(), f.expected.size());
    // The start of the expected line up to its status, that is both paths, is kept and continued
    // with an error status and the opening of the report object.
    EXPECT_EQ(lines[2].rfind(f.expected[2].substr(0, f.expected[2].find("\"status\"")) + "\"status\":\"error\",\"report\":{", 0),
              0u)
        << lines[2];
    EXPECT_NE(lines[2].find(",\"error\":\"the visual report was not written: "), std::string::npos) << lines[2];
    // The three differing pairs all become errors, so 2 + 3 = 5 errors and no differences, while
    // the total stays at 9.
    EXPECT_EQ(lines.back(), summary_line(9, 2, 0, 1, 1, 5));
}

TEST(BatchProgress, ShownOnATerminalOnly) {
    if (!test::have_tool("script")) GTEST_SKIP() << "skipped: script not installed";
    // A trial run is needed because script may be installed and still be unable to open a
    // terminal, as in some containers.
    if (test::run("script -qec true /dev/null >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "skipped: script cannot open a terminal here";
    folders f;
    const fs::path out = f.t.path() / "out.jsonl";
    // script gives the program a terminal as its standard error; the
    // lines go to a file.
    const std::string cmd = std::string(TESSARY_CLI) + " batch " + test::shell_quote(f.a.string()) + " " +
                            test::shell_quote(f.b.string()) + " > " + test::shell_quote(out.string());
    // The -e option makes script return the status of the command it runs, which is what lets the
    // 2 be checked below.
    auto tty = test::run_words({"script", "-qec", cmd, "/dev/null"});
    EXPECT_EQ(tty.status, 2);
    EXPECT_NE(tty.out.find("\r"), std::string::npos) << tty.out;
    // One-sided pairs count as differences here, unlike in the summary line: 3 different, 1 only
    // in A and 1 only in B make 5, with the 2 errors kept apart.
    EXPECT_NE(tty.out.find("9/9 pairs, 5 differences, 2 errors, "), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find(" left"), std::string::npos) << tty.out;
    EXPECT_EQ(lines_of(test::read_file(out)), f.expected);

    auto pipe = run_cli({"batch", f.a.string(), f.b.string()});
    EXPECT_EQ(pipe.err, "");
    EXPECT_EQ(lines_of(pipe.out), f.expected);
}

// Many pairs of every kind: one correct line each, in order, the same
// with one thread as with eight.
TEST(BatchMany, AThousandPairs) {
    test::temp_dir t;
    const fs::path a = t.path() / "A", b = t.path() / "B";
    // Each report is made once from the original files and reused for all their copies, which
    // holds only as long as a report does not contain the paths of its files.
    const std::string same = library_report(base, base), different = library_report(base, changed_word);
    std::vector<std::pair<std::string, std::string>> rel_lines;  // relative path, expected line
    for (int k = 0; k < 1000; ++k) {
        char name[32];
        // The folder comes from k % 7 and the kind of pair from k % 5. As 7 and 5 share no factor,
        // each folder gets all five kinds; k = 8 gives g1/p0008.pdf, a file only in A.
        std::snprintf(name, sizeof name, "g%d/p%04d.pdf", k % 7, k);
        const std::string rel = name;
        std::string line;
        switch (k % 5) {
            case 0: line = compared_line(place(a, rel, base), place(b, rel, base), same); break;
            case 1: line = compared_line(place(a, rel, base), place(b, rel, changed_word), different); break;
            case 2: {
                const std::string bad = place_bytes(a, rel, damaged);
                line = error_line(bad, place(b, rel, base), "not a PDF file: " + bad);
                break;
            }
            case 3: line = only_a_line(place(a, rel, base)); break;
            default: line = only_b_line(place(b, rel, changed_word)); break;
        }
        rel_lines.emplace_back(rel, line);
    }
    // Files are made in the order of k, but the output is ordered by path: k = 7 lies in g0 and
    // comes right after k = 0, ahead of k = 1 in g1. The paths are unique, so the text of the
    // lines does not affect the order.
    std::sort(rel_lines.begin(), rel_lines.end());
    std::vector<std::string> expected;
    for (const auto& [rel, line] : rel_lines) expected.push_back(line);
    // With 1000 values of k, each of the five remainders occurs 200 times.
    expected.push_back(summary_line(1000, 200, 200, 200, 200, 200));

    auto eight = run_cli({"batch", "-j", "8", a.string(), b.string()});
    EXPECT_EQ(eight.status, 2) << eight.err;
    EXPECT_EQ(eight.err, "");
    const std::vector<std::string> got = lines_of(eight.out);
    ASSERT_EQ(got.size(), expected.size());
    // Comparing line by line and stopping at the first mismatch names one line instead of printing
    // a thousand.
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "line " << i + 1;
    auto one = run_cli({"batch", "-j1", a.string(), b.string()});
    EXPECT_EQ(one.status, 2);
    EXPECT_TRUE(one.out == eight.out);
}

// A run killed in the middle has written whole lines only, each the line
// of its pair.
TEST(BatchKilled, LeavesOnlyWholeLines) {
    test::temp_dir t;
    // Many copies of one differing pair, listed.
    std::string list;
    // All pairs are the same, so however many lines get written before the kill, each can be
    // checked against one expected line. The large number leaves time to kill the run before it
    // ends.
    for (int k = 0; k < 3000; ++k) list += before + "\t" + after + "\n";
    const std::string pairs = t.write("pairs.txt", list).string();
    const std::string expected = compared_line(before, after, library_report(before, after));
    const fs::path out = t.path() / "out.jsonl";

    // Opened before the fork so that the child inherits the descriptor and the file exists when
    // the parent starts to read it.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fd, STDOUT_FILENO);
        // The last argument is cast because a variadic call needs a terminator of pointer type. On
        // success execl does not return.
        execl(TESSARY_CLI, TESSARY_CLI, "batch", "-j", "4", "--pairs", pairs.c_str(), static_cast<char*>(nullptr));
        // Reached only if the program could not be started. _exit ends the child without running
        // the exit handlers or destructors copied from the test process.
        _exit(127);
    }
    ::close(fd);
    // Killed once some lines are out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // If the deadline passes first, the loop just ends and the run is killed all the same; the
    // check for at least 20 lines then reports the failure.
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string so_far = test::read_file(out);
        if (std::count(so_far.begin(), so_far.end(), '\n') >= 20) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    // Waiting reaps the child and makes sure it is gone, so the file read below can no longer
    // grow.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // kill also succeeds on a child that has ended but has not been waited for, so only the wait
    // status tells whether the signal was what stopped it.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed";
    const std::string written = test::read_file(out);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), '\n');
    const std::vector<std::string> lines = lines_of(written);
    EXPECT_GE(lines.size(), 20u);
    // A complete run would print 3000 lines and a summary, 3001 in all, so a smaller count shows
    // that it was stopped part of the way.
    EXPECT_LT(lines.size(), 3000u);
    // A line cut short or mixed with another thread's output would differ from the expected text,
    // wherever in the file it stood.
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected) << "line " << i + 1;
}

}  // namespace
