// tessary — the command-line program.
//
//   tessary inspect FILE.pdf [--content N]
//   tessary compare [--json] A.pdf B.pdf
//   tessary text [--json] A.pdf B.pdf
//   tessary visual A.pdf B.pdf -o OUT.pdf
//
// Exit status as diff and cmp have it: 0 identical, 1 different, 2 trouble.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "compare/compare.h"
#include "document/content.h"
#include "document/doc.h"
#include "interface/state.h"
#include "report.h"
#include "tessary.h"
#include "visual/visual.h"

#ifndef TESSARY_VERSION
#define TESSARY_VERSION "unknown"
#endif

namespace {

constexpr int exit_same = 0;
constexpr int exit_different = 1;
constexpr int exit_trouble = 2;

constexpr std::string_view usage_main =
    "usage: tessary {inspect|compare|text|visual} [OPTIONS] FILE...  (tessary --help)";
constexpr std::string_view usage_inspect = "usage: tessary inspect FILE.pdf [--content N]";
constexpr std::string_view usage_compare = "usage: tessary compare [--json] A.pdf B.pdf";
constexpr std::string_view usage_text = "usage: tessary text [--json] A.pdf B.pdf";
constexpr std::string_view usage_visual = "usage: tessary visual A.pdf B.pdf -o OUT.pdf";

constexpr std::string_view help_main =
    "tessary compares two PDF files page by page, without rendering them.\n"
    "\n"
    "  tessary compare [--json] A.pdf B.pdf   every difference: size, rotation,\n"
    "                                         images, text, content, pages\n"
    "  tessary text [--json] A.pdf B.pdf      text differences with - / + lines\n"
    "  tessary visual A.pdf B.pdf -o OUT.pdf  a PDF with the changes marked in red\n"
    "  tessary inspect FILE.pdf [--content N] what the library reads in one file\n"
    "\n"
    "Exit status: 0 identical, 1 different, 2 trouble (the message goes to\n"
    "standard error).  Each subcommand takes --help.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n";

constexpr std::string_view help_inspect =
    "usage: tessary inspect FILE.pdf [--content N]\n"
    "\n"
    "Prints one line of JSON describing what the library read in FILE.pdf: the\n"
    "file size, the catalog, every indexed object and every page with its box,\n"
    "rotation, content streams and analysis (text, words, images, fingerprint).\n"
    "\n"
    "  --content N  write the decoded content of page N (from 1) instead,\n"
    "               exactly the bytes the library interprets\n"
    "\n"
    "Exit status 0; 2 when the file cannot be loaded ({\"error\":\"...\"} is\n"
    "printed) or page N does not exist.\n";

constexpr std::string_view help_compare =
    "usage: tessary compare [--json] A.pdf B.pdf\n"
    "\n"
    "Compares page i of A.pdf with page i of B.pdf and prints one line per\n"
    "difference (\"page 2: text changed\"), then \"identical\" or a count.\n"
    "\n"
    "  --json  print the library's JSON report instead\n"
    "\n"
    "Exit status: 0 identical, 1 different, 2 trouble.\n";

constexpr std::string_view help_text =
    "usage: tessary text [--json] A.pdf B.pdf\n"
    "\n"
    "Compares the text of A.pdf and B.pdf page by page and prints each text\n"
    "difference with its old (\"- \") and new (\"+ \") page text, coloured when\n"
    "standard output is a terminal and NO_COLOR is not set.  Added and removed\n"
    "pages are listed too; other differences are not.\n"
    "\n"
    "  --json  print the library's JSON report instead\n"
    "\n"
    "Exit status: 0 identical text, 1 different, 2 trouble.\n";

constexpr std::string_view help_visual =
    "usage: tessary visual A.pdf B.pdf -o OUT.pdf\n"
    "\n"
    "Writes OUT.pdf: one page per page position, showing the page of B.pdf (or\n"
    "of A.pdf where B.pdf has none) with the changed regions in translucent red.\n"
    "\n"
    "  -o, --output OUT.pdf  the file to write (required)\n"
    "\n"
    "Exit status: 0 identical, 1 different, 2 trouble.\n";

void put(FILE* f, std::string_view s) { std::fwrite(s.data(), 1, s.size(), f); }

int usage(std::string_view line, std::string_view problem = {}) {
    if (!problem.empty()) std::fprintf(stderr, "tessary: %.*s\n", static_cast<int>(problem.size()), problem.data());
    put(stderr, line);
    put(stderr, "\n");
    return exit_trouble;
}

int trouble(std::string_view message) {
    if (message.empty()) message = "unknown error";
    std::fprintf(stderr, "tessary: %.*s\n", static_cast<int>(message.size()), message.data());
    return exit_trouble;
}

// Standard output must have reached its destination for a status of 0/1.
int finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tessary: cannot write to standard output: %s\n", std::strerror(errno));
        return exit_trouble;
    }
    return status;
}

