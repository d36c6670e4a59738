// tessary compare: every difference of the two files, one line each.
#include "compare.h"

#include <optional>
#include <set>

#include <cstdio>

#include "document/xref.h"
#include "foundation/buf.h"
#include "interface/report.h"
#include "program.h"
#include "tessary.h"
#include "view.h"

namespace cli {

namespace {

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

int run(const args& a) { return show_report(a, usage_line, false, {}); }

}  // namespace

outcome compare_files(const std::string& path_a, const std::string& path_b, const tessary::reading& how) {
    outcome out;
    tessary_init();
    if (!tessary::compare_files(path_a.c_str(), path_b.c_str(), out.list, how)) {
        out.error = tessary_last_error();
        if (out.error.empty()) out.error = "unknown error";
    }
    return out;
}

bool report_json_text(const outcome& o, bool text_only, const tessary::reading& how, std::string& json,
                      std::string& error) {
    tessary::buf b;
    if (tessary::guarded_step([&] {
            tessary::report_json(o.list, text_only, b, how);
            json.assign(b.view());
        }))
        return true;
    error = tessary_last_error();
    return false;
}

int show_report(const args& a, std::string_view usage_line, bool text_only, const detail_fn& details) {
    if (a.files.size() != 2)
        return usage(usage_line, a.files.size() < 2 ? "two PDF files are needed" : "too many files");
    const std::optional<std::size_t> context = context_words(a);
    if (!context) return usage(usage_line, "--context needs a number of words");
    const view_style style{colour_wanted(), *context};
    const outcome o = compare_files(a.files[0], a.files[1], a.how);
    if (!o.error.empty()) return trouble(o.error);
    const tessary::diff_result& r = o.list;
    const int status = tessary::report_identical(r, text_only) ? exit_same : exit_different;
    if (a.json) {
        std::string text, error;
        if (!report_json_text(o, text_only, a.how, text, error)) return trouble(error);
        text += '\n';
        put(stdout, text);
        return finish(status);
    }
    std::string out;
    // Files updated after they were first written: which version was read.
    if (r.revisions_a > 0 && r.revisions_b > 0) {
        const std::int32_t revisions[2] = {r.revisions_a, r.revisions_b};
        for (std::size_t k = 0; k < 2; ++k)
            if (revisions[k] > 1)
                out += a.files[k] + ": " + std::to_string(revisions[k]) + " revisions, the newest compared\n";
    }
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
    std::size_t listed = 0;
    std::set<std::int64_t> pages;
    for (const tessary::diff& d : r.items) {
        if (text_only && !tessary::listed_in_text_report(d)) continue;
        ++listed;
        pages.insert(d.page);
        // A detailed record says what changed; the others name their type.
        if (a.how.details)
            detail_lines(out, d, style);
        else
            out += "page " + std::to_string(d.page) + ": " + kind_words(d.kind) + '\n';
        if (details) details(out, d);
    }
    // Pages the flow pushed words over are one line of their own.
    std::vector<std::int32_t> reflowed;
    if (const std::string line = text_only ? std::string() : reflowed_line(r, reflowed); !line.empty()) {
        out += line;
        ++listed;
        pages.insert(reflowed.begin(), reflowed.end());
    }
    if (tessary::report_counts_changes(a.how)) {
        const tessary::change_count c = tessary::report_change_count(r, text_only);
        out += change_summary(c.changes, c.pages) + '\n';
    } else {
        out += summary(listed, pages) + '\n';
    }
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
    "and NO_COLOR is not set, then \"identical\" or a count of the changes.\n"
    "The basic reading (--basic) names each difference (\"page 2: text changed\")\n"
    "and counts the differences.\n"
    "\n"
    "  --json                print the library's JSON report instead\n"
    "  --context N           show N words (at most 10) around each change\n",
    "Exit status: 0 identical, 1 different, 2 trouble.\n",
    {flag::json, flag::basic, flag::options, flag::context},
    run,
};

}  // namespace cli
