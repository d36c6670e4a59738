// The flow match (flow.h).
//
// - The words of each flow become tokens: a word, or a word ending in a
//   hyphen at a line's end joined with the first word of the next line (on
//   the same page or the next page of the flow).  Tokens get numbers by
//   their compared texts; a joined token has two, without and with the
//   hyphen, and equals a token whose number is either.
// - The common last tokens are matched at once; what lies before them is
//   matched by the greedy difference search (the furthest point of each
//   diagonal for 0, 1, 2 … edits), run from the flows' ends, which costs
//   (N + M) · D steps for D edits and keeps each round's furthest points,
//   D² numbers in all, to trace the match back.
// - Moves: each run of unmatched tokens of the second flow is looked for,
//   by its first min_move_words numbers, among the unmatched tokens of the
//   first; a run found is extended as far as both go on equal unmatched
//   tokens.
#include "compare/flow.h"

#include "foundation/hash.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <new>
#include <string_view>
#include <unordered_map>

namespace tessary {

namespace {

constexpr std::uint32_t no_number = 0xffffffffu;

struct token {
    std::uint32_t number = 0;
    std::uint32_t joined_number = no_number;  // a joined token's form with the hyphen
    std::int32_t slot = 0;                    // the page (index into the flow's pages) it starts on
    std::uint32_t index = 0;                  // its first word there
    bool joined = false;                      // it also holds the next word
    std::string_view text;                    // as shown: a joined token with its hyphen
};

bool same(const token& x, const token& y) {
    return x.number == y.number || (x.joined_number != no_number && x.joined_number == y.number) ||
           (y.joined_number != no_number && y.joined_number == x.number);
}

// Whether a word may end in a hyphen that breaks it: mapped text of more
// than the hyphen.
bool breaks_with_hyphen(const word& w) {
    const std::string_view t = w.compared();
    return w.key.empty() && t.size() > 1 && t.back() == '-';
}

class numbering {
public:
    std::uint32_t of(std::string_view text) {
        return ids_.try_emplace(text, static_cast<std::uint32_t>(ids_.size())).first->second;
    }
    // A text made here, kept as long as the numbering.
    std::string_view keep(std::string text) { return kept_.emplace_back(std::move(text)); }

private:
    std::unordered_map<std::string_view, std::uint32_t> ids_;
    std::deque<std::string> kept_;
};

// The tokens of one flow.  May throw std::bad_alloc.
std::vector<token> tokens_of(std::span<const flow_page> pages, numbering& names) {
    std::vector<token> out;
    std::size_t s = 0, k = 0;
    // The word after (s, k) in the flow, if it goes on reading from it: the
    // next on its page, or the first of the next page when that page
    // follows it in the document.
    auto step = [&](std::size_t& ps, std::size_t& pk) {
        if (++pk < pages[ps].words.size()) return;
        pk = 0;
        while (++ps < pages.size() && pages[ps].words.empty()) {
        }
    };
    while (s < pages.size() && pages[s].words.empty()) ++s;
    while (s < pages.size()) {
        const word& w = pages[s].words[k];
        token t;
        t.slot = static_cast<std::int32_t>(s);
        t.index = static_cast<std::uint32_t>(k);
        std::size_t ns = s, nk = k;
        step(ns, nk);
        const bool continues =
            ns < pages.size() &&
            (ns == s ? starts_line(w, pages[ns].words[nk]) : pages[ns].page == pages[s].page + 1);
        const word* next = continues ? &pages[ns].words[nk] : nullptr;
        if (next && breaks_with_hyphen(w) && next->key.empty() && !next->compared().empty()) {
            const std::string_view head = w.compared(), tail = next->compared();
            t.joined = true;
            t.text = names.keep(std::string(head) + std::string(tail));
            t.joined_number = names.of(t.text);
            t.number = names.of(names.keep(std::string(head.substr(0, head.size() - 1)) + std::string(tail)));
            out.push_back(t);
            s = ns;
            k = nk;
            step(s, k);
            continue;
        }
        t.text = std::string_view(w.text.c_str());
        t.number = names.of(w.compared());
        out.push_back(t);
        s = ns;
        k = nk;
    }
    return out;
}

// The predecessor of diagonal k in round d of the search, from the
// furthest points `prev` of round d - 1 (prev(k) for diagonals -(d-1) …
// d-1): the diagonal it comes from and the point x it starts at, or false
// when no step stays within the N × M grid.  A step down (a token of the
// second flow added) is taken where it reaches further, else a step right
// (a token of the first removed).
template <class Prev>
bool predecessor(Prev&& prev, std::int64_t k, std::int64_t d, std::int64_t n, std::int64_t m, std::int64_t& from,
                 std::int64_t& x) {
    const bool down = k + 1 <= d - 1 && prev(k + 1) >= 0 && prev(k + 1) - (k + 1) < m;
    const bool right = k - 1 >= -(d - 1) && prev(k - 1) >= 0 && prev(k - 1) < n;
    if (down && (!right || prev(k - 1) < prev(k + 1))) {
        from = k + 1;
        x = prev(k + 1);
        return true;
    }
    if (!right) return false;
    from = k - 1;
    x = prev(k - 1) + 1;
    return true;
}

// Marks the tokens of a and b the match pairs (1).  False past the bounds
// or without memory.  May throw std::bad_alloc.
bool match_tokens(std::span<const token> a, std::span<const token> b, std::vector<std::uint8_t>& ma,
                  std::vector<std::uint8_t>& mb) {
    std::size_t hi_a = a.size(), hi_b = b.size();
    while (hi_a > 0 && hi_b > 0 && same(a[hi_a - 1], b[hi_b - 1])) ma[--hi_a] = mb[--hi_b] = 1;
    const std::int64_t n = static_cast<std::int64_t>(hi_a), m = static_cast<std::int64_t>(hi_b);
    if (n == 0 || m == 0) return true;
    // The search runs from the ends (x counts tokens of a from its last),
    // so that of equal matches the one that pairs words as late as
    // possible wins (an insertion that ends in the word after it is the
    // inserted words, not those shifted by one), as the page's own match
    // has it.
    auto same_at = [&](std::int64_t x, std::int64_t y) {
        return same(a[hi_a - 1 - static_cast<std::size_t>(x)], b[hi_b - 1 - static_cast<std::size_t>(y)]);
    };
    const std::int64_t most = std::min<std::int64_t>(max_flow_edits, n + m);
    // Round d's furthest points, diagonals -d … d, from trace[d * d].
    std::vector<std::int32_t> trace;
    std::vector<std::int32_t> v(static_cast<std::size_t>(2 * most + 3), -1);
    const std::int64_t off = most + 1;
    std::uint64_t work = 0;
    std::int64_t found = -1;
    for (std::int64_t d = 0; d <= most && found < 0; ++d) {
        for (std::int64_t k = -d; k <= d; k += 2) {
            std::int64_t x = 0, from = 0;
            if (d > 0 && !predecessor([&](std::int64_t q) { return v[static_cast<std::size_t>(off + q)]; }, k, d, n,
                                      m, from, x)) {
                v[static_cast<std::size_t>(off + k)] = -1;
                continue;
            }
            std::int64_t y = x - k;
            while (x < n && y < m && same_at(x, y)) ++x, ++y, ++work;
            ++work;
            v[static_cast<std::size_t>(off + k)] = static_cast<std::int32_t>(x);
            if (x == n && y == m) found = d;
        }
        trace.insert(trace.end(), v.begin() + (off - d), v.begin() + (off + d + 1));
        if (work > max_flow_work) return false;
    }
    if (found < 0) return false;
    // Back from (n, m): each round's snake, then the step before it.
    std::int64_t x = n, y = m;
    for (std::int64_t d = found; d >= 0; --d) {
        std::int64_t start = 0, from = 0, prev_x = 0, prev_y = 0;
        if (d > 0) {
            const std::int64_t k = x - y;
            const std::size_t base = static_cast<std::size_t>((d - 1) * (d - 1));
            auto prev = [&](std::int64_t q) { return trace[base + static_cast<std::size_t>(q + (d - 1))]; };
            if (!predecessor(prev, k, d, n, m, from, start)) return false;  // cannot happen on the found path
            prev_x = prev(from);
            prev_y = prev_x - from;
        }
        while (x > start && y > 0) {
            --x, --y;
            ma[hi_a - 1 - static_cast<std::size_t>(x)] = mb[hi_b - 1 - static_cast<std::size_t>(y)] = 1;
        }
        x = prev_x;
        y = prev_y;
    }
    return true;
}

// Moves found among the unmatched tokens are cut short where a word of
// the run was matched to the same word elsewhere (a frequent word the
// match paired across the moved text).  Two moves that follow each other
// in both flows, but for at most max_move_gap equal tokens between them on
// each side, are one move, the tokens between taken from the match (whose
// partners the caller matches again).
void mend_moves(std::span<const token> a, std::span<const token> b, std::vector<std::uint8_t>& ma,
                std::vector<std::uint8_t>& mb, std::vector<std::pair<std::size_t, std::size_t>>& moves,
                std::vector<std::size_t>& lengths) {
    constexpr std::size_t max_move_gap = 2;
    std::vector<std::size_t> order(moves.size());
    for (std::size_t q = 0; q < order.size(); ++q) order[q] = q;
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return moves[x].second < moves[y].second; });
    std::vector<std::pair<std::size_t, std::size_t>> joined;
    std::vector<std::size_t> joined_lengths;
    for (const std::size_t q : order) {
        if (!joined.empty()) {
            const std::size_t end_a = joined.back().first + joined_lengths.back();
            const std::size_t end_b = joined.back().second + joined_lengths.back();
            const auto [i, j] = moves[q];
            if (i >= end_a && j >= end_b && i - end_a == j - end_b && i - end_a <= max_move_gap) {
                bool equal = true;
                for (std::size_t g = 0; equal && g < i - end_a; ++g) equal = same(a[end_a + g], b[end_b + g]);
                if (equal) {
                    for (std::size_t g = 0; g < i - end_a; ++g) ma[end_a + g] = mb[end_b + g] = 2;
                    joined_lengths.back() += (i - end_a) + lengths[q];
                    continue;
                }
            }
        }
        joined.push_back(moves[q]);
        joined_lengths.push_back(lengths[q]);
    }
    moves = std::move(joined);
    lengths = std::move(joined_lengths);
}