// The arguments of one subcommand: flags it knows and the rest in order.
struct parsed_args {
    bool help = false;
    bool json = false;
    std::string content;  // inspect --content N
    bool has_content = false;
    std::string output;   // visual -o
    bool has_output = false;
    std::vector<std::string> files;
    std::string error;    // a problem with the arguments
};

enum class command { inspect, compare, text, visual };

parsed_args parse_args(command cmd, int argc, char** argv) {
    parsed_args a;
    bool options_done = false;
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            a.files.emplace_back(arg);
            continue;
        }
        auto value = [&](std::string_view name, std::string& into, bool& has) {
            // "--name=V", "--name V" (and "-o V", "-oV" for the output)
            if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                arg[name.size()] == '=') {
                into = std::string(arg.substr(name.size() + 1));
                has = true;
                return true;
            }
            if (arg != name) return false;
            if (i + 1 >= argc) {
                a.error = "option " + std::string(name) + " needs a value";
                return true;
            }
            into = argv[++i];
            has = true;
            return true;
        };
        if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            a.help = true;
        } else if (arg == "--json" && (cmd == command::compare || cmd == command::text)) {
            a.json = true;
        } else if (cmd == command::inspect && value("--content", a.content, a.has_content)) {
        } else if (cmd == command::visual && value("--output", a.output, a.has_output)) {
        } else if (cmd == command::visual && value("-o", a.output, a.has_output)) {
        } else if (cmd == command::visual && arg.size() > 2 && arg.substr(0, 2) == "-o") {
            a.output = std::string(arg.substr(2));
            a.has_output = true;
        } else {
            a.error = "unknown option " + std::string(arg);
        }
        if (!a.error.empty()) break;
    }
    return a;
}

// ---------------------------------------------------------------- inspect

void inspect_objects(std::string& out, const tessary::doc& d) {
    out += "\"objects\":[";
    bool first = true;
    for (const tessary::obj_entry& e : d.objs.items) {
        if (!first) out += ',';
        first = false;
        out += "{\"num\":";
        cli::append_int(out, e.num);
        out += ",\"hdr_pos\":";
        cli::append_int(out, e.hdr_pos);
        out += ",\"body_pos\":";
        cli::append_int(out, e.body_pos);
        out += ",\"stream_pos\":";
        cli::append_int(out, e.stream_pos);
        out += ",\"data_start\":";
        cli::append_int(out, e.data_start);
        out += ",\"data_end\":";
        cli::append_int(out, e.data_end);
        out += ",\"endobj_pos\":";
        cli::append_int(out, e.endobj_pos);
        out += ",\"is_stream\":";
        out += e.is_stream ? '1' : '0';
        out += ",\"in_objstm\":";
        out += e.in_objstm ? '1' : '0';
        out += ",\"text_len\":";
        cli::append_int(out, e.text_len);
        out += '}';
    }
    out += ']';
}

// ,"x":X,"y":Y,"w":W,"h":H
void append_box(std::string& out, double x, double y, double w, double h) {
    out += ",\"x\":";
    cli::append_double(out, x);
    out += ",\"y\":";
    cli::append_double(out, y);
    out += ",\"w\":";
    cli::append_double(out, w);
    out += ",\"h\":";
    cli::append_double(out, h);
}

