// tessary visual: a PDF with the changes marked in red, and a line saying
// where it went.
#include <set>

#include "compare/compare.h"
#include "program.h"
#include "tessary.h"
#include "visual/visual.h"

namespace cli {

namespace {

constexpr std::string_view usage_line = "usage: tessary visual A.pdf B.pdf -o OUT.pdf";

int run(const args& a) {
    if (a.files.size() != 2)
        return usage(usage_line, a.files.size() < 2 ? "two PDF files are needed" : "too many files");
    if (!a.output || a.output->empty()) return usage(usage_line, "-o OUT.pdf is needed");
    // The report is drawn from the difference list, which also gives the
    // summary and the exit status: the pair is compared once.
    tessary_init();
    tessary::diff_result differences;
    if (!tessary::visual_report(a.files[0].c_str(), a.files[1].c_str(), a.output->c_str(), &differences, a.how))
        return trouble(tessary_last_error());
    std::set<std::int64_t> pages;
    for (const auto& d : differences.items) pages.insert(d.page);
    put(stdout, "wrote " + *a.output + " (" + summary(differences.items.size(), pages) + ")\n");
    return finish(differences.identical ? exit_same : exit_different);
}

}  // namespace

const command visual_command = {
    "visual",
    usage_line,
    "usage: tessary visual A.pdf B.pdf -o OUT.pdf\n"
    "\n"
    "Writes OUT.pdf: one page per page position, showing the page of B.pdf (or\n"
    "of A.pdf where B.pdf has none) with the changed regions in translucent red.\n"
    "\n"
    "  -o, --output OUT.pdf  the file to write (required)\n",
    "Exit status: 0 identical, 1 different, 2 trouble.\n",
    {flag::output, flag::basic, flag::options},
    run,
};

}  // namespace cli
