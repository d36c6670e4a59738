/*
 * Turns the library's JSON report into the structs the view prints from, and holds the small
 * writers that build JSON text. parse_report insists on the members every report needs and gives
 * up on the whole text when one is missing or of the wrong kind. For each record it then calls
 * read_details, which is lenient: an absent or odd detail becomes an empty value. The writers
 * append to the caller's string and keep no state between calls.
 */
#include "report.h"

#include <cmath>
#include <cstdio>

#include "json.h"

namespace cli {

namespace {

// The numbers of an array member, or none where it is missing or holds
// something else (a null, which stands for a value JSON cannot hold,
// reads as 0).
numbers numbers_of(const json::value& item, std::string_view key) {
    numbers out;
    const json::value* v = item.get(key);
    if (!v) return out;
    // A lone number becomes a list of one, so a rotation of 90 reads as {90} and shares the fields
    // that hold page corners.
    if (v->is(json::value::kind::number)) return {v->n};
    if (!v->is(json::value::kind::array)) return out;
    // Putting 0 for an entry that is no number keeps the later ones in place: [10, null, 30] gives
    // {10, 0, 30}.
    for (const json::value& n : v->items) out.push_back(n.is(json::value::kind::number) ? n.n : 0);
    return out;
}

// A missing member and one of another kind both give an empty string; callers cannot tell them
// apart.
std::string string_of(const json::value& item, std::string_view key) {
    const json::value* v = item.get(key);
    return v && v->is(json::value::kind::string) ? v->s : std::string();
}

std::int64_t page_of(const json::value* v) { return v && v->is(json::value::kind::number) ? v->integer() : 0; }

std::vector<word_run> runs_of(const json::value& item, std::string_view key) {
    std::vector<word_run> out;
    const json::value* v = item.get(key);
    if (!v || !v->is(json::value::kind::array)) return out;
    // A run lacking its text or box still yields an entry with that part empty, so the number of
    // runs is kept.
    for (const json::value& run : v->items) out.push_back(word_run{string_of(run, "text"), numbers_of(run, "box")});
    return out;
}

// A field's or link's value as the view shows it: a string quoted (a
// link's target as it is), a list as its strings; none for null.
std::optional<std::string> shown_value(const json::value* v, bool quoted) {
    if (!v) return std::nullopt;
    if (v->is(json::value::kind::string)) return quoted ? "\"" + v->s + "\"" : v->s;
    if (!v->is(json::value::kind::array)) return std::nullopt;
    std::string s = "[";
    // An entry that is no string shows as an empty one, so ["a", null] becomes ["a", ""]. The text
    // is for reading only: quotes inside an entry are not escaped.
    for (std::size_t k = 0; k < v->items.size(); ++k)
        s += (k ? ", \"" : "\"") + (v->items[k].is(json::value::kind::string) ? v->items[k].s : std::string()) + "\"";
    return s + "]";
}

// The detailed members of one record.
void read_details(const json::value& item, difference& d) {
    const json::value* page_a = item.get("page_a");
    const json::value* page_b = item.get("page_b");
    // Presence decides, not the value: a record with a null page_a is still detailed, while one
    // lacking either member keeps its defaults.
    if (!page_a || !page_b) return;
    d.detailed = true;
    d.page_a = page_of(page_a);
    d.page_b = page_of(page_b);
    d.removed = runs_of(item, "removed");
    d.added = runs_of(item, "added");
    if (const json::value* changes = item.get("changes"); changes && changes->is(json::value::kind::array))
        for (const json::value& c : changes->items)
            d.changes.push_back(
                word_change{string_of(c, "removed"), string_of(c, "added"), string_of(c, "before"), string_of(c, "after")});
    d.from = numbers_of(item, "from");
    d.to = numbers_of(item, "to");
    d.kind = string_of(item, "kind");
    d.box_a = numbers_of(item, "box_a");
    d.box_b = numbers_of(item, "box_b");
    d.box = numbers_of(item, "box");
    // Needs d.type, so parse_report sets it before calling here. These two types carry strings or
    // lists in from and to, which numbers_of has already read as numbers: a list of two strings
    // became {0, 0}. Hence both are cleared once the shown values are taken.
    if (d.type == "field_changed" || d.type == "link_changed") {
        d.name = string_of(item, "name");
        const bool quoted = d.type == "field_changed";
        d.value_from = shown_value(item.get("from"), quoted);
        d.value_to = shown_value(item.get("to"), quoted);
        d.from.clear();
        d.to.clear();
    }
}

}  // namespace

std::optional<report> parse_report(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc || !doc->is(json::value::kind::object)) return std::nullopt;
    const json::value* identical = doc->get("identical");
    const json::value* pages = doc->get("pages_compared");
    const json::value* differences = doc->get("differences");
    if (!identical || !identical->is(json::value::kind::boolean) || !pages ||
        !pages->is(json::value::kind::number) || !differences ||
        !differences->is(json::value::kind::array))
        return std::nullopt;
    report r;
    r.identical = identical->b;
    r.pages_compared = pages->integer();
    // Optional, unlike the three members above: without it the list stays empty and the report is
    // still accepted.
    if (const json::value* revisions = doc->get("revisions"); revisions && revisions->is(json::value::kind::array))
        for (const json::value& n : revisions->items)
            if (n.is(json::value::kind::number)) r.revisions.push_back(n.integer());
    for (const json::value& item : differences->items) {
        const json::value* page = item.get("page");
        const json::value* type = item.get("type");
        // One malformed record rejects the whole report, since skipping it would make the summary
        // count too few differences.
        if (!page || !page->is(json::value::kind::number) || !type ||
            !type->is(json::value::kind::string))
            return std::nullopt;
        difference d;
        d.page = page->integer();
        d.type = type->s;
        if (const json::value* diff = item.get("diff"); diff && diff->is(json::value::kind::string))
            d.diff = diff->s;
        read_details(item, d);
        r.differences.push_back(std::move(d));
    }
    return r;
}

void append_escaped(std::string& out, std::string_view s) {
    for (char ch : s) {
        // Unsigned, because where char is signed a byte such as 0xC3 would be negative, pass the
        // test for below 0x20 and be escaped as a control byte.
        auto b = static_cast<unsigned char>(ch);
        switch (b) {
            case 0: return;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", b);
                    out += u;
                } else {
                    out += ch;
                }
        }
    }
}

void append_double(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char t[40];
    // Seventeen significant digits let a reader recover the same double, at the price of forms
    // like 0.10000000000000001 for 0.1.
    std::snprintf(t, sizeof t, "%.17g", v);
    out += t;
}

void append_int(std::string& out, std::int64_t v) {
    char t[24];
    // The cast matches %lld on platforms where int64_t is long. The longest value has 20
    // characters with its sign, which fits the buffer.
    std::snprintf(t, sizeof t, "%lld", static_cast<long long>(v));
    out += t;
}

}  // namespace cli
