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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "document/doc.h"
#include "document/doc_pair.h"
#include "foundation/number_text.h"
#include "interface/options.h"
#include "interface/state.h"
#include "tessary.h"

namespace tessary {

namespace {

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

// The escaped text handed to put piece by piece: runs of bytes that need
// no escape go out in one piece.
template <class Put>
void escape_pieces(std::string_view text, Put&& put) {
    text = text.substr(0, text.find('\0'));
    std::size_t run = 0;
    char scratch[8];
    for (std::size_t k = 0; k < text.size(); ++k) {
        const std::string_view esc = escape_of(static_cast<unsigned char>(text[k]), scratch);
        if (esc.empty()) continue;
        put(text.substr(run, k - run));
        put(esc);
        run = k + 1;
    }
    put(text.substr(run));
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

void corners(const double (&c)[4], buf& out) {
    buf_bytes(out, "[");
    for (int k = 0; k < 4; ++k) {
        if (k) buf_bytes(out, ",");
        number(c[k], out);
    }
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
std::optional<std::string> text_lines(const text_diff& d) {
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

// A list of boxes as a member: ,"name":[[x,y,w,h],…].
void regions(std::string_view name, const std::vector<rect>& boxes, buf& out) {
    buf_bytes(out, ",\"");
    buf_bytes(out, name);
    buf_bytes(out, "\":[");
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        if (k) buf_bytes(out, ",");
        box(boxes[k], out);
    }
    buf_bytes(out, "]");
}

void text_details(const text_diff& t, bool flow, buf& out) {
    runs("removed", t.removed_words, out);
    runs("added", t.added_words, out);
    buf_bytes(out, ",\"changes\":[");
    for (std::size_t k = 0; k < t.changes.size(); ++k) {
        const word_change& c = t.changes[k];
        buf_bytes(out, k ? ",{" : "{");
        buf_bytes(out, "\"removed\":\"");
        json_escape(c.removed, out);
        buf_bytes(out, "\"");
        string_member("added", c.added, out);
        string_member("before", c.before, out);
        string_member("after", c.after, out);
        if (flow) {
            // The flow match says where the change's words stand.
            page_member("page_a", c.page_a, out);
            page_member("page_b", c.page_b, out);
        }
        buf_bytes(out, "}");
    }
    buf_bytes(out, "]");
}


// The members that say what changed (the detailed reading).
void details(const diff& d, const reading& how, buf& out) {
    if (const text_diff* t = d.as<text_diff>()) {
        text_details(*t, how.flow, out);
    } else if (const move_diff* m = d.as<move_diff>()) {
        string_member("text", m->text, out);
        regions("box_a", m->box_a, out);
        regions("box_b", m->box_b, out);
    } else if (const size_diff* s = d.as<size_diff>()) {
        buf_bytes(out, ",\"from\":");
        corners(s->from, out);
        buf_bytes(out, ",\"to\":");
        corners(s->to, out);
    } else if (const rotation_diff* r = d.as<rotation_diff>()) {
        buf_bytes(out, ",\"from\":");
        number(r->from, out);
        buf_bytes(out, ",\"to\":");
        number(r->to, out);
    } else if (const image_diff* i = d.as<image_diff>()) {
        if (d.kind == diff_kind::image_changed) {
            string_member("kind", image_change_name(i->how), out);
            buf_bytes(out, ",\"box_a\":");
            box(i->box_a, out);
            buf_bytes(out, ",\"box_b\":");
            box(i->box_b, out);
        } else {
            buf_bytes(out, ",\"box\":");
            box(d.kind == diff_kind::image_added ? i->box_b : i->box_a, out);
        }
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

void from_to(const field_value& from, const field_value& to, buf& out) {
    buf_bytes(out, ",\"from\":");
    field_value_json(from, out);
    buf_bytes(out, ",\"to\":");
    field_value_json(to, out);
}

// The members of the records of what a viewer knows beside the drawing.
void viewer_members(const diff& d, buf& out) {
    if (const field_diff* f = d.as<field_diff>()) {
        string_member("name", f->name, out);
        from_to(f->from, f->to, out);
    } else if (const link_diff* l = d.as<link_diff>()) {
        from_to(l->from, l->to, out);
        buf_bytes(out, ",\"rect\":");
        corners(l->where.corners, out);
    }
}

// The members of a style that differ, as an object.
void style_object(const style_values& v, buf& out) {
    std::string_view before = "{\"";
    auto key = [&](std::string_view name) {
        buf_bytes(out, before);
        buf_bytes(out, name);
        buf_bytes(out, "\":");
        before = ",\"";
    };
    if (v.font) {
        key("font");
        buf_bytes(out, "\"");
        json_escape(*v.font, out);
        buf_bytes(out, "\"");
    }
    if (v.size) key("size"), number(*v.size, out);
    if (v.colour) key("colour"), buf_bytes(out, "\"" + style_colour_name(*v.colour) + "\"");
    if (v.render) key("render"), buf_int(out, *v.render);
    buf_bytes(out, before == "{\"" ? "{}" : "}");
}

// The words of a style_changed record.
void style_members(const diff& d, buf& out) {
    const style_diff* s = d.as<style_diff>();
    if (!s) return;
    buf_bytes(out, ",\"words\":[");
    for (std::size_t k = 0; k < s->words.size(); ++k) {
        const style_word& w = s->words[k];
        buf_bytes(out, k ? ",{\"text\":\"" : "{\"text\":\"");
        json_escape(w.text, out);
        buf_bytes(out, "\"");
        for (const auto& [name, r] : {std::pair{",\"box_a\":", &w.box_a}, std::pair{",\"box_b\":", &w.box_b}}) {
            buf_bytes(out, name);
            box(*r, out);
        }
        for (const auto& [name, v] : {std::pair{",\"from\":", &w.from}, std::pair{",\"to\":", &w.to}}) {
            buf_bytes(out, name);
            style_object(*v, out);
        }
        buf_bytes(out, "}");
    }
    buf_bytes(out, "]");
}

void record(const diff& d, bool with_diff, const reading& how, buf& out) {
    buf_bytes(out, "{\"page\":");
    buf_int(out, d.page);
    if (how.details) {
        page_member("page_a", d.page_a, out);
        page_member("page_b", d.page_b, out);
    }
    buf_bytes(out, ",\"type\":\"");
    buf_bytes(out, d.type());
    buf_bytes(out, "\"");
    std::optional<std::string> lines;
    if (const std::string* text = with_diff ? report_diff_text(d, how, lines) : nullptr) {
        buf_bytes(out, ",\"diff\":\"");
        json_escape(*text, out);
        buf_bytes(out, "\"");
    }
    if (how.details) details(d, how, out);
    if (const drawing_diff* g = d.as<drawing_diff>(); g && how.details && how.flow) {
        regions("regions_a", g->regions_a, out);
        regions("regions_b", g->regions_b, out);
    }
    viewer_members(d, out);
    style_members(d, out);
    buf_bytes(out, "}");
}

}  // namespace

void json_escape(std::string_view text, buf& out) {
    escape_pieces(text, [&](std::string_view piece) { buf_bytes(out, piece); });
}

void json_escape(std::string_view text, std::string& out) {
    escape_pieces(text, [&](std::string_view piece) { out += piece; });
}

double reported_number(double v) {
    buf b;
    number(v, b);
    const std::string_view t = b.view();
    return t == "null" ? 0 : std::strtod(std::string(t).c_str(), nullptr);
}

bool listed_in_text_report(const diff& d) {
    return is_text_kind(d.kind) || d.kind == diff_kind::page_added || d.kind == diff_kind::page_removed ||
           d.kind == diff_kind::text_moved || d.kind == diff_kind::page_moved;
}

change_count report_change_count(const diff_result& r, bool text_only) {
    change_count c;
    // Each page as its file and number: the first file's pages are the
    // negative numbers.
    std::vector<std::int64_t> pages;
    for (const diff& d : r.items) {
        if (text_only && !listed_in_text_report(d)) continue;
        c.changes += diff_change_count(d);
        pages.push_back(d.page_b == 0 && d.page_a > 0 ? -static_cast<std::int64_t>(d.page_a) : d.page);
    }
    // The reflowed pages are one line, on B's pages (A's where B has none).
    if (!text_only && (!r.reflowed_a.empty() || !r.reflowed_b.empty())) {
        ++c.changes;
        if (!r.reflowed_b.empty())
            pages.insert(pages.end(), r.reflowed_b.begin(), r.reflowed_b.end());
        else
            for (const std::int32_t p : r.reflowed_a) pages.push_back(-static_cast<std::int64_t>(p));
    }
    std::sort(pages.begin(), pages.end());
    c.pages = static_cast<std::size_t>(std::unique(pages.begin(), pages.end()) - pages.begin());
    return c;
}

bool report_identical(const diff_result& r, bool text_only) {
    if (!text_only) return r.identical != 0;
    return std::none_of(r.items.begin(), r.items.end(), [](const diff& d) { return listed_in_text_report(d); });
}

const std::string* report_diff_text(const diff& d, const reading& how, std::optional<std::string>& lines) {
    const text_diff* t = d.as<text_diff>();
    if (!t || !t->text) return nullptr;
    // The detailed reading shows the lines that changed; without memory
    // for them, the whole texts.
    if (how.details) lines = text_lines(*t);
    return lines ? &*lines : &*t->text;
}

void report_json(const diff_result& r, bool text_only, buf& out, const reading& how) {
    buf_bytes(out, "{\"identical\":");
    buf_bytes(out, report_identical(r, text_only) ? std::string_view("true") : std::string_view("false"));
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
    if (report_counts_changes(how)) {
        buf_bytes(out, ",\"changes\":");
        buf_int(out, static_cast<std::int64_t>(report_change_count(r, text_only).changes));
    }
    if (r.flow) {
        // The pages of each file whose words the flow match found elsewhere.
        buf_bytes(out, ",\"reflowed\":{\"a\":[");
        for (std::size_t k = 0; k < r.reflowed_a.size(); ++k) {
            if (k) buf_bytes(out, ",");
            buf_int(out, r.reflowed_a[k]);
        }
        buf_bytes(out, "],\"b\":[");
        for (std::size_t k = 0; k < r.reflowed_b.size(); ++k) {
            if (k) buf_bytes(out, ",");
            buf_int(out, r.reflowed_b[k]);
        }
        buf_bytes(out, "]}");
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
    diff_result result;
    if (!compare_files(path_a, path_b, result, how)) return nullptr;
    if (!guarded_step([&] {
            buf_restart(g_json_buf);
            report_json(result, text_only, g_json_buf, how);
        }))
        return nullptr;
    return g_json_buf.data;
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

void step_failed(const char* message) noexcept {
    set_error("%s", message);
    g_inline_kids = 0;
}

bool compare_files(const char* path_a, const char* path_b, diff_result& out, const reading& how) {
    bool loaded = false;
    return guarded_step([&] {
        doc first, second;
        if (!load_doc_pair(path_a, path_b, first, second, how)) return;
        compare_docs(first, second, out, true, how);
        loaded = true;
    }) && loaded;
}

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
