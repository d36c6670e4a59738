// The tests run on one pair of page analyses, and the word match that
// localises a text difference.
//
// The tests always run in the same order — geometry, images, then text or
// the content fingerprint — so a page contributes at most three records
// and always in that order (with flow, the words' styles come after the
// text record and before the fingerprint's: four).  Texts are compared as the NUL-terminated
// texts they stand for: whatever follows a NUL byte takes no part.
//
// Format notes:
// - Sizes agree within 1 point and image positions within 2 points; only
//   a difference strictly above the bound counts.  The corners of the
//   boxes (set in the drawing reading only) agree within 1 point too.  An
//   image in its place whose fingerprint differs has changed too.
// - The rotation is only looked at when the boxes agree.
// - The word match is a longest-common-subsequence alignment over an
//   (n + 1) × (m + 1) table of counters, refused above 3,999,999 cells of
//   n × m; the new page's words are then all marked.  The table is kept
//   as one bit per cell (see lcs_table), 1/32 of the plain counters.
// - Unmatched boxes are merged with their neighbours on the same line,
//   starting over after each merge; long lists are filed by line first
//   (merge_rects_indexed), which gives the same boxes in the same order.
// - The detailed records keep the unmatched words themselves too, in
//   order: a word joins the run before it only when it comes right after
//   that run's last word and lies next to it on its line (the merge's own
//   test), so a run never spans a matched word.  The k-th matched word of
//   the old page is paired with the k-th of the new one (the match keeps
//   the order), which cuts the unmatched words into changes.
// - An image whose print differs was replaced, wherever it stands; one
//   with the same print (or no prints, outside the drawing reading) that
//   stands elsewhere was moved.
// - With flow an image stands elsewhere when any of the four corners of
//   its square lies more than one step of 1/100 point (the drawing's
//   rounding) from where it was: a move of a point, a scale from its
//   corner or a turn about it counts, where the 2-point rule, which looks
//   at the lower-left corner alone, sees none of them.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "analysis/paint.h"
#include "compare/compare.h"
#include "foundation/mem.h"
#include "foundation/utf8.h"