// Finds the moves among the unmatched tokens and flags their tokens 2.
// May throw std::bad_alloc.
std::vector<std::pair<std::size_t, std::size_t>> find_moves(std::span<const token> a, std::span<const token> b,
                                                            std::vector<std::uint8_t>& ma,
                                                            std::vector<std::uint8_t>& mb,
                                                            std::vector<std::size_t>& lengths) {
    constexpr std::size_t w = min_move_words;
    auto key = [](std::span<const token> t, std::size_t at) {
        std::uint64_t h = fnv_basis;
        for (std::size_t q = 0; q < w; ++q) {
            h ^= t[at + q].number;
            h *= fnv_prime;
        }
        return h;
    };
    auto free_run = [](const std::vector<std::uint8_t>& f, std::size_t at) {
        if (at + w > f.size()) return false;
        return std::all_of(f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + w),
                           [](std::uint8_t v) { return v == 0; });
    };
    std::vector<std::pair<std::uint64_t, std::size_t>> starts;
    for (std::size_t i = 0; i + w <= a.size(); ++i)
        if (free_run(ma, i)) starts.emplace_back(key(a, i), i);
    std::sort(starts.begin(), starts.end());
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t j = 0;
    while (j + w <= b.size()) {
        if (!free_run(mb, j)) {
            ++j;
            continue;
        }
        const std::uint64_t h = key(b, j);
        std::size_t len = 0, at = 0;
        for (auto c = std::lower_bound(starts.begin(), starts.end(), std::make_pair(h, std::size_t{0}));
             c != starts.end() && c->first == h; ++c) {
            const std::size_t i = c->second;
            bool fits = free_run(ma, i);
            for (std::size_t q = 0; fits && q < w; ++q) fits = same(a[i + q], b[j + q]);
            if (!fits) continue;
            at = i;
            len = w;
            while (at + len < a.size() && j + len < b.size() && ma[at + len] == 0 && mb[j + len] == 0 &&
                   same(a[at + len], b[j + len]))
                ++len;
            break;
        }
        if (len == 0) {
            ++j;
            continue;
        }
        std::fill_n(ma.begin() + static_cast<std::ptrdiff_t>(at), len, std::uint8_t{2});
        std::fill_n(mb.begin() + static_cast<std::ptrdiff_t>(j), len, std::uint8_t{2});
        out.emplace_back(at, j);
        lengths.push_back(len);
        j += len;
    }
    if (!out.empty()) mend_moves(a, b, ma, mb, out, lengths);
    return out;
}