void inspect_analysis(std::string& out, const tessary::doc& d, int index) {
    tessary::page_analysis pa;
    tessary::analyze_page(d, index, pa);
    out += "\"analysis\":{\"text\":\"";
    cli::append_escaped(out, pa.text);
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, pa.content_hash);
    out += "\",\"content_hash\":\"";
    out += hash;
    out += "\",\"words\":[";
    for (std::size_t i = 0; i < pa.words.size(); ++i) {
        const tessary::word& w = pa.words[i];
        if (i) out += ',';
        out += "{\"text\":\"";
        cli::append_escaped(out, w.text);
        out += '"';
        append_box(out, w.x, w.y, w.w, w.h);
        out += ",\"font_size\":";
        cli::append_double(out, w.font_size);
        out += '}';
    }
    out += "],\"images\":[";
    for (std::size_t i = 0; i < pa.images.size(); ++i) {
        const tessary::image& im = pa.images[i];
        if (i) out += ',';
        out += "{\"name\":\"";
        cli::append_escaped(out, std::string_view(im.name, strnlen(im.name, sizeof im.name)));
        out += '"';
        append_box(out, im.x, im.y, im.w, im.h);
        out += '}';
    }
    out += "]}";
    tessary::page_analysis_free(pa);
}

void inspect_pages(std::string& out, const tessary::doc& d) {
    out += "\"pages\":[";
    for (int i = 0; i < d.page_count(); ++i) {
        const tessary::page& p = d.pages[static_cast<std::size_t>(i)];
        if (i) out += ',';
        out += "{\"obj_num\":";
        cli::append_int(out, p.obj_num);
        out += ",\"box\":[";
        cli::append_double(out, p.box_x);
        out += ',';
        cli::append_double(out, p.box_y);
        out += ',';
        cli::append_double(out, p.box_w);
        out += ',';
        cli::append_double(out, p.box_h);
        out += "],\"rotation\":";
        cli::append_int(out, p.rotation);
        out += ",\"content_refs\":[";
        for (std::size_t k = 0; k < p.content_refs.size(); ++k) {
            if (k) out += ',';
            cli::append_int(out, p.content_refs[k]);
        }
        out += "],";
        inspect_analysis(out, d, i);
        out += '}';
    }
    out += ']';
}

