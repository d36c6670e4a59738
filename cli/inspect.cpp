// tessary inspect: what the library reads in one file, as one line of JSON,
// or the decoded content of one page.
//
// The JSON follows the chosen reading: the load (the full reading refuses
// a file that is no PDF) and every page analysis are made with it.  With
// --basic the output is the one the program has always printed, except
// that a file which cannot be loaded is told on standard error, as every
// other subcommand tells it (--json-errors prints it as JSON instead).
//
// Format notes:
// - Numbers are written with "%.17g" (integers plainly), strings escaped
//   as report.h says; the keys and their order never change.
// - "inline_kids" is 1 when the page tree holds page dictionaries written
//   inline, which a comparison refuses; inspect still shows the rest.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "analysis/analysis.h"
#include "document/content.h"
#include "document/doc.h"
#include "interface/state.h"
#include "program.h"
#include "report.h"
#include "tessary.h"

namespace cli {

namespace {

void inspect_objects(std::string& out, const tessary::doc& d) {
    out += "\"objects\":[";
    bool first = true;
    for (const tessary::obj_entry& e : d.objs.items) {
        if (!first) out += ',';
        first = false;
        out += "{\"num\":";
        append_int(out, e.num);
        out += ",\"hdr_pos\":";
        append_int(out, e.hdr_pos);
        out += ",\"body_pos\":";
        append_int(out, e.body_pos);
        out += ",\"stream_pos\":";
        append_int(out, e.stream_pos);
        out += ",\"data_start\":";
        append_int(out, e.data_start);
        out += ",\"data_end\":";
        append_int(out, e.data_end);
        out += ",\"endobj_pos\":";
        append_int(out, e.endobj_pos);
        out += ",\"is_stream\":";
        out += e.is_stream ? '1' : '0';
        out += ",\"in_objstm\":";
        out += e.in_objstm ? '1' : '0';
        out += ",\"text_len\":";
        append_int(out, e.text_len);
        out += '}';
    }
    out += ']';
}

// ,"x":X,"y":Y,"w":W,"h":H
void append_box(std::string& out, double x, double y, double w, double h) {
    out += ",\"x\":";
    append_double(out, x);
    out += ",\"y\":";
    append_double(out, y);
    out += ",\"w\":";
    append_double(out, w);
    out += ",\"h\":";
    append_double(out, h);
}

void inspect_analysis(std::string& out, const tessary::doc& d, int index, const tessary::reading& how) {
    tessary::page_analysis pa;
    tessary::analyze_page(d, index, pa, how);
    out += "\"analysis\":{\"text\":\"";
    append_escaped(out, pa.text);
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, pa.content_hash);
    out += "\",\"content_hash\":\"";
    out += hash;
    out += "\",\"words\":[";
    for (std::size_t i = 0; i < pa.words.size(); ++i) {
        const tessary::word& w = pa.words[i];
        if (i) out += ',';
        out += "{\"text\":\"";
        append_escaped(out, w.text);
        out += '"';
        append_box(out, w.x, w.y, w.w, w.h);
        out += ",\"font_size\":";
        append_double(out, w.font_size);
        out += '}';
    }
    out += "],\"images\":[";
    for (std::size_t i = 0; i < pa.images.size(); ++i) {
        const tessary::image& im = pa.images[i];
        if (i) out += ',';
        out += "{\"name\":\"";
        append_escaped(out, std::string_view(im.name, strnlen(im.name, sizeof im.name)));
        out += '"';
        append_box(out, im.x, im.y, im.w, im.h);
        out += '}';
    }
    out += "]}";
    tessary::page_analysis_free(pa);
}

void inspect_pages(std::string& out, const tessary::doc& d, const tessary::reading& how) {
    out += "\"pages\":[";
    for (int i = 0; i < d.page_count(); ++i) {
        const tessary::page& p = d.pages[static_cast<std::size_t>(i)];
        if (i) out += ',';
        out += "{\"obj_num\":";
        append_int(out, p.obj_num);
        out += ",\"box\":[";
        append_double(out, p.box_x);
        out += ',';
        append_double(out, p.box_y);
        out += ',';
        append_double(out, p.box_w);
        out += ',';
        append_double(out, p.box_h);
        out += "],\"rotation\":";
        append_int(out, p.rotation);
        out += ",\"content_refs\":[";
        for (std::size_t k = 0; k < p.content_refs.size(); ++k) {
            if (k) out += ',';
            append_int(out, p.content_refs[k]);
        }
        out += "],";
        inspect_analysis(out, d, i, how);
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

constexpr std::string_view usage_line = "usage: tessary inspect FILE.pdf [--content N]";

int run(const args& a) {
    if (a.files.size() != 1) return usage(usage_line, a.files.empty() ? "missing FILE.pdf" : "too many files");
    long wanted = 0;
    if (a.content) {
        wanted = page_number(*a.content);
        if (wanted == 0 && a.content->find_first_not_of("0123456789") != std::string::npos)
            return usage(usage_line, "--content needs a page number");
    }
    tessary::doc d;
    tessary_init();
    if (!tessary::doc_load(a.files[0].c_str(), d, a.how)) {
        if (!a.json_errors || a.content) return trouble(tessary_last_error());
        std::string out = "{\"error\":\"";
        append_escaped(out, tessary_last_error());
        out += "\"}\n";
        put(stdout, out);
        return finish(exit_trouble);
    }
    const int inline_kids = tessary::g_inline_kids != 0 || d.inline_kids ? 1 : 0;
    tessary::g_inline_kids = 0;

    if (a.content) {
        if (wanted < 1 || wanted > d.page_count()) {
            tessary::doc_free(d);
            return trouble("no such page");
        }
        tessary::buf content;
        const tessary::page& p = d.pages[static_cast<std::size_t>(wanted - 1)];
        if (a.how.revisions)
            tessary::get_page_content_full(d, p, content);
        else
            tessary::get_page_content(d.bytes(), d.objs, p, content);
        put(stdout, content.view());
        tessary::doc_free(d);
        return finish(exit_same);
    }

    std::string out = "{\"size\":";
    append_int(out, d.size);
    out += ",\"root\":";
    append_int(out, d.root);
    out += ",\"encrypted\":";
    append_int(out, d.encrypted);
    out += ",\"catalog\":";
    append_int(out, d.catalog);
    out += ",\"max_objnum\":";
    append_int(out, d.max_objnum);
    out += ",\"inline_kids\":";
    append_int(out, inline_kids);
    out += ',';
    inspect_objects(out, d);
    out += ',';
    inspect_pages(out, d, a.how);
    out += "}\n";
    tessary::doc_free(d);
    put(stdout, out);
    return finish(exit_same);
}

}  // namespace

const command inspect_command = {
    "inspect",
    usage_line,
    "usage: tessary inspect FILE.pdf [--content N]\n"
    "\n"
    "Prints one line of JSON describing what the library read in FILE.pdf: the\n"
    "file size, the catalog, every indexed object and every page with its box,\n"
    "rotation, content streams and analysis (text, words, images, fingerprint).\n"
    "\n"
    "  --content N           write the decoded content of page N (from 1)\n"
    "                        instead, exactly the bytes the library interprets\n"
    "  --json-errors         say why the file cannot be loaded as\n"
    "                        {\"error\":\"...\"} on standard output instead\n",
    "Exit status 0; 2 when the file cannot be loaded (the message goes to\n"
    "standard error) or page N does not exist.\n",
    {flag::content, flag::basic, flag::options, flag::json_errors},
    run,
};

}  // namespace cli