namespace tessary {

namespace {

constexpr std::uint64_t max_match_cells = 3'999'999;

// The text as far as its first NUL byte: what follows a NUL takes no part
// in the comparison, and is dropped without a word.
std::string_view text_before_nul(const std::string& s) { return std::string_view(s.c_str()); }

struct word_match_result {
    std::vector<rect> added;    // boxes of the new page's unmatched words
    std::vector<rect> removed;  // boxes of the old page's unmatched words
    // The details: the unmatched words in runs, and the changes.
    std::vector<word_run> added_words, removed_words;
    std::vector<word_change> changes;
    // The positions of the words the match paired, in order (with pairs).
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
};

rect box_of(const word& w) { return rect{w.x, w.y, w.w, w.h}; }

// The boxes of the words whose flag is 0 (all of them without flags), in
// order and merged; empty when there is no memory for the list.
std::vector<rect> unmatched_boxes(const std::vector<word>& words, const std::uint8_t* matched) {
    std::vector<rect> out;
    try {
        for (std::size_t k = 0; k < words.size(); ++k)
            if (!matched || !matched[k]) out.push_back(box_of(words[k]));
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (out.size() >= 2) out.resize(static_cast<std::size_t>(merge_rects(out.data(), static_cast<int>(out.size()))));
    return out;
}

// Whether box j lies on box i's line next to it.  A box whose y is not
// finite is near nothing.
bool near(const rect& i, const rect& j) {
    return std::fabs(i.y - j.y) < 4 && std::fabs(i.h - j.h) < 4 && j.x <= i.x + i.w + 12 && i.x <= j.x + j.w + 12;
}

// The smallest box holding both.
rect united(const rect& i, const rect& j) {
    const double left = std::min(i.x, j.x), bottom = std::min(i.y, j.y);
    const double right = std::max(i.x + i.w, j.x + j.w), top = std::max(i.y + i.h, j.y + j.h);
    return rect{left, bottom, right - left, top - bottom};
}

// The unmatched words (flag 0; all without flags) in runs: a word joins
// the run before it when it follows that run's last word directly and
// lies on its line next to it.  May throw std::bad_alloc.
std::vector<word_run> unmatched_runs(const std::vector<word>& words, const std::uint8_t* matched) {
    std::vector<word_run> out;
    bool open = false;  // the last word was unmatched and ended a run
    rect last;
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (matched && matched[k]) {
            open = false;
            continue;
        }
        const rect box = box_of(words[k]);
        const std::string_view text(words[k].text.c_str());
        if (open && near(last, box)) {
            word_run& run = out.back();
            run.text += ' ';
            run.text += text;
            run.box = united(run.box, box);
        } else {
            out.push_back(word_run{std::string(text), box});
        }
        last = box;
        open = true;
    }
    return out;
}

// The words' texts, as far as their first NUL bytes.  May throw
// std::bad_alloc.
std::vector<std::string_view> texts_of(const std::vector<word>& words) {
    std::vector<std::string_view> out;
    out.reserve(words.size());
    for (const word& w : words) out.emplace_back(w.text.c_str());
    return out;
}

// Fills the details of r from the flags of a match (null flags: every
// word of that page unmatched); without memory the details stay empty.
void fill_details(const std::vector<word>& a, const std::uint8_t* matched_a, const std::vector<word>& b,
                  const std::uint8_t* matched_b, word_match_result& r) {
    try {
        r.removed_words = unmatched_runs(a, matched_a);
        r.added_words = unmatched_runs(b, matched_b);
        r.changes = changes_of(texts_of(a), matched_a, texts_of(b), matched_b);
    } catch (const std::bad_alloc&) {
        r.removed_words.clear();
        r.added_words.clear();
        r.changes.clear();
    }
}

// The alignment table in bit-parallel form.  Row i holds, for each column j
// (bit j - 1), a 0 where t(i, j) = t(i, j - 1) + 1 and a 1 where the two
// are equal, so t(i, j) is the number of zero bits below bit j.  A row
// follows from the one above in a few word operations per 64 columns
// (V' = (V + U) | (V & ~U) with U = V & the columns whose word equals row
// i's), which gives exactly the counters of the plain table.
class lcs_table {
public:
    // rows × cols cells; slots distinct column words.  False without memory.
    bool init(std::size_t rows, std::size_t cols, std::size_t slots) {
        words_ = std::max<std::size_t>(1, (cols + 63) / 64);
        rows_ = rows;
        const std::size_t count = (rows + 1 + slots) * words_;
        block_.reset(static_cast<std::uint64_t*>(mem_alloc(count * sizeof(std::uint64_t))));
        if (!block_) return false;
        std::fill_n(row(0), words_, ~std::uint64_t{0});
        std::fill_n(mask(0), slots * words_, std::uint64_t{0});
        return true;
    }
    // Marks column j (0-based) as holding the word of `slot`.
    void set_column(std::size_t slot, std::size_t j) { mask(slot)[j / 64] |= std::uint64_t{1} << (j % 64); }
    // Fills row i from row i - 1; slot is that row's word, or none.
    void fill_row(std::size_t i, std::optional<std::size_t> slot) {
        const std::uint64_t* above = row(i - 1);
        std::uint64_t* here = row(i);
        if (!slot) {
            std::copy_n(above, words_, here);
            return;
        }
        const std::uint64_t* match = mask(*slot);
        std::uint64_t carry = 0;
        for (std::size_t w = 0; w < words_; ++w) {
            const std::uint64_t v = above[w], u = v & match[w];
            const std::uint64_t sum = v + u, total = sum + carry;
            carry = static_cast<std::uint64_t>(sum < v) | static_cast<std::uint64_t>(total < sum);
            here[w] = total | (v & ~u);
        }
    }
    // Whether t(i, j) = t(i, j - 1) + 1, for j >= 1.
    [[nodiscard]] bool increases(std::size_t i, std::size_t j) const {
        return ((row(i)[(j - 1) / 64] >> ((j - 1) % 64)) & 1) == 0;
    }

private:
    std::uint64_t* row(std::size_t i) { return block_.get() + i * words_; }
    [[nodiscard]] const std::uint64_t* row(std::size_t i) const { return block_.get() + i * words_; }
    std::uint64_t* mask(std::size_t slot) { return block_.get() + (rows_ + 1 + slot) * words_; }

    std::unique_ptr<std::uint64_t[], mem_deleter> block_;
    std::size_t words_ = 1, rows_ = 0;
};

// Walks a filled table of a.size() rows and b.size() columns back from
// its last cell and marks the matched elements of a and b (mark_a[k] for
// a[k]).  On a tie the step goes left: the second sequence's element is
// given up first.
void trace_back(const lcs_table& table, std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                std::span<std::uint8_t> mark_a, std::span<std::uint8_t> mark_b) {
    std::size_t i = a.size(), j = b.size();
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && a[i - 1] == b[j - 1]) {
            mark_a[i - 1] = mark_b[j - 1] = 1;
            --i;
            --j;
        } else if (j > 0 && (i == 0 || !table.increases(i, j))) {
            --j;
        } else {
            --i;
        }
    }
}

