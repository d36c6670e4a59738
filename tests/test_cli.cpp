// The tessary program, run as a user runs it: arguments, exit statuses,
// the person's view, the JSON it passes through and the inspect output.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "analysis/analysis.h"
#include "cli_run.h"
#include "document/doc.h"
#include "support.h"
#include "tessary.h"

namespace json = tessary::json;

namespace {

using test::run_cli;

// Takes the expected version from CMakeLists.txt, so a version bump needs no change here. It
// returns an empty string when the project line doesn't match, which the caller must refuse before
// comparing. The text stays in a named variable because the match points into it until m[1] is
// copied out.
std::string project_version() {
    std::string cm = test::read_file(test::source_dir() / "CMakeLists.txt");
    std::smatch m;
    if (std::regex_search(cm, m, std::regex(R"(project\(tessary\s+VERSION\s+([0-9.]+))"))) return m[1];
    return "";
}

// Hand-built one-font documents: one content string per page.
std::string page_text(std::string_view words) {
    // The words go into the PDF string as they are, so a parenthesis or backslash in them must
    // already be escaped for PDF. No newline follows ET: one case below expects inspect --content
    // to print exactly these bytes.
    return "BT /F1 12 Tf 72 700 Td (" + std::string(words) + ") Tj ET";
}

// One refused command line. The arguments leave out the program's own name, and err is compared in
// full, so a changed word in a message or usage line fails the case.
struct usage_case {
    std::vector<std::string> args;
    std::string err;  // the whole of standard error
};

// Wrong usage must give status 2, an empty standard output, and one message followed by the usage
// line of the subcommand at fault. Most of the files named here are not created, so a case would
// also fail if the program opened them before it had checked its arguments.
TEST(CliArguments, ProblemsGiveAUsageLineAndStatusTwo) {
    // The general usage line is expected as long as no subcommand has been recognised. That covers
    // an option standing before the subcommand: "--basic compare a.pdf b.pdf" is refused with this
    // line, though compare itself accepts --basic.
    const std::string main_usage =
        "usage: tessary {inspect|compare|text|visual|batch} [OPTIONS] FILE...  (tessary --help)\n";
    const std::string compare_usage = "usage: tessary compare [--json] [--context N] A.pdf B.pdf\n";
    const std::string text_usage = "usage: tessary text [--json] [--context N] A.pdf B.pdf\n";
    const std::string visual_usage = "usage: tessary visual A.pdf B.pdf -o OUT.pdf\n";
    const std::string inspect_usage = "usage: tessary inspect FILE.pdf [--content N]\n";
    const std::vector<usage_case> cases = {
        {{}, "tessary: no subcommand given\n" + main_usage},
        {{"frobnicate"}, "tessary: unknown subcommand frobnicate\n" + main_usage},
        {{"--bogus"}, "tessary: unknown option --bogus\n" + main_usage},
        {{"--frobnicate"}, "tessary: unknown option --frobnicate\n" + main_usage},
        {{"-v"}, "tessary: unknown option -v\n" + main_usage},
        {{"-x", "compare"}, "tessary: unknown option -x\n" + main_usage},
        {{"--basic", "compare", "a.pdf", "b.pdf"}, "tessary: unknown option --basic\n" + main_usage},
        {{"compare"}, "tessary: two PDF files are needed\n" + compare_usage},
        {{"compare", "a.pdf"}, "tessary: two PDF files are needed\n" + compare_usage},
        {{"compare", "a.pdf", "b.pdf", "c.pdf"}, "tessary: too many files\n" + compare_usage},
        {{"compare", "--bogus", "a.pdf", "b.pdf"}, "tessary: unknown option --bogus\n" + compare_usage},
        {{"text", "-x", "a.pdf", "b.pdf"}, "tessary: unknown option -x\n" + text_usage},
        {{"text", "a.pdf"}, "tessary: two PDF files are needed\n" + text_usage},
        {{"visual", "a.pdf", "b.pdf"}, "tessary: -o OUT.pdf is needed\n" + visual_usage},
        {{"visual", "a.pdf", "b.pdf", "-o"}, "tessary: option -o needs a value\n" + visual_usage},
        {{"visual", "--json", "a.pdf", "b.pdf", "-o", "x.pdf"}, "tessary: unknown option --json\n" + visual_usage},
        {{"inspect"}, "tessary: missing FILE.pdf\n" + inspect_usage},
        {{"inspect", "a.pdf", "b.pdf"}, "tessary: too many files\n" + inspect_usage},
        {{"inspect", "a.pdf", "--content"}, "tessary: option --content needs a value\n" + inspect_usage},
        {{"inspect", "a.pdf", "--content", "two"}, "tessary: --content needs a page number\n" + inspect_usage},
        {{"inspect", "--json", "a.pdf"}, "tessary: unknown option --json\n" + inspect_usage},
        {{"compare", "--json-errors", "a.pdf", "b.pdf"}, "tessary: unknown option --json-errors\n" + compare_usage},
        {{"visual", "-j", "2", "a.pdf", "b.pdf", "-o", "x.pdf"}, "tessary: unknown option -j\n" + visual_usage},
        {{"text", "--pairs", "p.txt"}, "tessary: unknown option --pairs\n" + text_usage},
        // The options are read before any file is opened: a.pdf does not exist.
        {{"compare", "--options", R"({"nope":true})", "a.pdf", "b.pdf"},
         "tessary: invalid options: unknown key \"nope\"\n" + compare_usage},
        {{"text", "--options={\"fonts\":1}", "a.pdf", "b.pdf"},
         "tessary: invalid options: \"fonts\" must be true or false, not a number\n" + text_usage},
        {{"visual", "a.pdf", "b.pdf", "-o", "x.pdf", "--options", "[]"},
         "tessary: invalid options: expected a JSON object, not an array\n" + visual_usage},
        {{"inspect", "a.pdf", "--options", R"({"basic":true,"fonts":true})"},
         "tessary: invalid options: \"basic\":true cannot be combined with \"fonts\":true\n" + inspect_usage},
        {{"compare", "--basic", "--options", "{}", "a.pdf", "b.pdf"},
         "tessary: --basic and --options cannot be combined\n" + compare_usage},
        {{"inspect", "a.pdf", "--options"}, "tessary: option --options needs a value\n" + inspect_usage},
        {{"visual", "--basic=yes", "a.pdf", "b.pdf", "-o", "x.pdf"},
         "tessary: unknown option --basic=yes\n" + visual_usage},
    };
    for (const auto& c : cases) {
        auto r = run_cli(c.args);
        std::string shown;
        // Joins the arguments into a label, since the cases have no names and a failure would
        // otherwise not say which one it was. It is empty for the case without arguments.
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err, c.err) << shown;
    }
    // A misspelt option is named as such by every subcommand, wherever it stands.
    for (std::string sub : {"inspect", "compare", "text", "visual", "batch"}) {
        // These arguments break other rules as well: inspect gets two files and visual has no -o.
        // The unknown option must still be the problem reported, so the order in which the program
        // checks matters here.
        auto r = run_cli({sub, "a.pdf", "--frobnicate", "b.pdf"});
        EXPECT_EQ(r.status, 2) << sub;
        // rfind with position 0 is a prefix test: it gives 0 only if the text starts there. The
        // rest of the usage line differs between subcommands and is left open, while the space
        // after the name makes sure the whole name was printed.
        EXPECT_EQ(r.err.rfind("tessary: unknown option --frobnicate\nusage: tessary " + sub + " ", 0), 0u) << r.err;
    }
}

