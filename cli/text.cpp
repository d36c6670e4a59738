// tessary text: the text differences of the two files, each with the old
// and the new page text, coloured on a terminal.
#include <optional>
#include <string_view>

#include "compare.h"
#include "interface/report.h"
#include "program.h"
#include "tessary.h"
#include "view.h"

namespace cli {

namespace {

// The diff text of a text record is "- OLD\n+ NEW" (either half may be
// missing); the page texts may hold line feeds of their own, so each half
// is printed as a block of lines in its colour.
void print_diff(std::string& out, tessary::diff_kind kind, std::string_view diff, bool colour) {
    std::string_view rest = diff;
    std::string_view old_half, new_half;
    if (kind == tessary::diff_kind::text_added) {
        new_half = rest;
    } else if (kind == tessary::diff_kind::text_removed) {
        old_half = rest;
    } else {
        std::size_t cut = rest.find("\n+ ");
        if (cut == std::string_view::npos) {
            old_half = rest;
        } else {
            old_half = rest.substr(0, cut);
            new_half = rest.substr(cut + 1);
        }
    }
    auto block = [&](std::string_view half, const char* on) {
        while (!half.empty()) {
            std::size_t nl = half.find('\n');
            std::string_view line = half.substr(0, nl);
            out += "  ";
            if (colour) out += on;
            out += line;
            if (colour) out += "\033[0m";
            out += '\n';
            if (nl == std::string_view::npos) break;
            half.remove_prefix(nl + 1);
        }
    };
    block(old_half, "\033[31m");
    block(new_half, "\033[32m");
}

constexpr std::string_view usage_line = "usage: tessary text [--json] [--context N] A.pdf B.pdf";

int run(const args& a) {
    const bool colour = colour_wanted();
    return show_report(a, usage_line, true, [colour, &a](std::string& out, const tessary::diff& d) {
        // The diff text as the text report gives it, up to its first NUL.
        std::optional<std::string> lines;
        const std::string* diff = tessary::report_diff_text(d, a.how, lines);
        if (!diff) return;
        const std::string_view text = std::string_view(*diff).substr(0, diff->find('\0'));
        if (a.how.details)
            detail_diff(out, text, colour);
        else
            print_diff(out, d.kind, text, colour);
    });
}

}  // namespace

const command text_command = {
    "text",
    usage_line,
    "usage: tessary text [--json] [--context N] A.pdf B.pdf\n"
    "\n"
    "Compares the text of A.pdf and B.pdf page by page and prints each change\n"
    "of the words on a line (\"page 2: \"Tuesday\" → \"Thursday\"\"), then the\n"
    "lines of text that changed, old (\"- \") and new (\"+ \"), with a line of\n"
    "context, coloured when standard output is a terminal and NO_COLOR is not\n"
    "set.  Added and removed pages are listed too; other differences are not.\n"
    "The basic reading (--basic) prints \"page N: text changed\" and both page\n"
    "texts instead.\n"
    "\n"
    "  --json                print the library's JSON report instead\n"
    "  --context N           show N words (at most 10) around each change\n",
    "Exit status: 0 identical text, 1 different, 2 trouble.\n",
    {flag::json, flag::basic, flag::options, flag::context},
    run,
};

}  // namespace cli