// Aligns the two word lists.  Returns false when the table or a flag array
// cannot be allocated: the text record then carries no rectangles.
// With details, the runs and changes are filled too; past the bound of the
// table they say every word of both pages changed.
bool word_match(const std::vector<word>& a, const std::vector<word>& b, word_match_result& r, bool details,
                bool pairs = false) {
    const std::size_t n = a.size(), m = b.size();
    if (n == 0 && m == 0) return true;
    if (n == 0 || (m > 0 && static_cast<std::uint64_t>(m) * n > max_match_cells)) {
        r.added = unmatched_boxes(b, nullptr);
        if (details) fill_details(a, nullptr, b, nullptr, r);
        return true;
    }
    if (m == 0) {
        r.removed = unmatched_boxes(a, nullptr);
        if (details) fill_details(a, nullptr, b, nullptr, r);
        return true;
    }

    // Each distinct text gets a number, so the table compares numbers; two
    // words get the same number exactly when their texts are equal.
    std::vector<std::uint32_t> ia, ib;
    std::vector<std::optional<std::size_t>> slot_of;  // by number: its mask
    std::size_t slots = 0;
    std::size_t tail = 0;
    try {
        ia.reserve(n);
        ib.reserve(m);
        std::unordered_map<std::string_view, std::uint32_t> ids;
        ids.reserve(n + m);
        auto id = [&](const word& w) { return ids.try_emplace(w.compared(), static_cast<std::uint32_t>(ids.size())).first->second; };
        for (const word& w : a) ia.push_back(id(w));
        for (const word& w : b) ib.push_back(id(w));

        // A common suffix is matched by the back-track before it looks at
        // the table at all, so the table covers only what lies before it.
        while (tail < n && tail < m && ia[n - 1 - tail] == ib[m - 1 - tail]) ++tail;
        slot_of.resize(ids.size());
        for (std::size_t j = 0; j < m - tail; ++j)
            if (!slot_of[ib[j]]) slot_of[ib[j]] = slots++;
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::size_t rows = n - tail, used = m - tail;

    lcs_table table;
    if (!table.init(rows, used, slots)) return false;
    bytes_ptr matched_a = bytes_calloc(n);
    if (!matched_a) return false;
    bytes_ptr matched_b = bytes_calloc(m);
    if (!matched_b) return false;
    for (std::size_t k = 0; k < tail; ++k) matched_a[rows + k] = matched_b[used + k] = 1;

    for (std::size_t j = 0; j < used; ++j) table.set_column(*slot_of[ib[j]], j);
    for (std::size_t i = 1; i <= rows; ++i) table.fill_row(i, slot_of[ia[i - 1]]);

    // On a tie the step goes left: the new page's word is given up first.
    // Off a match, t(i, j) is the larger of its left and upper neighbours,
    // so the left one is at least the upper one exactly when it equals
    // t(i, j): when row i has no increase at column j.  One bit decides.
    trace_back(table, std::span(ia).first(rows), std::span(ib).first(used), std::span(matched_a.get(), n),
               std::span(matched_b.get(), m));
    r.added = unmatched_boxes(b, matched_b.get());
    r.removed = unmatched_boxes(a, matched_a.get());
    if (details) fill_details(a, matched_a.get(), b, matched_b.get(), r);
    if (pairs) {
        // The k-th paired word of a with the k-th of b.
        try {
            std::size_t j = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (!matched_a[i]) continue;
                while (j < m && !matched_b[j]) ++j;
                if (j == m) break;
                r.pairs.emplace_back(i, j++);
            }
        } catch (const std::bad_alloc&) {
            r.pairs.clear();
        }
    }
    return true;
}

// Whether the two lists hold the same words in the same order, as equal
// page texts mostly do: then each word pairs with its counterpart, with
// no bound on their number.  False (pairs empty) otherwise or without
// memory.
bool same_words(const std::vector<word>& a, const std::vector<word>& b,
                std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
    pairs.clear();
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].compared() != b[k].compared()) return false;
    try {
        pairs.reserve(a.size());
        for (std::size_t k = 0; k < a.size(); ++k) pairs.emplace_back(k, k);
    } catch (const std::bad_alloc&) {
        pairs.clear();
        return false;
    }
    return true;
}

// The members of two styles that differ, into from and to: the font by
// name, the size when it moved by 0.1 point or more (to hundredths), the
// colour, the render mode.
void style_change(const word_style& a, const word_style& b, style_values& from, style_values& to) {
    // The names are compared as the files spell them and reported as
    // UTF-8 (a byte that is no UTF-8 as U+FFFD).
    if (a.font != b.font) {
        utf8_append_repaired(from.font.emplace(), a.font);
        utf8_append_repaired(to.font.emplace(), b.font);
    }
    const double size_a = std::round(a.size * 100), size_b = std::round(b.size * 100);
    if (std::isfinite(size_a) && std::isfinite(size_b) && std::fabs(size_a - size_b) >= 10) {
        from.size = size_a / 100;
        to.size = size_b / 100;
    }
    if (a.colour != b.colour) {
        from.colour = a.colour;
        to.colour = b.colour;
    }
    if (a.render != b.render) {
        from.render = a.render;
        to.render = b.render;
    }
}

const word_style* style_of(const page_analysis& pa, const word& w) {
    return w.style >= 0 && static_cast<std::size_t>(w.style) < pa.styles.size()
               ? &pa.styles[static_cast<std::size_t>(w.style)]
               : nullptr;
}