TEST(CliArguments, HelpAndVersion) {
    for (std::string sub : {"inspect", "compare", "text", "visual", "batch"}) {
        auto r = run_cli({sub, "--help"});
        EXPECT_EQ(r.status, 0) << sub;
        EXPECT_EQ(r.err, "") << sub;
        EXPECT_EQ(r.out.rfind("usage: tessary " + sub + " ", 0), 0u) << r.out;
        // The line break and two spaces before the name, and the space after it, require an entry
        // of its own in the option list. A mention of --basic inside a sentence would not satisfy
        // this.
        for (const char* f : {"\n  --basic ", "\n  --options JSON "})
            EXPECT_NE(r.out.find(f), std::string::npos) << sub << ": " << f;
        EXPECT_NE(r.out.find("\n\nExit status"), std::string::npos) << r.out;
        // The help wins over options that would be refused.
        EXPECT_EQ(run_cli({sub, "--options", "{", "--help"}).out, r.out) << sub;
    }
    auto top = run_cli({"--help"});
    EXPECT_EQ(top.status, 0);
    for (std::string sub : {"inspect", "compare", "text", "visual", "batch"})
        EXPECT_NE(top.out.find("tessary " + sub + " "), std::string::npos) << sub;

    const std::string version = project_version();
    // Without this check a failed lookup would turn the expected output into "tessary " with no
    // number, and the failures below would point at the program instead of at the pattern in
    // project_version.
    ASSERT_FALSE(version.empty());
    // The short form is the capital letter; the usage cases above expect a small -v to be refused
    // as unknown.
    for (const char* flag : {"--version", "-V"}) {
        auto v = run_cli({flag});
        EXPECT_EQ(v.status, 0) << flag;
        EXPECT_EQ(v.out, "tessary " + version + "\n") << flag;
        EXPECT_EQ(v.err, "") << flag;
    }
}