// A page number of decimal digits only, from 1; 0 when it is not one.
long page_number(std::string_view s) {
    if (s.empty() || s.size() > 9) return 0;
    long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

int cmd_inspect(const parsed_args& a) {
    if (a.files.size() != 1) return usage(usage_inspect, a.files.empty() ? "missing FILE.pdf" : "too many files");
    long wanted = 0;
    if (a.has_content) {
        wanted = page_number(a.content);
        if (wanted == 0 && a.content.find_first_not_of("0123456789") != std::string::npos)
            return usage(usage_inspect, "--content needs a page number");
    }
    tessary::doc d;
    tessary_init();
    if (!tessary::doc_load(a.files[0].c_str(), d)) {
        if (a.has_content) return trouble(tessary_last_error());
        std::string out = "{\"error\":\"";
        cli::append_escaped(out, tessary_last_error());
        out += "\"}\n";
        put(stdout, out);
        return finish(exit_trouble);
    }
    const int inline_kids = tessary::g_inline_kids != 0 ? 1 : 0;
    tessary::g_inline_kids = 0;

    if (a.has_content) {
        if (wanted < 1 || wanted > d.page_count()) {
            tessary::doc_free(d);
            return trouble("no such page");
        }
        tessary::buf content;
        tessary::get_page_content(d.bytes(), d.objs, d.pages[static_cast<std::size_t>(wanted - 1)], content);
        put(stdout, content.view());
        tessary::doc_free(d);
        return finish(exit_same);
    }

    std::string out = "{\"size\":";
    cli::append_int(out, d.size);
    out += ",\"root\":";
    cli::append_int(out, d.root);
    out += ",\"encrypted\":";
    cli::append_int(out, d.encrypted);
    out += ",\"catalog\":";
    cli::append_int(out, d.catalog);
    out += ",\"max_objnum\":";
    cli::append_int(out, d.max_objnum);
    out += ",\"inline_kids\":";
    cli::append_int(out, inline_kids);
    out += ',';
    inspect_objects(out, d);
    out += ',';
    inspect_pages(out, d);
    out += "}\n";
    tessary::doc_free(d);
    put(stdout, out);
    return finish(exit_same);
}

// ---------------------------------------------------------------- reports

bool colour_wanted() { return isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr; }

std::string readable_type(std::string_view type) {
    std::string s(type);
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

// "identical", or how many differences on how many pages.
std::string summary(std::size_t n, const std::set<std::int64_t>& pages) {
    if (n == 0) return "identical";
    const std::size_t m = pages.size();
    return std::to_string(n) + (n == 1 ? " difference on " : " differences on ") + std::to_string(m) +
           (m == 1 ? " page" : " pages");
}

std::string summary(const cli::report& r) {
    std::set<std::int64_t> pages;
    for (const auto& d : r.differences) pages.insert(d.page);
    return summary(r.differences.size(), pages);
}

// The diff text of a text record is "- OLD\n+ NEW" (either half may be
// missing); the page texts may hold line feeds of their own, so each half
// is printed as a block of lines in its colour.
void print_diff(std::string& out, const std::string& type, const std::string& diff, bool colour) {
    std::string_view rest = diff;
    std::string_view old_half, new_half;
    if (type == "text_added") {
        new_half = rest;
    } else if (type == "text_removed") {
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

using report_fn = const char* (*)(const char*, const char*);

int cmd_report(command cmd, const parsed_args& a) {
    std::string_view use = cmd == command::compare ? usage_compare : usage_text;
    if (a.files.size() != 2)
        return usage(use, a.files.size() < 2 ? "two PDF files are needed" : "too many files");
    report_fn fn = cmd == command::compare ? tessary_compare : tessary_text;
    const char* json = fn(a.files[0].c_str(), a.files[1].c_str());
    if (!json) return trouble(tessary_last_error());
    std::string text = json;
    tessary_cleanup();
    auto r = cli::parse_report(text);
    if (!r) return trouble("the library returned a report that cannot be read");
    const int status = r->identical ? exit_same : exit_different;
    if (a.json) {
        text += '\n';
        put(stdout, text);
        return finish(status);
    }
    const bool colour = cmd == command::text && colour_wanted();
    std::string out;
    for (const auto& d : r->differences) {
        out += "page " + std::to_string(d.page) + ": " + readable_type(d.type) + '\n';
        if (cmd == command::text && d.diff) print_diff(out, d.type, *d.diff, colour);
    }
    out += summary(*r) + '\n';
    put(stdout, out);
    return finish(status);
}

int cmd_visual(const parsed_args& a) {
    if (a.files.size() != 2)
        return usage(usage_visual, a.files.size() < 2 ? "two PDF files are needed" : "too many files");
    if (!a.has_output || a.output.empty()) return usage(usage_visual, "-o OUT.pdf is needed");
    // The report is drawn from the difference list, which also gives the
    // summary and the exit status: the pair is compared once.
    tessary::diff_result differences;
    if (!tessary::visual_report(a.files[0].c_str(), a.files[1].c_str(), a.output.c_str(), &differences))
        return trouble(tessary_last_error());
    std::set<std::int64_t> pages;
    for (const auto& d : differences.items) pages.insert(d.page);
    put(stdout, "wrote " + a.output + " (" + summary(differences.items.size(), pages) + ")\n");
    return finish(differences.identical ? exit_same : exit_different);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(usage_main, "no subcommand given");
    std::string_view sub = argv[1];
    if (sub == "--help" || sub == "-h" || sub == "help") {
        put(stdout, help_main);
        return finish(exit_same);
    }
    if (sub == "--version") {
        put(stdout, "tessary " TESSARY_VERSION "\n");
        return finish(exit_same);
    }
    struct entry {
        std::string_view name;
        command cmd;
        std::string_view usage, help;
    };
    static constexpr entry table[] = {
        {"inspect", command::inspect, usage_inspect, help_inspect},
        {"compare", command::compare, usage_compare, help_compare},
        {"text", command::text, usage_text, help_text},
        {"visual", command::visual, usage_visual, help_visual},
    };
    for (const entry& e : table) {
        if (sub != e.name) continue;
        parsed_args a = parse_args(e.cmd, argc - 2, argv + 2);
        if (!a.error.empty()) return usage(e.usage, a.error);
        if (a.help) {
            put(stdout, e.help);
            return finish(exit_same);
        }
        switch (e.cmd) {
            case command::inspect: return cmd_inspect(a);
            case command::compare:
            case command::text: return cmd_report(e.cmd, a);
            case command::visual: return cmd_visual(a);
        }
    }
    return usage(usage_main, "unknown subcommand " + std::string(sub));
}
