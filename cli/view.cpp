// The person's view of the detailed records.
//
// A change of a few words on each side is shown as the words themselves,
// "old" → "new"; a longer one as the counts of its words.  The words of a
// change are joined with single spaces, so their count is the count of
// the pieces between spaces.
//
// Format notes:
// - Removed words are red and struck through (ESC[31;9m), added words
//   green (ESC[32m); each coloured piece ends with ESC[0m, so context
//   words keep the terminal's own colour.
// - Coordinates are shown rounded to hundredths, without trailing zeros.
#include "view.h"

#include "foundation/number_text.h"
#include "interface/report.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string_view>

namespace cli {

namespace {

// A change of at most this many words on each side is shown in full.
constexpr std::size_t short_change_words = 3;

constexpr std::string_view removed_colour = "\033[31;9m", added_colour = "\033[32m", plain = "\033[0m";

std::size_t count_words(std::string_view s) {
    if (s.empty()) return 0;
    std::size_t n = 1;
    for (char c : s)
        if (c == ' ') ++n;
    return n;
}

// The last n words of s, or its first n (from_end false).
std::string_view some_words(std::string_view s, std::size_t n, bool from_end) {
    if (n == 0) return {};
    std::size_t seen = 0;
    if (from_end) {
        for (std::size_t k = s.size(); k-- > 0;)
            if (s[k] == ' ' && ++seen == n) return s.substr(k + 1);
    } else {
        for (std::size_t k = 0; k < s.size(); ++k)
            if (s[k] == ' ' && ++seen == n) return s.substr(0, k);
    }
    return s;
}

std::string number(double v) {
    if (!std::isfinite(v)) return "?";
    return tessary::hundredths_text(v);
}

std::string coloured(std::string_view text, std::string_view colour, bool on) {
    if (!on) return std::string(text);
    return std::string(colour) + std::string(text) + std::string(plain);
}

std::string plural(std::size_t n, std::string_view what) {
    return std::to_string(n) + " word" + (n == 1 ? "" : "s") + " " + std::string(what);
}

// What one change of the words says.
std::string change_text(const tessary::word_change& c, const view_style& style) {
    const std::size_t removed = count_words(c.removed), added = count_words(c.added);
    std::string s;
    if (removed <= short_change_words && added <= short_change_words) {
        if (removed > 0) s += "\"" + coloured(c.removed, removed_colour, style.colour) + "\"";
        if (removed > 0 && added > 0) s += " → ";
        if (added > 0) s += "\"" + coloured(c.added, added_colour, style.colour) + "\"";
        if (added == 0) s += " removed";
        if (removed == 0) s += " added";
    } else if (removed > 0 && added > 0) {
        s = plural(removed, "removed") + ", " + std::to_string(added) + " added";
    } else {
        s = removed > 0 ? plural(removed, "removed") : plural(added, "added");
    }
    const std::string_view before = some_words(c.before, style.context, true);
    const std::string_view after = some_words(c.after, style.context, false);
    if (before.empty() && after.empty()) return s;
    const bool counts = s.front() != '"';
    if (counts) s = "[" + s + "]";
    if (!before.empty()) s = std::string(before) + " " + s;
    if (!after.empty()) s += " " + std::string(after);
    return s;
}

// A box [x, y, w, h] as the report carries it.
struct shown_box {
    double x, y, w, h;
};
shown_box shown(const tessary::rect& r) {
    using tessary::reported_number;
    return {reported_number(r.x), reported_number(r.y), reported_number(r.w), reported_number(r.h)};
}

std::string point(const shown_box& b) { return "(" + number(b.x) + ", " + number(b.y) + ")"; }

// A text as the report carries it: up to its first NUL.
std::string_view reported_text(std::string_view s) { return s.substr(0, s.find('\0')); }

// A field's or a link's value as the view shows it: a string quoted (a
// link's target as it is), a list as its strings; none for no value.
std::optional<std::string> shown_value(const tessary::field_value& v, bool quoted) {
    using kind = tessary::field_value::kind;
    if (v.k == kind::none) return std::nullopt;
    if (v.k != kind::list) {
        const std::string s(v.items.empty() ? std::string_view() : reported_text(v.items[0]));
        return quoted ? "\"" + s + "\"" : s;
    }
    std::string s = "[";
    for (std::size_t k = 0; k < v.items.size(); ++k)
        s += (k ? ", \"" : "\"") + std::string(reported_text(v.items[k])) + "\"";
    return s + "]";
}

std::string size_text(const tessary::size_diff& s) {
    double from[4], to[4];
    for (int k = 0; k < 4; ++k) {
        from[k] = tessary::reported_number(s.from[k]);
        to[k] = tessary::reported_number(s.to[k]);
    }
    const std::string a = number(from[2] - from[0]) + "×" + number(from[3] - from[1]);
    const std::string b = number(to[2] - to[0]) + "×" + number(to[3] - to[1]);
    if (a != b) return "size " + a + " → " + b;
    return "shown area moved by (" + number(to[0] - from[0]) + ", " + number(to[1] - from[1]) + ")";
}

std::string image_text(const tessary::diff& d, const tessary::image_diff& i) {
    if (d.kind == tessary::diff_kind::image_changed) {
        const shown_box a = shown(i.box_a), b = shown(i.box_b);
        using change = tessary::image_diff::change;
        switch (i.how) {
            case change::replaced: return "image replaced at " + point(b);
            case change::resized:
                return "image resized " + number(a.w) + "×" + number(a.h) + " → " + number(b.w) + "×" + number(b.h);
            case change::transformed: return "image rotated, skewed or flipped at " + point(b);
            case change::none:
            case change::moved: break;
        }
        return "image moved by (" + number(b.x - a.x) + ", " + number(b.y - a.y) + ")";
    }
    const bool added = d.kind == tessary::diff_kind::image_added;
    const shown_box b = shown(added ? i.box_b : i.box_a);
    return (added ? "image added at " : "image removed from ") + point(b) + ", " + number(b.w) + "×" + number(b.h);
}

std::string field_text(const tessary::field_diff& f) {
    const std::optional<std::string> from = shown_value(f.from, true), to = shown_value(f.to, true);
    const std::string head = "field \"" + std::string(reported_text(f.name)) + "\": ";
    if (!from) return head + (to ? *to : std::string("?")) + " filled in";
    if (!to) return head + *from + " cleared";
    return head + *from + " → " + *to;
}

std::string link_text(const tessary::link_diff& l) {
    const std::optional<std::string> from = shown_value(l.from, false), to = shown_value(l.to, false);
    if (!from) return "link added: " + (to ? *to : std::string("?"));
    if (!to) return "link removed: " + *from;
    return "link " + *from + " → " + *to;
}

// A move: its count of words and its first few.
std::string moved_text(const tessary::move_diff& m) {
    constexpr std::size_t shown_words = 6;
    const std::size_t n = count_words(m.text);
    const std::string_view first = some_words(reported_text(m.text), shown_words, false);
    return plural(n, "moved") + ": \"" + std::string(first) + (n > shown_words ? " …" : "") + "\"";
}

// One member of a style change: "font Times-Roman → Times-Bold".
template <class T, class Show>
void style_member(std::string& s, std::string_view name, const std::optional<T>& from, const std::optional<T>& to,
                  Show&& show) {
    if (!from || !to) return;
    if (!s.empty()) s += ", ";
    s += std::string(name) + " " + show(*from) + " → " + show(*to);
}

// An entry of a style_changed record: the words, then what changed.
std::string style_text(const tessary::style_word& w) {
    std::string s;
    style_member(s, "font", w.from.font, w.to.font, [](const std::string& f) { return std::string(reported_text(f)); });
    style_member(s, "size", w.from.size, w.to.size, [](double v) { return number(tessary::reported_number(v)); });
    style_member(s, "colour", w.from.colour, w.to.colour, tessary::style_colour_name);
    style_member(s, "render", w.from.render, w.to.render, [](std::int32_t r) { return std::to_string(r); });
    return "\"" + std::string(reported_text(w.text)) + "\" " + s;
}

// The line of a record other than a text record, without its page; a
// record without the payload of its kind is named by its kind.
std::string other_text(const tessary::diff& d) {
    using tessary::diff_kind;
    switch (d.kind) {
        case diff_kind::page_added: return "page added";
        case diff_kind::page_removed: return "page removed";
        case diff_kind::page_moved: return "page moved";
        case diff_kind::text_moved:
            if (const auto* m = d.as<tessary::move_diff>()) return moved_text(*m);
            break;
        case diff_kind::dimensions_changed:
            if (const auto* s = d.as<tessary::size_diff>()) return size_text(*s);
            break;
        case diff_kind::rotation_changed:
            if (const auto* r = d.as<tessary::rotation_diff>())
                return "rotated " + number(tessary::reported_number(r->from)) + "° → " +
                       number(tessary::reported_number(r->to)) + "°";
            break;
        case diff_kind::image_added:
        case diff_kind::image_removed:
        case diff_kind::image_changed:
            if (const auto* i = d.as<tessary::image_diff>()) return image_text(d, *i);
            break;
        case diff_kind::content_changed:
            // Where B's drawing changed, or A's where B shows no change.
            if (const auto* g = d.as<tessary::drawing_diff>(); g && (!g->regions_a.empty() || !g->regions_b.empty())) {
                const shown_box b = shown(g->regions_b.empty() ? g->regions_a.front() : g->regions_b.front());
                return "drawing changed at " + point(b) + ", " + number(b.w) + "×" + number(b.h);
            }
            break;
        case diff_kind::field_changed:
            if (const auto* f = d.as<tessary::field_diff>()) return field_text(*f);
            break;
        case diff_kind::link_changed:
            if (const auto* l = d.as<tessary::link_diff>()) return link_text(*l);
            break;
        default: break;
    }
    return kind_words(d.kind);
}

}  // namespace

std::string kind_words(tessary::diff_kind k) {
    std::string s(tessary::diff_kind_name(k));
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

bool colour_wanted() { return isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr; }

void detail_lines(std::string& out, const tessary::diff& d, const view_style& style) {
    std::string label = "page " + std::to_string(d.page);
    if (d.page_a > 0 && d.page_b > 0 && d.page_a != d.page_b) label += " (page " + std::to_string(d.page_a) + " in A)";
    label += ": ";
    if (const tessary::text_diff* t = d.as<tessary::text_diff>(); t && !t->changes.empty()) {
        for (const tessary::word_change& c : t->changes) out += label + change_text(c, style) + '\n';
        return;
    }
    if (const tessary::style_diff* s = d.as<tessary::style_diff>(); s && !s->words.empty()) {
        for (const tessary::style_word& w : s->words) out += label + style_text(w) + '\n';
        return;
    }
    out += label + other_text(d) + '\n';
}

std::string reflowed_line(const tessary::diff_result& r, std::vector<std::int32_t>& pages) {
    const bool of_b = !r.reflowed_b.empty();
    const std::vector<std::int32_t>& list = of_b ? r.reflowed_b : r.reflowed_a;
    if (list.empty()) return {};
    pages = list;
    std::string ranges;
    for (std::size_t k = 0; k < list.size();) {
        std::size_t end = k;
        while (end + 1 < list.size() && list[end + 1] == list[end] + 1) ++end;
        if (!ranges.empty()) ranges += ", ";
        ranges += std::to_string(list[k]);
        if (end > k) ranges += "–" + std::to_string(list[end]);
        k = end + 1;
    }
    return (list.size() == 1 ? "page " : "pages ") + ranges + (of_b ? "" : " in A") + ": reflowed\n";
}

void detail_diff(std::string& out, std::string_view diff, bool colour) {
    std::string_view rest = diff;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        out += "  ";
        if (line.starts_with("- "))
            out += coloured(line, "\033[31m", colour);
        else if (line.starts_with("+ "))
            out += coloured(line, "\033[32m", colour);
        else
            out += line;
        out += '\n';
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
}

}  // namespace cli