// The boxes of tokens [from, from + len) that stand on the page of the
// first, merged into line boxes.  May throw std::bad_alloc.
std::vector<rect> run_boxes(std::span<const token> t, std::size_t from, std::size_t len,
                            std::span<const flow_page> pages) {
    std::vector<rect> out;
    const std::int32_t slot = t[from].slot;
    for (std::size_t q = from; q < from + len; ++q) {
        if (t[q].slot != slot) break;
        const std::vector<word>& words = pages[static_cast<std::size_t>(slot)].words;
        for (std::size_t k = t[q].index; k < words.size() && k <= t[q].index + (t[q].joined ? 1u : 0u); ++k)
            out.push_back(rect{words[k].x, words[k].y, words[k].w, words[k].h});
    }
    out.resize(static_cast<std::size_t>(merge_rects(out.data(), static_cast<int>(out.size()))));
    return out;
}

// Each page's word flags from its tokens' flags.  May throw std::bad_alloc.
std::vector<std::vector<std::uint8_t>> word_flags(std::span<const flow_page> pages, std::span<const token> t,
                                                  const std::vector<std::uint8_t>& f) {
    std::vector<std::vector<std::uint8_t>> out(pages.size());
    for (std::size_t s = 0; s < pages.size(); ++s) out[s].assign(pages[s].words.size(), 0);
    for (std::size_t q = 0; q < t.size(); ++q) {
        const std::size_t s = static_cast<std::size_t>(t[q].slot);
        out[s][t[q].index] = f[q];
        if (!t[q].joined) continue;
        // The joined word's second half: next on its page, or first of the next.
        if (t[q].index + 1 < pages[s].words.size())
            out[s][t[q].index + 1] = f[q];
        else
            for (std::size_t r = s + 1; r < pages.size(); ++r)
                if (!pages[r].words.empty()) {
                    out[r][0] = f[q];
                    break;
                }
    }
    return out;
}

