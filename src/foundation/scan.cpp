// The positional scanners of scan.h: keyword and name searches,
// dictionary extents and the readers of integers, references, real numbers
// and rectangles, each a single forward pass over the bytes it is given.
#include "foundation/scan.h"

#include <cstring>
#include <new>

namespace tessary {

namespace {

bool is_word_byte(unsigned char c) { return is_alnum(c) || c == '_'; }

// Skips a literal string whose "(" is at i; returns the position after its
// closing ")" or the range end.  A backslash takes the next byte with it.
std::int64_t skip_literal(std::string_view s, std::int64_t i, bool& closed) {
    // Parentheses nest without escapes, so depth counts them: in "(a\)b)" the escaped ")" at 3 is
    // jumped over and the result is 6.
    const std::int64_t n = slen(s);
    std::int64_t j = i + 1;
    int depth = 1;
    closed = false;
    while (j < n) {
        unsigned char c = at(s, j);
        if (c == '\\') {
            // This may step past n when the backslash is the last byte; the loop then ends and n
            // is returned, with closed still false.
            j += 2;
            continue;
        }
        ++j;
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            closed = true;
            return j;
        }
    }
    return n;
}

}  // namespace

std::int64_t skip_ws(std::string_view s, std::int64_t pos) {
    const std::int64_t n = slen(s);
    // A negative position is clamped, but one beyond the end comes back unchanged, so callers test
    // the result with >= n before reading.
    if (pos < 0) pos = 0;
    while (pos < n && is_ws(at(s, pos))) ++pos;
    return pos;
}

int kw_at(std::string_view s, std::int64_t pos, std::string_view kw) {
    const std::int64_t n = slen(s), L = slen(kw);
    // This must come first: compare throws when its start lies past the end of the view.
    if (pos < 0 || pos + L > n) return 0;
    if (s.compare(static_cast<std::size_t>(pos), kw.size(), kw) != 0) return 0;
    if (pos + L < n && is_word_byte(at(s, pos + L))) return 0;
    // Rejects a match inside a longer word, such as "obj" at 3 in "endobj".
    if (pos > 0 && is_word_byte(at(s, pos - 1))) return 0;
    return 1;
}

std::int64_t find_kw(std::string_view s, std::int64_t start, std::string_view kw) {
    const std::int64_t n = slen(s), L = slen(kw);
    // An empty keyword has no first byte for memchr to look for.
    if (L == 0) return -1;
    // Candidates are the places of the keyword's first byte, found with
    // memchr; each is then checked in full.
    for (std::int64_t i = start < 0 ? 0 : start; i + L <= n; ++i) {
        // The count covers just the starts where the whole keyword still fits before n.
        const void* p = std::memchr(s.data() + i, kw[0], static_cast<std::size_t>(n - L + 1 - i));
        if (!p) return -1;
        i = static_cast<const char*>(p) - s.data();
        if (kw_at(s, i, kw)) return i;
    }
    return -1;
}

std::int64_t find_name(std::string_view s, std::int64_t start, std::int64_t end, std::string_view name) {
    const std::int64_t limit = end < slen(s) ? end : slen(s), L = slen(name);
    // The slash and the L name bytes must all lie below limit, so the last possible slash is at
    // limit - L - 1.
    for (std::int64_t i = start < 0 ? 0 : start; i + L < limit; ++i) {
        const void* p = std::memchr(s.data() + i, '/', static_cast<std::size_t>(limit - L - i));
        if (!p) return -1;
        i = static_cast<const char*>(p) - s.data();
        if (s.compare(static_cast<std::size_t>(i + 1), name.size(), name) != 0) continue;
        // A name that ends exactly at limit matches whatever byte follows in s: with end just
        // after "/Page", the text "/Pages" matches "Page".
        if (i + L + 1 >= limit || is_name_term(at(s, i + L + 1))) return i;
    }
    return -1;
}

std::int64_t dict_end_at(std::string_view s, std::int64_t pos) {
    const std::int64_t n = slen(s);
    if (pos < 0 || pos + 1 >= n || s[static_cast<std::size_t>(pos)] != '<' ||
        s[static_cast<std::size_t>(pos + 1)] != '<')
        return -1;
    // In "<</A<</B 1>>>>" depth goes 1, 2, 1, 0 and the result is 14, the length of the text.
    int64_t depth = 0;
    std::int64_t i = pos;
    while (i + 1 < n) {
        unsigned char c = at(s, i), d = at(s, i + 1);
        if (c == '<' && d == '<') {
            ++depth;
            i += 2;
        } else if (c == '>' && d == '>') {
            if (--depth == 0) return i + 2;
            i += 2;
        } else if (c == '(') {
            bool closed;
            // The closed flag isn't needed here: an unclosed string returns n, which ends the loop
            // and gives -1.
            i = skip_literal(s, i, closed);
        } else {
            ++i;
        }
    }
    return -1;
}

std::optional<std::string> dict_text_at(std::string_view s, std::int64_t pos) {
    std::int64_t end = dict_end_at(s, pos);
    if (end < 0) return std::nullopt;
    try {
        return std::string(s.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(end - pos)));
    } catch (const std::bad_alloc&) {
        // Running out of memory looks the same to the caller as an unclosed dictionary.
        return std::nullopt;
    }
}

