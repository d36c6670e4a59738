// tessary_compare and tessary_text: load both documents, compare them and
// return the difference list as one line of JSON.
//
// The two reports differ in what they list and how they decide
// "identical": the full report lists every record and follows the list's
// own flag; the text report lists only text differences and surplus pages,
// with the diff text of each, and is identical when it lists nothing.
//
// Format notes:
// - No whitespace and no line end anywhere; numbers in plain decimal.
// - The type text is written as it is: the type names need no escaping.
// - Diff texts are escaped byte by byte; bytes of 0x7F and above pass
//   unchanged, so the report is UTF-8 exactly when the page texts are.
#include "interface/report.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "document/doc.h"
#include "document/doc_pair.h"
#include "interface/options.h"
#include "interface/state.h"
#include "tessary.h"

namespace tessary {

namespace {

// Whether the text report lists a record of this type.
bool listed_in_text_report(const diff& d) {
    return std::strncmp(d.type, "text_", 5) == 0 || std::strcmp(d.type, "page_added") == 0 ||
           std::strcmp(d.type, "page_removed") == 0;
}

// The escape of one byte, or an empty view for a byte written as it is.
std::string_view escape_of(unsigned char c, char (&scratch)[8]) {
    switch (c) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: break;
    }
    if (c >= 0x20) return {};
    std::snprintf(scratch, sizeof scratch, "\\u%04x", static_cast<unsigned>(c));
    return std::string_view(scratch, 6);
}

void record(const diff& d, bool with_diff, buf& out) {
    buf_bytes(out, "{\"page\":");
    buf_int(out, d.page);
    buf_bytes(out, ",\"type\":\"");
    buf_bytes(out, std::string_view(d.type));
    buf_bytes(out, "\"");
    if (with_diff && d.text) {
        buf_bytes(out, ",\"diff\":\"");
        json_escape(*d.text, out);
        buf_bytes(out, "\"");
    }
    buf_bytes(out, "}");
}

}  // namespace

void json_escape(std::string_view text, buf& out) {
    text = text.substr(0, text.find('\0'));
    // Runs of bytes that need no escape go out in one append.
    std::size_t run = 0;
    char scratch[8];
    for (std::size_t k = 0; k < text.size(); ++k) {
        const std::string_view esc = escape_of(static_cast<unsigned char>(text[k]), scratch);
        if (esc.empty()) continue;
        buf_bytes(out, text.substr(run, k - run));
        buf_bytes(out, esc);
        run = k + 1;
    }
    buf_bytes(out, text.substr(run));
}

void report_json(const diff_result& r, bool text_only, buf& out) {
    bool identical = r.identical != 0;
    if (text_only) {
        identical = true;
        for (const diff& d : r.items)
            if (listed_in_text_report(d)) identical = false;
    }
    buf_bytes(out, "{\"identical\":");
    buf_bytes(out, identical ? std::string_view("true") : std::string_view("false"));
    buf_bytes(out, ",\"pages_compared\":");
    buf_int(out, r.pages_compared);
    if (r.revisions_a > 0 && r.revisions_b > 0) {
        // The full reading's count of each file's updates.
        buf_bytes(out, ",\"revisions\":[");
        buf_int(out, r.revisions_a);
        buf_bytes(out, ",");
        buf_int(out, r.revisions_b);
        buf_bytes(out, "]");
    }
    buf_bytes(out, ",\"differences\":[");
    bool first = true;
    for (const diff& d : r.items) {
        if (text_only && !listed_in_text_report(d)) continue;
        if (!first) buf_bytes(out, ",");
        first = false;
        record(d, text_only, out);
    }
    buf_bytes(out, "]}");
}

namespace {

// The common path of both reports: null with the error text set, or the
// report in g_json_buf.  The result buffer is only restarted once the
// comparison is done, so a failed call leaves the previous text readable.
const char* run_report(const char* path_a, const char* path_b, bool text_only, const reading& how) {
    try {
        doc first, second;
        if (!load_doc_pair(path_a, path_b, first, second, how)) return nullptr;

        diff_result result;
        compare_docs(first, second, result, true, {}, how);
        buf_restart(g_json_buf);
        report_json(result, text_only, g_json_buf);
        diff_result_free(result);
        return g_json_buf.data;
    } catch (const std::bad_alloc&) {
        set_error("out of memory");
    } catch (const std::length_error&) {
        set_error("out of memory");
    } catch (...) {
        set_error("internal error");
    }
    g_inline_kids = 0;
    return nullptr;
}

// The _with form: the options are read first, and a call whose options
// are refused touches nothing but the error text.
const char* run_report_with(const char* path_a, const char* path_b, bool text_only, const char* options) {
    tessary_init();
    reading how;
    if (!read_options(options, how)) return nullptr;
    return run_report(path_a, path_b, text_only, how);
}

}  // namespace

bool read_options(const char* options, reading& how) {
    std::string problem;
    if (options_parse(options, how, problem)) return true;
    set_error("invalid options: %s", problem.c_str());
    return false;
}

}  // namespace tessary

extern "C" {

TESSARY_API const char* tessary_compare(const char* path_a, const char* path_b) {
    tessary_init();
    return tessary::run_report(path_a, path_b, false, tessary::reading::basic());
}

TESSARY_API const char* tessary_text(const char* path_a, const char* path_b) {
    tessary_init();
    return tessary::run_report(path_a, path_b, true, tessary::reading::basic());
}

TESSARY_API const char* tessary_compare_with(const char* path_a, const char* path_b, const char* options) {
    return tessary::run_report_with(path_a, path_b, false, options);
}

TESSARY_API const char* tessary_text_with(const char* path_a, const char* path_b, const char* options) {
    return tessary::run_report_with(path_a, path_b, true, options);
}

}  // extern "C"