TEST(CliTrouble, LibraryMessagesGoToStandardErrorAlone) {
    test::temp_dir t;
    const auto good = t.write("good.pdf", test::simple_pdf({page_text("Hello")}));
    const auto missing = (t.path() / "missing.pdf").string();
    const auto empty = t.write("empty.pdf", "");
    // Exactly one file is missing in each run, as the first or the second argument, so a single
    // expected message serves the whole list. The runs with --json show that a load failure is
    // still plain text on standard error, with nothing on standard output.
    const std::vector<std::vector<std::string>> runs = {
        {"compare", missing, good.string()},
        {"compare", "--json", good.string(), missing},
        {"text", missing, good.string()},
        {"text", "--json", good.string(), missing},
        {"visual", good.string(), missing, "-o", (t.path() / "out.pdf").string()},
        {"inspect", missing, "--content", "1"},
        {"inspect", missing},
        {"inspect", "--basic", missing},
    };
    for (const auto& args : runs) {
        auto r = run_cli(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, "tessary: cannot open file: " + missing + "\n") << args[0];
    }
    // An empty file exists and can be opened, so it needs a message different from the one for a
    // missing file.
    auto e = run_cli({"compare", empty.string(), good.string()});
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.err, "tessary: empty file: " + empty.string() + "\n");

    // A folder given for a file is named for what it is, in both readings.
    const std::string folder = t.path().string();
    // The first list spells out its type because the element type of the outer braces can't be
    // deduced from bare nested braces; the lists after it convert to that type.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"compare", folder, good.string()}, {"text", "--json", good.string(), folder},
          {"visual", folder, good.string(), "-o", (t.path() / "out.pdf").string()}, {"inspect", folder},
          {"compare", "--basic", folder, good.string()}, {"inspect", "--basic", folder},
          {"visual", "--basic", good.string(), folder, "-o", (t.path() / "out.pdf").string()}}) {
        auto r = run_cli(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, "tessary: is a directory: " + folder + "\n") << args[0];
    }

    // The visual report cannot be written into a folder that does not exist.
    const auto nowhere = (t.path() / "no-such-folder" / "out.pdf").string();
    // Both inputs are the same readable file, so the output path is the one thing that can fail.
    // Status 2 therefore comes from the write, where a successful run on identical files would
    // give 0.
    auto v = run_cli({"visual", good.string(), good.string(), "-o", nowhere});
    EXPECT_EQ(v.status, 2);
    EXPECT_EQ(v.out, "");
    EXPECT_EQ(v.err.rfind("tessary: cannot open output file " + nowhere, 0), 0u) << v.err;
}

