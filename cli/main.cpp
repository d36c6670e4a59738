// tessary — the command-line program.
//
//   tessary inspect FILE.pdf [--content N]
//   tessary compare [--json] A.pdf B.pdf
//   tessary text [--json] A.pdf B.pdf
//   tessary visual A.pdf B.pdf -o OUT.pdf
//   tessary batch [-j N] [--visual DIR] DIR_A DIR_B | --pairs FILE
//
// Every subcommand also takes --basic and --options JSON, which choose the
// reading; without them the files are read in full.  Exit status as diff
// and cmp have it: 0 identical, 1 different, 2 trouble.
//
// This file finds the subcommand and reads its arguments; each subcommand
// lives in a file of its own (inspect.cpp, compare.cpp, text.cpp,
// visual.cpp, batch.cpp) and args.cpp parses the arguments of all of them.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "args.h"
#include "program.h"

#ifndef TESSARY_VERSION
#define TESSARY_VERSION "unknown"
#endif

namespace {

using namespace cli;

constexpr std::string_view usage_main =
    "usage: tessary {inspect|compare|text|visual|batch} [OPTIONS] FILE...  (tessary --help)";

constexpr std::string_view help_main =
    "tessary compares two PDF files page by page, without rendering them.\n"
    "\n"
    "  tessary compare [--json] A.pdf B.pdf   every difference: size, rotation,\n"
    "                                         images, text, content, pages\n"
    "  tessary text [--json] A.pdf B.pdf      text differences with - / + lines\n"
    "  tessary visual A.pdf B.pdf -o OUT.pdf  a PDF with the changes marked in red\n"
    "  tessary inspect FILE.pdf [--content N] what the library reads in one file\n"
    "  tessary batch DIR_A DIR_B              many pairs at once, one line of JSON\n"
    "  tessary batch --pairs FILE             each, the pairs side by side in two\n"
    "                                         folders or listed in FILE\n"
    "\n"
    "Every subcommand reads in full: text through the fonts' own maps and\n"
    "widths.  --basic gives the basic reading (text as single bytes, widths of\n"
    "the fourteen standard fonts); --options JSON turns features on or off.\n"
    "\n"
    "Exit status: 0 identical, 1 different, 2 trouble (the message goes to\n"
    "standard error).  Each subcommand takes --help.\n"
    "\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n";

// The options every subcommand takes, in the list of its own.
constexpr std::string_view help_reading =
    "  --basic               the basic reading: text as single bytes, widths\n"
    "                        of the fourteen standard fonts\n"
    "  --options JSON        the features an options object turns on or off,\n"
    "                        e.g. '{\"fonts\":false}' (not with --basic);\n"
    "                        without either, every feature is on\n";

constexpr std::array<const command*, 5> commands = {
    &inspect_command, &compare_command, &text_command, &visual_command, &batch_command,
};

int run_command(const command& c, int argc, const char* const* argv) {
    args a;
    if (std::string problem = parse_args(c.accepts, argc, argv, a); !problem.empty()) return usage(c.usage, problem);
    if (a.help) {
        put(stdout, c.help);
        put(stdout, help_reading);
        put(stdout, "\n");
        put(stdout, c.help_status);
        return finish(exit_same);
    }
    if (std::string problem = choose_reading(a); !problem.empty()) return usage(c.usage, problem);
    // A folder given for a PDF is named for what it is, in either reading
    // (the basic reading's library calls it a read error, as it always
    // has); batch takes folders.
    if (c.name != "batch")
        for (const std::string& f : a.files)
            if (std::error_code ec; std::filesystem::is_directory(f, ec)) return trouble("is a directory: " + f);
    return c.run(a);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(usage_main, "no subcommand given");
    const std::string_view sub = argv[1];
    if (sub == "--help" || sub == "-h" || sub == "help") {
        put(stdout, help_main);
        return finish(exit_same);
    }
    if (sub == "--version" || sub == "-V") {
        put(stdout, "tessary " TESSARY_VERSION "\n");
        return finish(exit_same);
    }
    for (const command* c : commands)
        if (sub == c->name) return run_command(*c, argc - 2, argv + 2);
    // What the subcommand parser takes for an option is one here too.
    if (sub.size() >= 2 && sub[0] == '-') return usage(usage_main, "unknown option " + std::string(sub));
    return usage(usage_main, "unknown subcommand " + std::string(sub));
}