// Matches again the tokens that did not move, the moved ones (flag 2)
// left out of both flows.  False past the bounds.  May throw
// std::bad_alloc.
bool rematch_unmoved(std::span<const token> a, std::span<const token> b, std::vector<std::uint8_t>& ma,
                     std::vector<std::uint8_t>& mb) {
    std::vector<token> ra, rb;
    std::vector<std::size_t> at_a, at_b;
    for (std::size_t q = 0; q < a.size(); ++q)
        if (ma[q] != 2) ra.push_back(a[q]), at_a.push_back(q);
    for (std::size_t q = 0; q < b.size(); ++q)
        if (mb[q] != 2) rb.push_back(b[q]), at_b.push_back(q);
    std::vector<std::uint8_t> fa(ra.size(), 0), fb(rb.size(), 0);
    if (!match_tokens(ra, rb, fa, fb)) return false;
    for (std::size_t q = 0; q < ra.size(); ++q) ma[at_a[q]] = fa[q];
    for (std::size_t q = 0; q < rb.size(); ++q) mb[at_b[q]] = fb[q];
    return true;
}

}  // namespace

bool flow_match(std::span<const flow_page> a, std::span<const flow_page> b, flow_outcome& out) {
    out = {};
    try {
        numbering names;
        const std::vector<token> ta = tokens_of(a, names), tb = tokens_of(b, names);
        std::vector<std::uint8_t> ma(ta.size(), 0), mb(tb.size(), 0);
        if (!match_tokens(ta, tb, ma, mb)) return false;
        std::vector<std::size_t> lengths;
        const std::vector<std::pair<std::size_t, std::size_t>> moves = find_moves(ta, tb, ma, mb, lengths);
        // The moved words out of the way, the rest is matched again: words
        // the first match paired across the moved text find their places.
        if (!moves.empty() && !rematch_unmoved(ta, tb, ma, mb)) return false;
        for (std::size_t q = 0; q < moves.size(); ++q) {
            const auto [i, j] = moves[q];
            flow_move& mv = out.moves.emplace_back();
            for (std::size_t r = 0; r < lengths[q]; ++r) {
                if (r) mv.text += ' ';
                mv.text += tb[j + r].text;
            }
            mv.slot_a = ta[i].slot;
            mv.slot_b = tb[j].slot;
            mv.box_a = run_boxes(ta, i, lengths[q], a);
            mv.box_b = run_boxes(tb, j, lengths[q], b);
        }
        // The changes over the tokens that did not move.
        std::vector<std::string_view> texts_a, texts_b;
        std::vector<std::uint8_t> fa, fb;
        std::vector<std::int32_t> slots_a, slots_b;
        for (std::size_t q = 0; q < ta.size(); ++q)
            if (ma[q] != 2) texts_a.push_back(ta[q].text), fa.push_back(ma[q]), slots_a.push_back(ta[q].slot);
        for (std::size_t q = 0; q < tb.size(); ++q)
            if (mb[q] != 2) texts_b.push_back(tb[q].text), fb.push_back(mb[q]), slots_b.push_back(tb[q].slot);
        std::vector<std::pair<std::size_t, std::size_t>> starts;
        std::vector<word_change> changes = changes_of(texts_a, fa.data(), texts_b, fb.data(), &starts);
        for (std::size_t q = 0; q < changes.size(); ++q) {
            flow_change& c = out.changes.emplace_back();
            c.change = std::move(changes[q]);
            // A side has words in the change when its start is an unmatched
            // word (their texts may all be empty).
            const auto [i0, j0] = starts[q];
            if (i0 < fa.size() && fa[i0] == 0) c.slot_a = slots_a[i0];
            if (j0 < fb.size() && fb[j0] == 0) c.slot_b = slots_b[j0];
        }
        out.flags_a = word_flags(a, ta, ma);
        out.flags_b = word_flags(b, tb, mb);
        return true;
    } catch (const std::bad_alloc&) {
        out = {};
        return false;
    }
}

}  // namespace tessary