// The style_changed record of the paired words whose styles differ: a
// pair right after the last one on both pages, changed the same way, joins
// its entry.  Only a pair that stands in a run of pairs (the pair before
// or after it is its neighbour on both pages), or at both pages' starts or
// ends, is looked at: a word the match pairs on its own inside changed
// text (a "the" of a removed sentence with one of an added one) is the
// same text by chance, not a word shown another way.  Without memory the
// record keeps what it has.
void compare_styles(const page_analysis& o, const page_analysis& n,
                    std::span<const std::pair<std::size_t, std::size_t>> pairs, std::int32_t page, diff_result& out) {
    auto next_to = [](const std::pair<std::size_t, std::size_t>& p, const std::pair<std::size_t, std::size_t>& q) {
        return q.first == p.first + 1 && q.second == p.second + 1;
    };
    style_diff found;
    try {
        std::pair<std::size_t, std::size_t> last{0, 0};
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const auto [i, j] = pairs[k];
            const bool in_run = (k > 0 && next_to(pairs[k - 1], pairs[k])) ||
                                (k + 1 < pairs.size() && next_to(pairs[k], pairs[k + 1])) || (i == 0 && j == 0) ||
                                (i + 1 == o.words.size() && j + 1 == n.words.size());
            if (!in_run) continue;
            const word &wa = o.words[i], &wb = n.words[j];
            const word_style *sa = style_of(o, wa), *sb = style_of(n, wb);
            if (!sa || !sb) continue;
            style_values from, to;
            style_change(*sa, *sb, from, to);
            if (from == style_values{}) continue;
            if (!found.words.empty() && i == last.first + 1 && j == last.second + 1 && found.words.back().from == from &&
                found.words.back().to == to) {
                style_word& e = found.words.back();
                e.text += ' ';
                e.text += std::string_view(wb.text.c_str());
                e.box_a = united(e.box_a, box_of(wa));
                e.box_b = united(e.box_b, box_of(wb));
            } else {
                found.words.push_back(
                    style_word{std::string(wb.text.c_str()), box_of(wa), box_of(wb), std::move(from), std::move(to)});
            }
            last = {i, j};
        }
        for (const style_word& e : found.words) found.boxes_b.push_back(e.box_b);
    } catch (const std::bad_alloc&) {
    }
    if (found.words.empty()) return;
    if (diff* d = diff_result_push(out, page, diff_kind::style_changed)) d->payload = std::move(found);
}

// "- old\n+ new", each half only for a text that is not empty.  Null
// (no diff text) when there is no memory for it.
std::optional<std::string> diff_text(std::string_view old_text, std::string_view new_text) {
    try {
        // Exactly the room it needs: a list of every page's changes keeps
        // each of these texts.
        std::string s;
        s.reserve((old_text.empty() ? 0 : old_text.size() + 3) + (new_text.empty() ? 0 : new_text.size() + 2));
        if (!old_text.empty()) {
            s += "- ";
            s += old_text;
            s += '\n';
        }
        if (!new_text.empty()) {
            s += "+ ";
            s += new_text;
        }
        return s;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The corners of an image's unit square on the page, (0, 0), (1, 0),
// (1, 1) and (0, 1) under the matrix it is drawn with.
std::array<std::array<double, 2>, 4> image_corners(const matrix& m) {
    return {{{m.e, m.f}, {m.a + m.e, m.b + m.f}, {m.a + m.c + m.e, m.b + m.d + m.f}, {m.c + m.e, m.d + m.f}}};
}

// An image's box: with flow around the four corners of its placement,
// otherwise the analysis's box of two of them.  Either way a side thinner
// than a point stands for 32 points, as the analysis takes it.
rect image_box(const image& i, bool flow) {
    if (!flow) return rect{i.x, i.y, i.w, i.h};
    const auto corners = image_corners(i.placed);
    double x0 = corners[0][0], x1 = x0, y0 = corners[0][1], y1 = y0;
    for (const auto& c : corners) {
        x0 = std::min(x0, c[0]);
        x1 = std::max(x1, c[0]);
        y0 = std::min(y0, c[1]);
        y1 = std::max(y1, c[1]);
    }
    rect r{x0, y0, x1 - x0, y1 - y0};
    if (r.w < 1) r.w = 32;
    if (r.h < 1) r.h = 32;
    return r;
}

// What became of the same picture drawn with matrix a in one file and b in
// the other: nothing where every corner lies within the drawing's rounding
// of its counterpart; resized where it covers another area, or both its
// sides have other lengths; moved where its sides are what they were and
// only the place differs; otherwise transformed: the same size turned,
// skewed or flipped.
image_diff::change placement_change(const matrix& a, const matrix& b) {
    auto close = [](double x, double y) { return numbers_close(x, y, 100); };
    const auto ca = image_corners(a), cb = image_corners(b);
    bool same_place = true;
    for (std::size_t k = 0; k < ca.size(); ++k)
        same_place = same_place && close(ca[k][0], cb[k][0]) && close(ca[k][1], cb[k][1]);
    if (same_place) return image_diff::change::none;
    // The area as the side of the square that covers as much.
    auto side_of_area = [](const matrix& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); };
    const bool same_area = close(side_of_area(a), side_of_area(b));
    const bool same_width = close(std::hypot(a.a, a.b), std::hypot(b.a, b.b));
    const bool same_height = close(std::hypot(a.c, a.d), std::hypot(b.c, b.d));
    if (!same_area || (!same_width && !same_height)) return image_diff::change::resized;
    if (close(a.a, b.a) && close(a.b, b.b) && close(a.c, b.c) && close(a.d, b.d)) return image_diff::change::moved;
    return image_diff::change::transformed;
}

// Grows box i over box j.
void absorb(rect& i, const rect& j) {
    const double left = std::min(i.x, j.x);
    const double right = std::max(i.x + i.w, j.x + j.w);
    i.x = left;
    i.w = right - left;
    i.h = std::max(i.h, j.h);
}

// The merge in its plain form, for short lists.
int merge_rects_plain(rect* r, int n) {
    for (int i = 0; i < n - 1; ++i) {
        int j = i + 1;
        while (j < n) {
            if (!near(r[i], r[j])) {
                ++j;
                continue;
            }
            absorb(r[i], r[j]);
            r[j] = r[n - 1];
            --n;
            // The grown box may now reach boxes it missed before.
            j = i + 1;
        }
    }
    return n;
}

// Boxes are filed by line: the bucket of a y is floor(y / 4), so a box
// within 4 points of y lies in the same bucket or one of its neighbours.
// (Division by 4 is exact; far out, where neighbouring keys coincide, boxes
// that close have equal y.)
double line_key(double y) { return std::floor(y / 4) + 0.0; }

constexpr int plain_merge_limit = 32;

}  // namespace

