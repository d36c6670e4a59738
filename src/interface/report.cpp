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

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "compare/comparison.h"
#include "document/doc.h"
#include "document/doc_pair.h"
#include "foundation/number_text.h"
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

// A coordinate rounded to hundredths, with no trailing zeros; null for a
// value that is not finite, which JSON cannot hold.
void number(double v, buf& out) {
    if (!std::isfinite(v)) {
        buf_bytes(out, "null");
        return;
    }
    char t[40];
    if (std::fabs(v) >= 1e15) {
        std::snprintf(t, sizeof t, "%.17g", v);
        buf_bytes(out, std::string_view(t));
        return;
    }
    buf_bytes(out, hundredths_text(v));
}

void box(const rect& r, buf& out) {
    buf_bytes(out, "[");
    number(r.x, out);
    buf_bytes(out, ",");
    number(r.y, out);
    buf_bytes(out, ",");
    number(r.w, out);
    buf_bytes(out, ",");
    number(r.h, out);
    buf_bytes(out, "]");
}

void string_member(std::string_view name, std::string_view text, buf& out) {
    buf_bytes(out, ",\"");
    buf_bytes(out, name);
    buf_bytes(out, "\":\"");
    json_escape(text, out);
    buf_bytes(out, "\"");
}

void page_member(std::string_view name, std::int32_t page, buf& out) {
    buf_bytes(out, ",\"");
    buf_bytes(out, name);
    buf_bytes(out, "\":");
    if (page > 0)
        buf_int(out, page);
    else
        buf_bytes(out, "null");
}

void runs(std::string_view name, const std::vector<word_run>& list, buf& out) {
    buf_bytes(out, ",\"");
    buf_bytes(out, name);
    buf_bytes(out, "\":[");
    for (std::size_t k = 0; k < list.size(); ++k) {
        buf_bytes(out, k ? ",{\"text\":\"" : "{\"text\":\"");
        json_escape(list[k].text, out);
        buf_bytes(out, "\",\"box\":");
        box(list[k].box, out);
        buf_bytes(out, "}");
    }
    buf_bytes(out, "]");
}

// The line diff of a text record, from the two halves of its diff text;
// the diff text itself where the halves cannot be told apart.
std::optional<std::string> text_lines(const diff& d) {
    // The words as the page shows them in lines, where the pages had words.
    if (d.has_lines) return line_diff(d.old_lines, d.new_lines);
    const std::string& t = *d.text;
    std::string_view old_text, new_text;
    std::size_t at = 0;
    if (d.old_text_size > 0) {
        if (t.size() < 3 + d.old_text_size) return t;
        old_text = std::string_view(t).substr(2, d.old_text_size);
        at = 3 + d.old_text_size;
    }
    if (d.new_text_size > 0) {
        if (t.size() != at + 2 + d.new_text_size) return t;
        new_text = std::string_view(t).substr(at + 2);
    }
    return line_diff(old_text, new_text);
}

// The members that say what changed (the detailed reading).
void details(const diff& d, buf& out) {
    const std::string_view type(d.type);
    if (type.starts_with("text_")) {
        runs("removed", d.removed_words, out);
        runs("added", d.added_words, out);
        buf_bytes(out, ",\"changes\":[");
        for (std::size_t k = 0; k < d.changes.size(); ++k) {
            const word_change& c = d.changes[k];
            buf_bytes(out, k ? ",{" : "{");
            buf_bytes(out, "\"removed\":\"");
            json_escape(c.removed, out);
            buf_bytes(out, "\"");
            string_member("added", c.added, out);
            string_member("before", c.before, out);
            string_member("after", c.after, out);
            buf_bytes(out, "}");
        }
        buf_bytes(out, "]");
    } else if (type == "dimensions_changed") {
        for (const auto& [name, corners] : {std::pair{",\"from\":[", d.from}, std::pair{"],\"to\":[", d.to}}) {
            buf_bytes(out, std::string_view(name));
            for (int k = 0; k < 4; ++k) {
                if (k) buf_bytes(out, ",");
                number(corners[k], out);
            }
        }
        buf_bytes(out, "]");
    } else if (type == "rotation_changed") {
        buf_bytes(out, ",\"from\":");
        number(d.from[0], out);
        buf_bytes(out, ",\"to\":");
        number(d.to[0], out);
    } else if (type == "image_changed") {
        string_member("kind", std::string_view(d.kind), out);
        buf_bytes(out, ",\"box_a\":");
        box(d.box_a, out);
        buf_bytes(out, ",\"box_b\":");
        box(d.box_b, out);
    } else if (type == "image_added" || type == "image_removed") {
        buf_bytes(out, ",\"box\":");
        box(type == "image_added" ? d.box_b : d.box_a, out);
    }
}

// A field's value: null, a string, or an array of strings.
void field_value_json(const field_value& v, buf& out) {
    switch (v.k) {
        case field_value::kind::none: buf_bytes(out, "null"); return;
        case field_value::kind::text:
        case field_value::kind::name:
            buf_bytes(out, "\"");
            if (!v.items.empty()) json_escape(v.items[0], out);
            buf_bytes(out, "\"");
            return;
        case field_value::kind::list:
            buf_bytes(out, "[");
            for (std::size_t k = 0; k < v.items.size(); ++k) {
                buf_bytes(out, k ? ",\"" : "\"");
                json_escape(v.items[k], out);
                buf_bytes(out, "\"");
            }
            buf_bytes(out, "]");
            return;
    }
}

// The members of the records of what a viewer knows beside the drawing.
void viewer_members(const diff& d, buf& out) {
    const std::string_view type(d.type);
    if (type == "field_changed") string_member("name", d.name, out);
    if (type != "field_changed" && type != "link_changed") return;
    buf_bytes(out, ",\"from\":");
    field_value_json(d.value_a, out);
    buf_bytes(out, ",\"to\":");
    field_value_json(d.value_b, out);
    if (type == "link_changed") {
        buf_bytes(out, ",\"rect\":[");
        for (int k = 0; k < 4; ++k) {
            if (k) buf_bytes(out, ",");
            number(d.corners[k], out);
        }
        buf_bytes(out, "]");
    }
}

void record(const diff& d, bool with_diff, const reading& how, buf& out) {
    buf_bytes(out, "{\"page\":");
    buf_int(out, d.page);
    if (how.details) {
        page_member("page_a", d.page_a, out);
        page_member("page_b", d.page_b, out);
    }
    buf_bytes(out, ",\"type\":\"");
    buf_bytes(out, std::string_view(d.type));
    buf_bytes(out, "\"");
    if (with_diff && d.text) {
        // The detailed reading shows the lines that changed; without
        // memory for them, the whole texts.
        std::optional<std::string> lines;
        if (how.details) lines = text_lines(d);
        buf_bytes(out, ",\"diff\":\"");
        json_escape(lines ? *lines : *d.text, out);
        buf_bytes(out, "\"");
    }
    if (how.details) details(d, out);
    viewer_members(d, out);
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

void report_json(const diff_result& r, bool text_only, buf& out, const reading& how) {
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
        record(d, text_only, how, out);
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

        // The report is written from the finished list.
        comparison c(first, second, how);
        comparison_run(c);
        buf_restart(g_json_buf);
        report_json(c.result, text_only, g_json_buf, how);
        diff_result_free(c.result);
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