// A file whose "%PDF-" header is missing is read by the basic reading and
// refused by the full one: every subcommand follows the reading it is given.
TEST(CliReadings, EverySubcommandReadsAsItsFlagsSay) {
    test::temp_dir t;
    std::string bytes = test::simple_pdf({page_text("Hello")});
    // The edit below relies on the header standing at the very start: index 1 is then the P, and
    // "%PDF-" becomes "%XDF-".
    ASSERT_EQ(bytes.rfind("%PDF-", 0), 0u);
    bytes[1] = 'X';  // same length: the offsets of the file stay right
    const std::string headless = t.write("headless.pdf", bytes).string();
    const std::string good = t.write("good.pdf", test::simple_pdf({page_text("Hello")})).string();
    const std::string out = (t.path() / "out.pdf").string();
    const std::string refused = "tessary: not a PDF file: " + headless + "\n";

    // The subcommand and its flags are kept apart from the files: the test appends the files when
    // it runs the case, and uses the flags alone as the failure label.
    struct reading_case {
        std::vector<std::string> args;  // before the files
        std::vector<std::string> files;
        int status;
        std::string out;  // the whole of standard output
        std::string err;  // the whole of standard error
    };
    // The two files have the same page content, so a reading that accepts the damaged header must
    // call them identical with status 0, and one that refuses it must give 2. The cases put the
    // flags in contrast, including {"basic":true} as the JSON spelling of --basic. Only with
    // --json-errors does the refusal move to standard output.
    const std::vector<reading_case> cases = {
        {{"compare"}, {headless, good}, 2, "", refused},
        {{"compare", "--options", R"({"fonts":false})"}, {headless, good}, 2, "", refused},
        {{"compare", "--basic"}, {headless, good}, 0, "identical\n", ""},
        {{"compare", "--options", R"({"basic":true})"}, {headless, good}, 0, "identical\n", ""},
        {{"text"}, {good, headless}, 2, "", refused},
        {{"text", "--basic"}, {good, headless}, 0, "identical\n", ""},
        {{"visual", "-o", out}, {headless, good}, 2, "", refused},
        {{"visual", "--basic", "-o", out}, {headless, good}, 0, "wrote " + out + " (identical)\n", ""},
        {{"inspect", "--content", "1"}, {headless}, 2, "", refused},
        {{"inspect", "--basic", "--content", "1"}, {headless}, 0, page_text("Hello"), ""},
        {{"inspect"}, {headless}, 2, "", refused},
        {{"inspect", "--json-errors"}, {headless}, 2, "{\"error\":\"not a PDF file: " + headless + "\"}\n", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), c.files.begin(), c.files.end());
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        auto r = run_cli(args);
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.err, c.err) << shown;
    }

    // inspect --basic shows the headless file as the plain program always has.
    auto inspected = run_cli({"inspect", "--basic", headless});
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    // Parsing the output shows that it is well-formed JSON as a whole, and the single entry in
    // "pages" that the page was found in spite of the header.
    auto doc = json::parse(inspected.out);
    ASSERT_TRUE(doc.has_value()) << inspected.out;
    EXPECT_EQ(doc->get("pages")->items.size(), 1u);
}

// A pair of documents and what each subcommand says about it, in the basic
// reading and in the full one (whose records say what changed).
struct pair_case {
    const char* name;
    std::vector<std::string> a, b;  // page contents
    std::string compare_view;       // tessary compare, person's view
    std::string text_view;          // tessary text, person's view
    std::string full_compare_view, full_text_view;
    // tessary compare where the full reading reads the fonts and compares
    // words' styles (not with {"fonts":false}); empty: full_compare_view.
    std::string styled_compare_view = {};
};

// GoogleTest builds a new fixture object for each test, so every test gets its own folder. Within
// a test, a file written again under the same name takes the place of the earlier one, as the loop
// over the pairs expects.
class CliPairs : public ::testing::Test {
protected:
    test::temp_dir t;
    // One or two pages, one content string each.
    std::string write(const std::string& name, const std::vector<std::string>& pages) {
        // The braced argument fixes the number of pages when the code is compiled, so the two
        // lengths are written out separately. at() throws for an empty list instead of reading
        // past its end; a page after the second would not be written, so a longer case needs
        // another branch here.
        const std::string bytes = pages.size() == 1 ? test::simple_pdf({pages[0]})
                                                    : test::simple_pdf({pages.at(0), pages.at(1)});
        return t.write(name, bytes).string();
    }
};

