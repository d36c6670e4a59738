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

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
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
std::string change_text(const word_change& c, const view_style& style) {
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

std::string point(const numbers& box) {
    return box.size() >= 2 ? "(" + number(box[0]) + ", " + number(box[1]) + ")" : "(?)";
}

std::string size(const numbers& box, std::size_t w, std::size_t h) {
    return box.size() >= 4 ? number(box[w]) + "×" + number(box[h]) : "?";
}

// The line of a record other than a text record, without its page.
std::string other_text(const difference& d) {
    if (d.type == "page_added") return "page added";
    if (d.type == "page_removed") return "page removed";
    if (d.type == "dimensions_changed" && d.from.size() == 4 && d.to.size() == 4) {
        const numbers a = {d.from[2] - d.from[0], d.from[3] - d.from[1]};
        const numbers b = {d.to[2] - d.to[0], d.to[3] - d.to[1]};
        const std::string from = number(a[0]) + "×" + number(a[1]), to = number(b[0]) + "×" + number(b[1]);
        if (from != to) return "size " + from + " → " + to;
        return "shown area moved by (" + number(d.to[0] - d.from[0]) + ", " + number(d.to[1] - d.from[1]) + ")";
    }
    if (d.type == "rotation_changed" && d.from.size() == 1 && d.to.size() == 1)
        return "rotated " + number(d.from[0]) + "° → " + number(d.to[0]) + "°";
    if (d.type == "image_changed" && d.box_a.size() == 4 && d.box_b.size() == 4) {
        if (d.kind == "replaced") return "image replaced at " + point(d.box_b);
        return "image moved by (" + number(d.box_b[0] - d.box_a[0]) + ", " + number(d.box_b[1] - d.box_a[1]) + ")";
    }
    if (d.type == "field_changed") {
        const std::string head = "field \"" + d.name + "\": ";
        if (!d.value_from) return head + (d.value_to ? *d.value_to : std::string("?")) + " filled in";
        if (!d.value_to) return head + *d.value_from + " cleared";
        return head + *d.value_from + " → " + *d.value_to;
    }
    if (d.type == "link_changed") {
        if (!d.value_from) return "link added: " + (d.value_to ? *d.value_to : std::string("?"));
        if (!d.value_to) return "link removed: " + *d.value_from;
        return "link " + *d.value_from + " → " + *d.value_to;
    }
    if ((d.type == "image_added" || d.type == "image_removed") && d.box.size() == 4)
        return (d.type == "image_added" ? "image added at " : "image removed from ") + point(d.box) + ", " +
               size(d.box, 2, 3);
    std::string s = d.type;
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

}  // namespace

bool colour_wanted() { return isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr; }

void detail_lines(std::string& out, const difference& d, const view_style& style) {
    std::string label = "page " + std::to_string(d.page);
    if (d.page_a > 0 && d.page_b > 0 && d.page_a != d.page_b) label += " (page " + std::to_string(d.page_a) + " in A)";
    label += ": ";
    if (d.type.starts_with("text_") && !d.changes.empty()) {
        for (const word_change& c : d.changes) out += label + change_text(c, style) + '\n';
        return;
    }
    out += label + other_text(d) + '\n';
}

void detail_diff(std::string& out, const std::string& diff, bool colour) {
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