std::int64_t dict_stream_kw(std::string_view s, std::int64_t pos) {
    const std::int64_t n = slen(s);
    std::int64_t depth = 0;
    std::int64_t i = pos < 0 ? 0 : pos;
    while (i < n) {
        unsigned char c = at(s, i);
        if (c == '<') {
            if (i == n - 1) return -1;
            if (at(s, i + 1) == '<') {
                ++depth;
                i += 2;
            } else {
                // A single "<", as in a hexadecimal string, doesn't change depth.
                ++i;
            }
        } else if (c == '>') {
            if (i == n - 1) return -1;
            if (at(s, i + 1) != '>') {
                ++i;
                continue;
            }
            if (--depth != 0) {
                i += 2;
                continue;
            }
            // Only white space may stand between the closing ">>" and the keyword: "<<>>", a line
            // feed and "stream" give 5. Any other word gives -1, with no search for a later
            // dictionary.
            std::int64_t j = skip_ws(s, i + 2);
            return kw_at(s, j, "stream") ? j : -1;
        } else if (c == '(') {
            bool closed;
            i = skip_literal(s, i, closed);
            // A string that runs to the end, or closes on the last byte,
            // leaves nothing for the dictionary to close with.
            if (!closed || i >= n) return -1;
        } else {
            ++i;
        }
    }
    return -1;
}

std::int64_t parse_int_at(std::string_view s, std::int64_t& pos) {
    const std::int64_t n = slen(s);
    std::int64_t i = skip_ws(s, pos);
    // The text "-1" also yields -1, so a caller that accepts negative numbers must check whether
    // pos moved.
    if (i >= n) return -1;
    bool neg = false;
    if (at(s, i) == '+' || at(s, i) == '-') {
        neg = at(s, i) == '-';
        ++i;
    }
    if (i >= n || !is_digit(at(s, i))) return -1;
    std::uint64_t v = 0;  // wraps silently on overflow
    while (i < n && is_digit(at(s, i))) v = v * 10u + (at(s, i++) - '0');
    pos = i;
    // Negating while still unsigned avoids signed overflow; the cast then turns the wrapped value
    // into the negative number.
    return static_cast<std::int64_t>(neg ? 0u - v : v);
}

obj_ref parse_ref_at(std::string_view s, std::int64_t pos) {
    // Works on a copy of the position. For "12 0 R" it stands at 2 after the first number and at 4
    // after the second, and the result is 12.
    std::int64_t p = pos;
    std::int64_t num = parse_int_at(s, p);
    if (num <= 0) return -1;
    std::int64_t gen = parse_int_at(s, p);
    if (gen < 0) return -1;
    p = skip_ws(s, p);
    if (p >= slen(s) || at(s, p) != 'R') return -1;
    // Refuses a longer word that merely begins with R, as in "12 0 RG".
    if (p + 1 < slen(s) && is_alnum(at(s, p + 1))) return -1;
    return num;
}

double parse_double_at(std::string_view s, std::int64_t& pos) {
    const std::int64_t n = slen(s);
    if (pos >= n) return 0.0;
    std::int64_t i = skip_ws(s, pos);
    if (i >= n) return 0.0;
    const bool neg = at(s, i) == '-';
    if (at(s, i) == '+' || at(s, i) == '-') ++i;
    if (i >= n) return 0.0;
    double value = 0.0;
    // Set by a digit on either side of the point, so "5." and ".5" are numbers while a lone "." or
    // sign is not.
    bool any = false;
    while (i < n && is_digit(at(s, i))) {
        value = value * 10.0 + (at(s, i++) - '0');
        any = true;
    }
    if (i < n && at(s, i) == '.') {
        ++i;
        double place = 1.0;
        while (i < n && is_digit(at(s, i))) {
            // Each fraction digit weighs a tenth of the one before: "-12.5" builds 12, adds 5 *
            // 0.1, and is negated on return.
            place *= 0.1;
            value += (at(s, i++) - '0') * place;
            any = true;
        }
    }
    if (!any) return 0.0;
    pos = i;
    return neg ? -value : value;
}

void parse_box(std::string_view s, std::int64_t pos, double& x, double& y, double& w, double& h) {
    const std::int64_t n = slen(s);
    if (pos >= n) return;
    std::int64_t i = pos < 0 ? 0 : pos;
    double v[4];
    int count = 0;
    while (count < 4 && i < n) {
        i = skip_ws(s, i);
        if (i >= n) return;
        unsigned char c = at(s, i);
        // The array closed before four numbers were read, so the caller's values stay as they
        // were.
        if (c == ']') return;
        if (is_digit(c) || c == '+' || c == '-' || c == '.') {
            // Passing i by reference moves the scan past the number just read.
            v[count++] = parse_double_at(s, i);
        } else {
            ++i;
        }
    }
    if (count != 4) return;
    // The corners may come in either order: 300 10 100 50 gives x 100, y 10, w 200, h 40.
    x = v[0] < v[2] ? v[0] : v[2];
    y = v[1] < v[3] ? v[1] : v[3];
    w = v[2] > v[0] ? v[2] - v[0] : v[0] - v[2];
    h = v[3] > v[1] ? v[3] - v[1] : v[1] - v[3];
}

std::int64_t read_int_adv(std::string_view s, std::int64_t& pos) {
    const std::int64_t n = slen(s);
    std::int64_t i = skip_ws(s, pos);
    // Unlike parse_int_at, a sign is refused, so "-5" gives -1 and leaves pos alone.
    if (i >= n || !is_digit(at(s, i))) return -1;
    std::uint64_t v = 0;
    while (i < n && is_digit(at(s, i))) v = v * 10u + (at(s, i++) - '0');
    pos = i;
    return static_cast<std::int64_t>(v);
}

}  // namespace tessary