TEST_F(CliPairs, StatusesViewsAndJsonAgreeWithTheLibrary) {
    const std::string hello = page_text("Hello World");
    const std::vector<pair_case> cases = {
        {"identical", {hello}, {hello}, "identical\n", "identical\n", "identical\n", "identical\n"},
        {"changed word", {hello}, {page_text("Hello There")},
         "page 1: text changed\n1 difference on 1 page\n",
         "page 1: text changed\n  - Hello World \n  + Hello There \n1 difference on 1 page\n",
         "page 1: \"World\" → \"There\"\n1 change on 1 page\n",
         "page 1: \"World\" → \"There\"\n  - Hello World\n  + Hello There\n1 change on 1 page\n"},
        {"added page", {hello}, {hello, page_text("More")},
         "page 2: page added\n1 difference on 1 page\n", "page 2: page added\n1 difference on 1 page\n",
         "page 2: page added\n1 change on 1 page\n", "page 2: page added\n1 change on 1 page\n"},
        {"removed page and text", {hello, page_text("Gone")}, {page_text("Hello")},
         "page 1: text changed\npage 2: page removed\n2 differences on 2 pages\n",
         "page 1: text changed\n  - Hello World \n  + Hello \npage 2: page removed\n2 differences on 2 pages\n",
         "page 1: \"World\" removed\npage 2: page removed\n2 changes on 2 pages\n",
         "page 1: \"World\" removed\n  - Hello World\n  + Hello\npage 2: page removed\n2 changes on 2 pages\n"},
        {"text added", {"q Q"}, {page_text("New")}, "page 1: text added\n1 difference on 1 page\n",
         "page 1: text added\n  + New \n1 difference on 1 page\n", "page 1: \"New\" added\n1 change on 1 page\n",
         "page 1: \"New\" added\n  + New\n1 change on 1 page\n"},
        // The same text in another colour: a content change, no text
        // change; where words are compared by their styles, a style change.
        {"colour", {hello}, {"1 0 0 rg " + hello}, "page 1: content changed\n1 difference on 1 page\n",
         "identical\n", "page 1: content changed\n1 change on 1 page\n", "identical\n",
         "page 1: \"Hello World\" colour #000000 → #ff0000\n1 change on 1 page\n"},
    };
    const char* const basic = "basic";  // the plain tessary_compare / tessary_text
    const std::vector<std::pair<std::vector<std::string>, const char*>> readings = {
        {{}, nullptr},
        {{"--basic"}, basic},
        {{"--options", R"({"fonts":false})"}, R"({"fonts":false})"},
    };
    for (const auto& c : cases) {
        const std::string a = write("a.pdf", c.a), b = write("b.pdf", c.b);
        // Each reading the program offers, and the library call that gives it.
        for (const auto& [flags, options] : readings) {
            for (bool text : {false, true}) {
                const char* sub = text ? "text" : "compare";
                const char* lib = options == basic ? (text ? tessary_text(a.c_str(), b.c_str())
                                                           : tessary_compare(a.c_str(), b.c_str()))
                                                   : (text ? tessary_text_with(a.c_str(), b.c_str(), options)
                                                           : tessary_compare_with(a.c_str(), b.c_str(), options));
                ASSERT_NE(lib, nullptr) << tessary_last_error();
                const std::string expected_json = std::string(lib) + "\n";
                auto parsed = json::parse(lib);
                ASSERT_TRUE(parsed.has_value());
                const int status = parsed->get("identical")->b ? 0 : 1;
                std::string shown = std::string(c.name) + " " + sub;
                for (const auto& f : flags) shown += " " + f;

                std::vector<std::string> args = {sub, "--json"};
                args.insert(args.end(), flags.begin(), flags.end());
                args.insert(args.end(), {a, b});
                auto j = run_cli(args);
                EXPECT_EQ(j.out, expected_json) << shown;
                EXPECT_EQ(j.status, status) << shown;
                EXPECT_EQ(j.err, "") << shown;

                args.erase(args.begin() + 1);
                auto v = run_cli(args);
                const bool full = options != basic;
                const std::string& full_compare =
                    options == nullptr && !c.styled_compare_view.empty() ? c.styled_compare_view : c.full_compare_view;
                EXPECT_EQ(v.out, text ? (full ? c.full_text_view : c.text_view)
                                      : (full ? full_compare : c.compare_view))
                    << shown;
                EXPECT_EQ(v.status, status) << shown;
            }
        }
        tessary_cleanup();
    }
}