int merge_rects_indexed(rect* r, int n) {
    if (n < 2) return n;
    // The lines, by ascending key; each holds the positions of its boxes
    // in ascending order in one segment of `filed`.  A box taken as box i,
    // or merged, leaves its segment, so segments only shrink.
    std::vector<std::pair<double, int>> order;
    order.reserve(static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p)
        if (std::isfinite(r[p].y)) order.emplace_back(line_key(r[p].y), p);
    std::sort(order.begin(), order.end());
    std::vector<double> keys;
    std::vector<std::size_t> first, last;  // each line's segment [first, last)
    std::vector<int> filed(order.size()), line_of(static_cast<std::size_t>(n), -1);
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (keys.empty() || keys.back() != order[k].first) {
            keys.push_back(order[k].first);
            first.push_back(k);
            last.push_back(k);
        }
        filed[k] = order[k].second;
        ++last.back();
        line_of[static_cast<std::size_t>(order[k].second)] = static_cast<int>(keys.size() - 1);
    }
    auto positions = [&](int line) {
        return std::span<int>(filed).subspan(first[static_cast<std::size_t>(line)],
                                             last[static_cast<std::size_t>(line)] - first[static_cast<std::size_t>(line)]);
    };
    auto erase = [&](int line, int p) {
        const std::span<int> s = positions(line);
        const auto at = std::lower_bound(s.begin(), s.end(), p);
        std::copy(at + 1, s.end(), at);
        --last[static_cast<std::size_t>(line)];
    };
    // Replaces position from by position to (smaller) in a line, in order.
    auto renumber = [&](int line, int from, int to) {
        const std::span<int> s = positions(line);
        auto at = std::lower_bound(s.begin(), s.end(), from);
        const auto dest = std::lower_bound(s.begin(), at, to);
        std::copy_backward(dest, at, at + 1);
        *dest = to;
    };

    for (int i = 0; i < n - 1; ++i) {
        const int own = line_of[static_cast<std::size_t>(i)];
        if (own < 0) continue;  // near nothing
        erase(own, i);
        const double key = keys[static_cast<std::size_t>(own)];
        int near_lines[3] = {own, -1, -1};
        int count = 1;
        if (own > 0 && keys[static_cast<std::size_t>(own - 1)] == key - 1) near_lines[count++] = own - 1;
        if (static_cast<std::size_t>(own + 1) < keys.size() && keys[static_cast<std::size_t>(own + 1)] == key + 1)
            near_lines[count++] = own + 1;
        for (;;) {
            // The first near box in position order, as a scan from i + 1
            // over every box would meet it: the boxes outside these lines
            // are not near.
            int j = -1;
            for (int k = 0; k < count; ++k) {
                for (const int p : positions(near_lines[k])) {
                    if (j >= 0 && p >= j) break;
                    if (near(r[i], r[p])) {
                        j = p;
                        break;
                    }
                }
            }
            if (j < 0) break;
            absorb(r[i], r[j]);
            erase(line_of[static_cast<std::size_t>(j)], j);
            const int end = n - 1;
            if (j != end) {
                r[j] = r[end];
                const int moved = line_of[static_cast<std::size_t>(end)];
                if (moved >= 0) renumber(moved, end, j);
                line_of[static_cast<std::size_t>(j)] = moved;
            }
            --n;
        }
    }
    return n;
}

int merge_rects(rect* r, int n) {
    if (n <= plain_merge_limit) return merge_rects_plain(r, n);
    // A long list is merged through its lines; without memory for them, the
    // plain loop gives the same boxes.
    try {
        return merge_rects_indexed(r, n);
    } catch (const std::bad_alloc&) {
        return merge_rects_plain(r, n);
    }
}

