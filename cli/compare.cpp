// tessary compare: every difference of the two files, one line each.
#include "compare.h"

#include <optional>
#include <set>

#include <cstdio>

#include "document/xref.h"
#include "program.h"
#include "tessary.h"
#include "view.h"

namespace cli {

namespace {

// Works on its own copy of the type, so the difference record keeps its underscores:
// "text_changed" is shown as "text changed".
std::string readable_type(std::string_view type) {
    std::string s(type);
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

// The revisions the cross-reference chain of the file at path counts, 0
// when it cannot be read.
int revisions_of(const std::string& path) {
    // Binary mode matters because the cross-reference chain works with byte offsets, which a
    // line-end translation on reading would shift.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::string bytes;
    char block[65536];
    // A short block is appended with its real length n, and the loop stops at the first read of 0
    // bytes. End of file and a read error look alike here, so after an error the bytes read so far
    // are still parsed.
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
    std::fclose(f);
    tessary::xref_data x;
    try {
        // An exception of any type ends as a count of 0, which show_report treats like a file with
        // nothing to warn about, so a damaged file does not stop the comparison here.
        tessary::xref_read(bytes, x);
    } catch (...) {
        return 0;
    }
    return x.found ? x.revisions : 0;
}

std::string report_summary(const report& r) {
    std::set<std::int64_t> pages;
    // The set keeps each page once, so differences on pages 2, 2 and 5 give "3 differences on 2
    // pages".
    for (const auto& d : r.differences) pages.insert(d.page);
    return summary(r.differences.size(), pages);
}

constexpr std::string_view usage_line = "usage: tessary compare [--json] [--context N] A.pdf B.pdf";

// The number of --context, or nullopt when it is not a number of words
// (plain decimal digits); a large one is as good as the 10 words the
// report holds.
std::optional<std::size_t> context_words(const args& a) {
    // A missing option means 0 words of context and is no error; nullopt is kept for a value that
    // is present but unusable.
    if (!a.context) return 0;
    const std::string& v = *a.context;
    // At most nine digits pass, so the largest value is 999999999 and stoul cannot overflow even
    // where unsigned long has 32 bits. The digit test is needed as well, because stoul alone would
    // accept leading blanks, a sign or trailing letters.
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return static_cast<std::size_t>(std::stoul(v));
}

int run(const args& a) { return show_report(a, usage_line, tessary_compare_with, {}); }

}  // namespace

report_outcome run_report(report_fn library, const char* path_a, const char* path_b, const char* options) {
    report_outcome out;
    const char* json = library(path_a, path_b, options);
    if (!json) {
        out.error = tessary_last_error();
        // Callers tell success from failure by error being empty, so a failure without a message
        // still needs some text.
        if (out.error.empty()) out.error = "unknown error";
        return out;
    }
    out.json = json;
    // Must follow the copy into out.json: the text json points to belongs to the library.
    tessary_cleanup();
    if (auto r = parse_report(out.json)) {
        out.parsed = std::move(*r);
    } else {
        // Keeps the rule that a set error goes with an empty json, so unreadable text is never
        // passed on as a report.
        out.json.clear();
        out.error = "the library returned a report that cannot be read";
    }
    return out;
}

int show_report(const args& a, std::string_view usage_line, report_fn library, const detail_fn& details) {
    // Arguments are checked before the library runs, so a wrong call costs no comparison and
    // prints nothing on standard output.
    if (a.files.size() != 2)
        return usage(usage_line, a.files.size() < 2 ? "two PDF files are needed" : "too many files");
    const std::optional<std::size_t> context = context_words(a);
    if (!context) return usage(usage_line, "--context needs a number of words");
    const view_style style{colour_wanted(), *context};
    report_outcome outcome = run_report(library, a.files[0].c_str(), a.files[1].c_str(), options_text(a));
    if (!outcome.error.empty()) return trouble(outcome.error);
    std::string& text = outcome.json;
    const report* r = &outcome.parsed;
    // The status follows the report's own identical flag, while the summary line counts the
    // difference records.
    const int status = r->identical ? exit_same : exit_different;
    if (a.json) {
        text += '\n';
        put(stdout, text);
        return finish(status);
    }
    std::string out;
    // Files updated after they were first written: which version was read.
    for (std::size_t k = 0; k < r->revisions.size() && k < 2; ++k)
        if (r->revisions[k] > 1)
            out += a.files[k] + ": " + std::to_string(r->revisions[k]) + " revisions, the newest compared\n";
    // The basic reading has its revisions counted here by reading each file again. The warning
    // goes to standard error, which keeps the view on standard output free of it, and --json has
    // returned before this point.
    if (!a.how.full) {
        for (std::size_t k = 0; k < 2; ++k) {
            const int n = revisions_of(a.files[k]);
            if (n > 1)
                std::fprintf(stderr,
                             "tessary: warning: %s has %d revisions; the basic reading reads the objects first written "
                             "(the full reading compares the newest)\n",
                             a.files[k].c_str(), n);
        }
    }
    for (const auto& d : r->differences) {
        // A detailed record says what changed; the others name their type.
        if (d.detailed)
            detail_lines(out, d, style);
        else
            out += "page " + std::to_string(d.page) + ": " + readable_type(d.type) + '\n';
        // Called for detailed and plain records alike, after the record's own lines, so the added
        // lines stand below the difference they belong to.
        if (details) details(out, d);
    }
    out += report_summary(*r) + '\n';
    put(stdout, out);
    return finish(status);
}

const command compare_command = {
    "compare",
    usage_line,
    "usage: tessary compare [--json] [--context N] A.pdf B.pdf\n"
    "\n"
    "Compares page i of A.pdf with page i of B.pdf and prints one line per\n"
    "change (\"page 2: \"Tuesday\" → \"Thursday\"\", \"page 5: size 595×842 →\n"
    "612×792\"), the changed words coloured when standard output is a terminal\n"
    "and NO_COLOR is not set, then \"identical\" or a count of the differences.\n"
    "The basic reading (--basic) names each difference (\"page 2: text changed\").\n"
    "\n"
    "  --json                print the library's JSON report instead\n"
    "  --context N           show N words (at most 10) around each change\n",
    "Exit status: 0 identical, 1 different, 2 trouble.\n",
    {flag::json, flag::basic, flag::options, flag::context},
    run,
};

}  // namespace cli