TEST_F(CliPairs, DiffLinesAreColouredOnlyOnATerminalWithoutNoColor) {
    if (!test::have_tool("script")) GTEST_SKIP() << "skipped: script not installed";
    // A machine without pseudo-terminals (a bare chroot) cannot give one.
    if (test::run("script -qec true /dev/null >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "skipped: script cannot open a terminal here";
    const std::string a = write("a.pdf", {page_text("Hello World")});
    const std::string b = write("b.pdf", {page_text("Hello There")});
    // script hands this single string to a shell, so the paths must be quoted here; in run_cli
    // they travel as separate arguments.
    const std::string cmd = std::string(TESSARY_CLI) + " text " + test::shell_quote(a) + " " + test::shell_quote(b);
    // script gives the program a terminal as its standard output.
    auto tty = test::run_words({"script", "-qec", cmd, "/dev/null"}, "-u NO_COLOR");
    // The -e flag makes script return the status of the program it ran, so 1 means that
    // differences were found, as it does without a terminal.
    EXPECT_EQ(tty.status, 1);
    // The escape 31 starts red for the removed line, 32 green for the added one, and 0 resets the
    // colour. Looking for the whole sequence also checks that the reset comes before the end of
    // the line.
    EXPECT_NE(tty.out.find("\033[31m- Hello World\033[0m"), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("\033[32m+ Hello There\033[0m"), std::string::npos) << tty.out;
    // Read from the inside out: find the added line, then the reset that closes it, step one byte
    // past that reset's escape character, and look for another sequence. Without the + 1 the
    // search would find the same reset again and fail.
    EXPECT_EQ(tty.out.find("\033[", tty.out.find("\033[0m", tty.out.find("+ Hello")) + 1), std::string::npos)
        << "only the diff lines are coloured";

    // The output is still a terminal here, so the missing colour can be put down to NO_COLOR
    // alone.
    auto no_color = test::run_words({"script", "-qec", cmd, "/dev/null"}, "NO_COLOR=1");
    EXPECT_NE(no_color.out.find("- Hello World"), std::string::npos);
    EXPECT_EQ(no_color.out.find('\033'), std::string::npos);

    // The opposite case: NO_COLOR is taken out of the environment, so what keeps the colour away
    // is that the output is captured and not a terminal.
    auto pipe = run_cli({"text", a, b}, "-u NO_COLOR");
    EXPECT_EQ(pipe.out.find('\033'), std::string::npos);
}

TEST_F(CliPairs, VisualWritesTheReportAndSaysWhere) {
    const std::string a = write("a.pdf", {page_text("Hello World")});
    const std::string b = write("b.pdf", {page_text("Hello There")});
    const std::string out = (t.path() / "diff.pdf").string();
    auto r = run_cli({"visual", a, b, "-o", out});
    // Status 1 is not a failure: the report was written and the documents differ. Trouble would
    // give 2, so a script calling the program can tell the two apart.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "wrote " + out + " (1 difference on 1 page)\n");
    EXPECT_EQ(test::read_file(out).rfind("%PDF-1.4", 0), 0u);

    const std::string same = (t.path() / "same.pdf").string();
    // Uses the long spelling with an equals sign, where the run above used -o and a separate
    // value. A report is written even when there is nothing to mark, which the last check
    // confirms.
    auto s = run_cli({"visual", a, a, "--output=" + same});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out, "wrote " + same + " (identical)\n");
    EXPECT_TRUE(test::fs::exists(same));
}

// Seventeen significant digits are enough to tell any two doubles apart, so a difference in the
// last bit shows in the text. The longest result, with sign, point and a three-digit exponent,
// takes 24 characters and fits the buffer.
std::string g17(double v) {
    char t[40];
    std::snprintf(t, sizeof t, "%.17g", v);
    return t;
}

TEST(CliInspect, PrintsTheLoadedDocumentInItsExactFormat) {
    test::temp_dir t;
    // No Tf: every glyph is 0.5 em wide at the default size 12.
    const std::string content = "BT 72 700 Td (Hi \"q\\\\) Tj ET";
    const std::string bytes = test::simple_pdf({content});
    const auto path = t.write("one.pdf", bytes);

    tessary::doc d;
    ASSERT_EQ(tessary::doc_load(path.c_str(), d), 1);
    // The object list is built from the library's own values, so no byte offsets are fixed in the
    // test. It checks that inspect prints the fields faithfully and in this order, not that the
    // offsets themselves are right.
    std::string objects;
    for (const auto& e : d.objs.items) {
        if (!objects.empty()) objects += ',';
        objects += "{\"num\":" + std::to_string(e.num) + ",\"hdr_pos\":" + std::to_string(e.hdr_pos) +
                   ",\"body_pos\":" + std::to_string(e.body_pos) + ",\"stream_pos\":" +
                   std::to_string(e.stream_pos) + ",\"data_start\":" + std::to_string(e.data_start) +
                   ",\"data_end\":" + std::to_string(e.data_end) + ",\"endobj_pos\":" +
                   std::to_string(e.endobj_pos) + ",\"is_stream\":" + std::to_string(e.is_stream) +
                   ",\"in_objstm\":" + std::to_string(e.in_objstm) + ",\"text_len\":" +
                   std::to_string(e.text_len) + "}";
    }
    EXPECT_EQ(d.objs.count(), 5);
    tessary::doc_free(d);

    char hash[24];
    // Padding to 16 digits keeps the leading zeros of a small hash. The cast matches the argument
    // to %llx, because a 64-bit type need not be unsigned long long on every platform.
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(tessary::fnv1a64(content)));
    // The top-level numbers are computed instead of typed in: 700 - 2.4 is about 697.6 and 1.1 *
    // 12 about 13.2, but neither is exact in binary, and seventeen digits show the rounding.
    const std::string y = g17(700 - 0.2 * 12), h = g17(1.1 * 12);
    const std::string expected =
        "{\"size\":" + std::to_string(bytes.size()) +
        ",\"root\":1,\"encrypted\":0,\"catalog\":1,\"max_objnum\":5,\"inline_kids\":0,\"objects\":[" + objects +
        "],\"pages\":[{\"obj_num\":4,\"box\":[0,0,612,792],\"rotation\":0,\"content_refs\":[5],"
        "\"analysis\":{\"text\":\"Hi \\\"q\\\\ \",\"content_hash\":\"" + std::string(hash) +
        "\",\"words\":[{\"text\":\"Hi\",\"x\":72,\"y\":" + y + ",\"w\":12,\"h\":" + h +
        ",\"font_size\":12},{\"text\":\"\\\"q\\\\\",\"x\":90,\"y\":" + y + ",\"w\":18,\"h\":" + h +
        ",\"font_size\":12}],\"images\":[]}}]}\n";
    // The basic reading prints exactly this; the full one loads the same
    // objects (its page analysis may read the text through the fonts).
    auto r = test::run_cli({"inspect", "--basic", path.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    auto full = test::run_cli({"inspect", path.string()});
    EXPECT_EQ(full.status, 0) << full.err;
    // Everything before the page list is compared: size, root, catalog, counts and objects. The
    // position found in the expected text cuts both strings, so a full reading that printed a
    // longer or shorter beginning would fail too.
    const std::size_t pages = expected.find("\"pages\":[");
    EXPECT_EQ(full.out.substr(0, pages), expected.substr(0, pages));
}

TEST(CliInspect, EscapesControlBytesAndReportsImages) {
    test::temp_dir t;
    // A tab ends a word; 0x01 is a glyph; the image is drawn through cm.
    const auto path = t.write("esc.pdf", test::simple_pdf({"BT (a\\tb\\001) Tj ET q 20 0 0 10 5 6 cm /Im1 Do Q"}));
    auto r = test::run_cli({"inspect", path.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"text\":\"a b\\u0001 \""), std::string::npos) << r.out;
    // The matrix 20 0 0 10 5 6 maps the unit square an image is drawn in to a box 20 wide and 10
    // high with its corner at 5, 6, which are the four numbers expected.
    EXPECT_NE(r.out.find("\"images\":[{\"name\":\"Im1\",\"x\":5,\"y\":6,\"w\":20,\"h\":10}]"), std::string::npos)
        << r.out;
    // A raw control byte inside a string would make the JSON invalid, so parsing the whole output
    // covers the places the two searches above don't look at.
    EXPECT_TRUE(json::parse(r.out).has_value());
}

TEST(CliInspect, LoadFailuresAreJsonOnlyWhenAskedFor) {
    test::temp_dir t;
    // The quotes in the name force the error message to be escaped. The expected text below
    // escapes quotes and nothing else, so the path of the temporary folder must not contain a
    // backslash.
    const auto missing = (t.path() / "no \"such\" file.pdf").string();
    for (bool basic : {false, true}) {
        std::vector<std::string> args = {"inspect", "--json-errors", missing};
        // Position 1 is right after the subcommand; put any earlier, --basic would be refused as
        // an unknown option.
        if (basic) args.insert(args.begin() + 1, "--basic");
        auto r = test::run_cli(args);
        EXPECT_EQ(r.status, 2);
        std::string escaped = missing;
        escaped = std::regex_replace(escaped, std::regex("\""), "\\\"");
        EXPECT_EQ(r.out, "{\"error\":\"cannot open file: " + escaped + "\"}\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(CliInspect, InlineKidsAreReported) {
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    // The page stands in Kids as a dictionary of its own instead of a reference to an object.
    // inspect must still succeed and report it through inline_kids, which is 0 for the ordinary
    // document tested above.
    b.add("<< /Type /Pages /Kids [ << /Type /Page /MediaBox [0 0 100 100] >> ] /Count 1 >>");
    test::temp_dir t;
    const auto path = t.write("inline.pdf", b.bytes());
    auto r = test::run_cli({"inspect", path.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    auto doc = json::parse(r.out);
    ASSERT_TRUE(doc.has_value()) << r.out;
    EXPECT_EQ(doc->get("inline_kids")->integer(), 1);
}

TEST(CliInspect, ContentOfOnePage) {
    test::temp_dir t;
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The builder numbers objects in the order they are added, so the two streams below are 4 and
    // 5, and 6 points to nothing. It is listed between them to show that a gap in the middle
    // doesn't break the joining.
    b.add("<< /Type /Page /Parent 2 0 R /Contents [4 0 R 6 0 R 5 0 R] >>");
    b.add_stream("", "q");
    b.add_stream("/Filter /FlateDecode", test::zlib_compress("Q\n"));
    const auto path = t.write("content.pdf", b.bytes());

    // Object 6 does not exist: it contributes nothing, not even the space.
    auto r = test::run_cli({"inspect", path.string(), "--content", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The streams "q" and "Q\n" are joined by one space, the second after being decompressed. The
    // line break at the end belongs to that stream; inspect adds none.
    EXPECT_EQ(r.out, "q Q\n");
    // Pages count from 1, so 0 lies before the first and 2 after the last of this one-page file.
    // The long number doesn't fit in 32 bits and must not wrap round to a page. These are
    // well-formed numbers, so no usage line follows, unlike for "--content two".
    for (const char* n : {"0", "2", "99999999999"}) {
        auto bad = test::run_cli({"inspect", "--content", n, path.string()});
        EXPECT_EQ(bad.status, 2) << n;
        EXPECT_EQ(bad.out, "") << n;
        EXPECT_EQ(bad.err, "tessary: no such page\n") << n;
    }
}

}  // namespace

// A file updated after it was first written: the full reading names the
// revision it compared, the basic reading warns that it read an older one.
TEST(CliReadings, UpdatedFilesSayWhichRevisionWasRead) {
    const std::string base = test::fixture("real/pair-base.pdf").string();
    const std::string updated = test::fixture("updates/text-changed.pdf").string();
    auto full = test::run_cli({"compare", base, updated});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.out, updated + ": 2 revisions, the newest compared\npage 2: \"strong\" → \"steady\"\n1 change on 1 page\n");
    EXPECT_EQ(full.err, "");
    auto basic = test::run_cli({"compare", "--basic", base, updated});
    EXPECT_EQ(basic.status, 0);
    EXPECT_EQ(basic.out, "identical\n");
    EXPECT_EQ(basic.err, "tessary: warning: " + updated +
                             " has 2 revisions; the basic reading reads the objects first written (the full reading "
                             "compares the newest)\n");
    // A file never updated, and a linearized one, are one revision.
    for (const char* name : {"real/pair-base.pdf", "real/fonts-linear.pdf"}) {
        const std::string f = test::fixture(name).string();
        auto same = test::run_cli({"compare", f, f});
        EXPECT_EQ(same.out, "identical\n") << name;
        EXPECT_EQ(test::run_cli({"compare", "--basic", f, f}).err, "") << name;
    }
}