namespace {

// The lines of a text: its pieces between line feeds, less the empty one a
// final line feed leaves.  May throw std::bad_alloc.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        out.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// Marks the lines of a and of b that the line match pairs (matched_a[k]
// for a[k]): the lines between the common first and last ones, which the
// caller has marked already.  Pairs nothing more past the bound or without
// memory for the table.  May throw std::bad_alloc.
void match_lines(std::span<const std::string_view> a, std::span<const std::string_view> b,
                 std::span<std::uint8_t> matched_a, std::span<std::uint8_t> matched_b) {
    const std::size_t n = a.size(), m = b.size();
    if (n == 0 || m == 0 || static_cast<std::uint64_t>(n) * m > max_match_cells) return;
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::vector<std::uint32_t> ia(n), ib(m);
    for (std::size_t k = 0; k < n; ++k)
        ia[k] = ids.try_emplace(a[k], static_cast<std::uint32_t>(ids.size())).first->second;
    for (std::size_t k = 0; k < m; ++k)
        ib[k] = ids.try_emplace(b[k], static_cast<std::uint32_t>(ids.size())).first->second;
    std::vector<std::optional<std::size_t>> slot_of(ids.size());
    std::size_t slots = 0;
    for (std::size_t j = 0; j < m; ++j)
        if (!slot_of[ib[j]]) slot_of[ib[j]] = slots++;
    lcs_table table;
    if (!table.init(n, m, slots)) return;
    for (std::size_t j = 0; j < m; ++j) table.set_column(*slot_of[ib[j]], j);
    for (std::size_t i = 1; i <= n; ++i) table.fill_row(i, slot_of[ia[i - 1]]);
    trace_back(table, ia, ib, matched_a, matched_b);
}

}  // namespace

// The words as lines of text: a word starts a new line where it stands
// off the previous word's baseline by more than half their height, or
// starts left of where the previous one started.  May throw
// std::bad_alloc.
bool starts_line(const word& p, const word& w) {
    return std::fabs(w.y - p.y) > 0.5 * std::max(p.h, w.h) || w.x + 0.5 < p.x;
}

std::string lines_of_words(const std::vector<word>& words) {
    std::string s;
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (k > 0) s += starts_line(words[k - 1], words[k]) ? '\n' : ' ';
        s += words[k].text;
    }
    return s;
}

