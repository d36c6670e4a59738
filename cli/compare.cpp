// tessary compare: every difference of the two files, one line each.
#include "compare.h"

#include <set>

#include "program.h"
#include "tessary.h"

namespace cli {

namespace {

std::string readable_type(std::string_view type) {
    std::string s(type);
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

std::string report_summary(const report& r) {
    std::set<std::int64_t> pages;
    for (const auto& d : r.differences) pages.insert(d.page);
    return summary(r.differences.size(), pages);
}

constexpr std::string_view usage_line = "usage: tessary compare [--json] A.pdf B.pdf";

int run(const args& a) { return show_report(a, usage_line, tessary_compare_with, {}); }

}  // namespace

int show_report(const args& a, std::string_view usage_line, report_fn library, const detail_fn& details) {
    if (a.files.size() != 2)
        return usage(usage_line, a.files.size() < 2 ? "two PDF files are needed" : "too many files");
    const char* json = library(a.files[0].c_str(), a.files[1].c_str(), options_text(a));
    if (!json) return trouble(tessary_last_error());
    std::string text = json;
    tessary_cleanup();
    auto r = parse_report(text);
    if (!r) return trouble("the library returned a report that cannot be read");
    const int status = r->identical ? exit_same : exit_different;
    if (a.json) {
        text += '\n';
        put(stdout, text);
        return finish(status);
    }
    std::string out;
    for (const auto& d : r->differences) {
        out += "page " + std::to_string(d.page) + ": " + readable_type(d.type) + '\n';
        if (details) details(out, d);
    }
    out += report_summary(*r) + '\n';
    put(stdout, out);
    return finish(status);
}

const command compare_command = {
    "compare",
    usage_line,
    "usage: tessary compare [--json] A.pdf B.pdf\n"
    "\n"
    "Compares page i of A.pdf with page i of B.pdf and prints one line per\n"
    "difference (\"page 2: text changed\"), then \"identical\" or a count.\n"
    "\n"
    "  --json                print the library's JSON report instead\n",
    "Exit status: 0 identical, 1 different, 2 trouble.\n",
    {flag::json, flag::basic, flag::options},
    run,
};

}  // namespace cli