std::optional<std::string> line_diff(std::string_view old_text, std::string_view new_text) {
    try {
        const std::vector<std::string_view> a = lines_of(old_text), b = lines_of(new_text);
        std::vector<std::uint8_t> matched_a(a.size(), 0), matched_b(b.size(), 0);
        std::size_t lo = 0;
        while (lo < a.size() && lo < b.size() && a[lo] == b[lo]) matched_a[lo] = matched_b[lo] = 1, ++lo;
        std::size_t hi_a = a.size(), hi_b = b.size();
        while (hi_a > lo && hi_b > lo && a[hi_a - 1] == b[hi_b - 1]) matched_a[--hi_a] = matched_b[--hi_b] = 1;
        match_lines(std::span(a).subspan(lo, hi_a - lo), std::span(b).subspan(lo, hi_b - lo),
                    std::span(matched_a).subspan(lo, hi_a - lo), std::span(matched_b).subspan(lo, hi_b - lo));

        // The lines in order: each stretch of unpaired lines, the old ones
        // first, then the paired line after it.  'k' marks a paired line.
        struct shown_line {
            char mark;
            std::string_view text;
        };
        std::vector<shown_line> all;
        std::size_t i = 0, j = 0;
        while (i < a.size() || j < b.size()) {
            while (i < a.size() && !matched_a[i]) all.push_back({'-', a[i++]});
            while (j < b.size() && !matched_b[j]) all.push_back({'+', b[j++]});
            if (i >= a.size() || j >= b.size()) break;  // both ends reached: pairs come in twos
            all.push_back({'k', b[j]});
            ++i;
            ++j;
        }
        std::string s;
        bool gap = false;  // lines were left out since the last one written
        for (std::size_t k = 0; k < all.size(); ++k) {
            const bool changed = all[k].mark != 'k';
            const bool near_change = changed || (k > 0 && all[k - 1].mark != 'k') ||
                                     (k + 1 < all.size() && all[k + 1].mark != 'k');
            if (!near_change) {
                gap = true;
                continue;
            }
            if (gap && !s.empty()) s += "...\n";
            gap = false;
            s += changed ? (all[k].mark == '-' ? "- " : "+ ") : "  ";
            s += all[k].text;
            s += '\n';
        }
        if (!s.empty()) s.pop_back();
        return s;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

namespace {

// The test of the boxes: a dimensions_changed record when they differ, else a
// rotation_changed one when the rotations do.
void compare_geometry(const page_analysis& o, const page_analysis& n, std::int32_t page, diff_result& out) {
    // A box of the same size whose corner moved shows another part of the
    // drawing: the page looks shifted, so it counts as a change of the box.
    // (The corners are 0 0 outside the drawing reading.)
    if (std::fabs(o.box_w - n.box_w) > 1 || std::fabs(o.box_h - n.box_h) > 1 || std::fabs(o.box_x - n.box_x) > 1 ||
        std::fabs(o.box_y - n.box_y) > 1)
    {
        if (diff* d = diff_result_push(out, page, diff_kind::dimensions_changed)) {
            size_diff& s = std::get<size_diff>(d->payload);
            const double from[4] = {o.box_x, o.box_y, o.box_x + o.box_w, o.box_y + o.box_h};
            const double to[4] = {n.box_x, n.box_y, n.box_x + n.box_w, n.box_y + n.box_h};
            std::copy_n(from, 4, s.from);
            std::copy_n(to, 4, s.to);
        }
    } else if (o.rotation != n.rotation) {
        if (diff* d = diff_result_push(out, page, diff_kind::rotation_changed))
            std::get<rotation_diff>(d->payload) = rotation_diff{o.rotation, n.rotation};
    }
}

// The test of the images: one record for a page with more or fewer of
// them, else for the first that moved or shows something else.
void compare_images(const page_analysis& o, const page_analysis& n, std::int32_t page, diff_result& out, bool flow) {
    const std::size_t c1 = o.images.size(), c2 = n.images.size();
    if (c2 > c1) {
        if (diff* d = diff_result_push(out, page, diff_kind::image_added))
            std::get<image_diff>(d->payload).box_b = image_box(n.images.back(), flow);
        return;
    }
    if (c2 < c1) {
        if (diff* d = diff_result_push(out, page, diff_kind::image_removed))
            std::get<image_diff>(d->payload).box_a = image_box(o.images.back(), flow);
        return;
    }
    // An image that moved, or one in its place that shows something else
    // (the prints are 0 where images are not compared by content).  One
    // that shows something else was replaced, wherever it stands.  With
    // flow the whole placement counts; otherwise a move of its lower-left
    // corner by more than 2 points.
    for (std::size_t k = 0; k < c1; ++k) {
        const image &a = o.images[k], &b = n.images[k];
        auto how = image_diff::change::none;
        if (a.print != b.print)
            how = image_diff::change::replaced;
        else if (flow)
            how = placement_change(a.placed, b.placed);
        else if (std::fabs(a.x - b.x) > 2 || std::fabs(a.y - b.y) > 2)
            how = image_diff::change::moved;
        if (how == image_diff::change::none) continue;
        if (diff* d = diff_result_push(out, page, diff_kind::image_changed))
            std::get<image_diff>(d->payload) = image_diff{how, image_box(a, flow), image_box(b, flow)};
        return;
    }
}

// The text record of two pages whose texts differ, from their word match.
void text_record(const page_analysis& o, const page_analysis& n, std::int32_t page, diff_result& out,
                 bool with_texts, bool details, word_match_result& words) {
    const std::string_view old_text = text_before_nul(o.text), new_text = text_before_nul(n.text);
    const diff_kind kind = old_text.empty()   ? diff_kind::text_added
                           : new_text.empty() ? diff_kind::text_removed
                                              : diff_kind::text_changed;
    diff* d = diff_result_push(out, page, kind);
    if (!d) return;
    text_diff& t = std::get<text_diff>(d->payload);
    if (with_texts) t.text = diff_text(old_text, new_text);
    // The merged boxes are far fewer than the words they were made from:
    // the record keeps room for those only, as a list of every page's
    // changes must.
    t.added_rects = std::move(words.added);
    t.removed_rects = std::move(words.removed);
    t.added_rects.shrink_to_fit();
    t.removed_rects.shrink_to_fit();
    t.removed_words = std::move(words.removed_words);
    t.added_words = std::move(words.added_words);
    t.changes = std::move(words.changes);
    if (!t.text) return;
    t.old_text_size = old_text.size();
    t.new_text_size = new_text.size();
    // Lines by where the words stand, unless the texts hold line ends of
    // their own (a font that maps a code to one).
    if (details && (!o.words.empty() || !n.words.empty()) && old_text.find('\n') == std::string_view::npos &&
        new_text.find('\n') == std::string_view::npos) {
        try {
            t.old_lines = lines_of_words(o.words);
            t.new_lines = lines_of_words(n.words);
            t.has_lines = true;
        } catch (const std::bad_alloc&) {
            t.old_lines.clear();
            t.new_lines.clear();
        }
    }
}

// The test of the texts, or of the fingerprints where the texts agree: a
// text record with the word match's boxes (and, with details, its runs,
// changes and lines), or a content_changed record.  With flow, the paired
// words' styles follow the text record, and the drawing is compared
// without its glyphs.
void compare_texts(const page_analysis& o, const page_analysis& n, std::int32_t page, diff_result& out,
                   bool with_texts, bool details, bool flow) {
    word_match_result words;
    if (o.compared_text() == n.compared_text()) {
        if (flow && (same_words(o.words, n.words, words.pairs) || word_match(o.words, n.words, words, false, true)))
            compare_styles(o, n, words.pairs, page, out);
        const bool without_glyphs = flow && o.flow_read && n.flow_read;
        if (without_glyphs ? o.drawing_hash != n.drawing_hash : o.content_hash != n.content_hash)
            diff_result_push(out, page, diff_kind::content_changed);
        return;
    }
    if (!word_match(o.words, n.words, words, with_texts && details, flow)) words = {};
    const std::vector<std::pair<std::size_t, std::size_t>> pairs = std::move(words.pairs);
    text_record(o, n, page, out, with_texts, details, words);
    if (flow) compare_styles(o, n, pairs, page, out);
}

// compare_texts with the flow match's verdict on two pages whose texts
// differ: its flags say which words are unmatched and its changes are the
// record's; a pair whose words all matched has no text record, and its
// drawing counts without the glyphs.  The styles are those of the words
// the pair's own match pairs.
void compare_flow_texts(const page_analysis& o, const page_analysis& n, std::int32_t page, diff_result& out,
                        bool with_texts, bool details, pair_flow& flow) {
    if (o.compared_text() == n.compared_text() || flow.old_flags.size() != o.words.size() ||
        flow.new_flags.size() != n.words.size()) {
        // Not the words the flow match read: the page's own match decides.
        compare_texts(o, n, page, out, with_texts, details, true);
        return;
    }
    word_match_result own;
    const bool paired = word_match(o.words, n.words, own, false, true);
    const auto all_set = [](std::span<const std::uint8_t> f) {
        return std::all_of(f.begin(), f.end(), [](std::uint8_t v) { return v != 0; });
    };
    if (all_set(flow.old_flags) && all_set(flow.new_flags)) {
        if (paired) compare_styles(o, n, own.pairs, page, out);
        if (flow.drawing_changed) diff_result_push(out, page, diff_kind::content_changed);
        return;
    }
    word_match_result words;
    words.added = unmatched_boxes(n.words, flow.new_flags.data());
    words.removed = unmatched_boxes(o.words, flow.old_flags.data());
    if (with_texts && details) {
        try {
            words.removed_words = unmatched_runs(o.words, flow.old_flags.data());
            words.added_words = unmatched_runs(n.words, flow.new_flags.data());
        } catch (const std::bad_alloc&) {
            words.removed_words.clear();
            words.added_words.clear();
        }
        words.changes = std::move(flow.changes);
    }
    text_record(o, n, page, out, with_texts, details, words);
    if (paired) compare_styles(o, n, own.pairs, page, out);
}

}  // namespace

std::vector<word_change> changes_of(std::span<const std::string_view> a, const std::uint8_t* matched_a,
                                    std::span<const std::string_view> b, const std::uint8_t* matched_b,
                                    std::vector<std::pair<std::size_t, std::size_t>>* starts) {
    // Appends the texts of words[from, to) to s, joined with a space.
    auto join_words = [](std::span<const std::string_view> words, std::size_t from, std::size_t to, std::string& s) {
        for (std::size_t k = from; k < to; ++k) {
            if (!s.empty()) s += ' ';
            s += words[k];
        }
    };
    // The positions in b of the paired words, in order.
    std::vector<std::size_t> paired;
    if (matched_b)
        for (std::size_t j = 0; j < b.size(); ++j)
            if (matched_b[j]) paired.push_back(j);
    std::vector<word_change> out;
    std::size_t i = 0, j = 0, pairs_seen = 0;
    while (i < a.size() || j < b.size()) {
        const std::size_t i0 = i, j0 = j;
        while (i < a.size() && !(matched_a && matched_a[i])) ++i;
        while (j < b.size() && !(matched_b && matched_b[j])) ++j;
        if (i > i0 || j > j0) {
            word_change& c = out.emplace_back();
            if (starts) starts->emplace_back(i0, j0);
            join_words(a, i0, i, c.removed);
            join_words(b, j0, j, c.added);
            // The context stops at change_context words or, before the
            // word that would pass it, change_context_bytes: long words
            // must not make every change hold copies of them.
            auto text_size = [&](std::size_t k) { return b[paired[k]].size() + 1; };
            std::size_t first = pairs_seen, bytes = 0;
            while (first > 0 && pairs_seen - first < change_context && bytes + text_size(first - 1) <= change_context_bytes)
                bytes += text_size(--first);
            for (std::size_t k = first; k < pairs_seen; ++k) join_words(b, paired[k], paired[k] + 1, c.before);
            std::size_t end = pairs_seen;
            bytes = 0;
            while (end < paired.size() && end - pairs_seen < change_context && bytes + text_size(end) <= change_context_bytes)
                bytes += text_size(end++);
            for (std::size_t k = pairs_seen; k < end; ++k) join_words(b, paired[k], paired[k] + 1, c.after);
        }
        // Both now stand on a paired word (or at their ends).
        if (i < a.size()) ++i;
        if (j < b.size()) ++j;
        ++pairs_seen;
    }
    return out;
}

void compare_page_pair(const page_analysis& o, const page_analysis& n, diff_result& out, bool with_texts,
                       bool details, bool flow) {
    const std::int32_t page = o.page_number;
    compare_geometry(o, n, page, out);
    compare_images(o, n, page, out, flow);
    compare_texts(o, n, page, out, with_texts, details, flow);
}

void compare_page_pair(const page_analysis& o, const page_analysis& n, diff_result& out, bool with_texts,
                       bool details, pair_flow& flow) {
    const std::int32_t page = o.page_number;
    compare_geometry(o, n, page, out);
    compare_images(o, n, page, out, true);
    compare_flow_texts(o, n, page, out, with_texts, details, flow);
}

}  // namespace tessary
