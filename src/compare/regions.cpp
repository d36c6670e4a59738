// Where two pages' drawings differ.
//
// The painted records of each page, glyphs left out, are matched as two
// sequences: a longest common subsequence whose elements are equal when
// record_close holds (the same exact part, every number within one step
// of the rounding).  The order is part of the drawing: a shape painted
// over another instead of under it shows differently, so a multiset of
// the records would miss what the sequence catches.  The match is Myers'
// shortest edit script, O((N + M) · D) in time and O(D²) in memory for D
// differing records, after the common first and last records are set
// aside (a page that changed in one place costs a walk over its records).
// Past max_edits differences the records between the common first and
// last ones all count as changed.
//
// Each unmatched record's box is kept within its page's box (a record
// wholly outside the page, or one whose numbers are not finite, marks
// nothing), then boxes that touch or overlap are united until none do.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "analysis/paint.h"
#include "compare/compare.h"

namespace tessary {

namespace {

// The edit script is given up beyond this many records inserted or
// removed: its trace then holds about a million positions.
constexpr std::int64_t max_edits = 1024;
// Boxes that stay apart beyond this many are not united one by one: the
// answer is the one box around them all (max_regions is far below).
constexpr std::size_t max_apart = 4096;

using box4 = std::array<double, 4>;  // x0 y0 x1 y1

// Marks the records of a[lo_a, hi_a) and b[lo_b, hi_b) that the shortest
// edit script leaves unmatched.  False past max_edits (or without memory
// for the trace), the marks then untouched.
bool mark_edits(std::span<const paint_record* const> a, std::span<const paint_record* const> b,
                std::vector<bool>& lost_a, std::vector<bool>& lost_b) {
    const auto n = static_cast<std::int64_t>(a.size()), m = static_cast<std::int64_t>(b.size());
    const std::int64_t bound = std::min(n + m, max_edits);
    // trace holds, for each d, the furthest x reached on diagonals
    // k = -d, -d+2, …, d, at trace[d*d + (k + d)].
    std::vector<std::int64_t> trace;
    std::int64_t found = -1;
    try {
        for (std::int64_t d = 0; d <= bound && found < 0; ++d) {
            const std::size_t row = static_cast<std::size_t>(d * d), prev = static_cast<std::size_t>((d - 1) * (d - 1));
            trace.resize(row + static_cast<std::size_t>(2 * d + 1), 0);
            for (std::int64_t k = -d; k <= d; k += 2) {
                std::int64_t x = 0;
                if (d > 0) {
                    auto at = [&](std::int64_t kk) { return trace[prev + static_cast<std::size_t>(kk + d - 1)]; };
                    x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
                }
                std::int64_t y = x - k;
                while (x < n && y < m && record_close(*a[static_cast<std::size_t>(x)], *b[static_cast<std::size_t>(y)])) {
                    ++x;
                    ++y;
                }
                trace[row + static_cast<std::size_t>(k + d)] = x;
                if (x >= n && y >= m) {
                    found = d;
                    break;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (found < 0) return false;
    // Back from the end: each step of d is one record inserted (from
    // diagonal k + 1) or removed (from k - 1) before a run of matches.
    std::int64_t x = n, y = m;
    for (std::int64_t d = found; d > 0; --d) {
        const std::size_t prev = static_cast<std::size_t>((d - 1) * (d - 1));
        auto at = [&](std::int64_t kk) { return trace[prev + static_cast<std::size_t>(kk + d - 1)]; };
        const std::int64_t k = x - y;
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const std::int64_t pk = down ? k + 1 : k - 1;
        const std::int64_t px = at(pk), py = px - pk;
        if (down)
            lost_b[static_cast<std::size_t>(py)] = true;
        else
            lost_a[static_cast<std::size_t>(px)] = true;
        x = px;
        y = py;
    }
    return true;
}

// The box of r within the page's, or none.
bool shown_part(const paint_record& r, const box4& page, box4& out) {
    out = {std::max(r.box[0], page[0]), std::max(r.box[1], page[1]), std::min(r.box[2], page[2]),
           std::min(r.box[3], page[3])};
    for (double v : out)
        if (!std::isfinite(v)) return false;
    return out[0] <= out[2] && out[1] <= out[3];
}

bool touch(const box4& p, const box4& q) { return p[0] <= q[2] && q[0] <= p[2] && p[1] <= q[3] && q[1] <= p[3]; }

box4 united(const box4& p, const box4& q) {
    return {std::min(p[0], q[0]), std::min(p[1], q[1]), std::max(p[2], q[2]), std::max(p[3], q[3])};
}

// The unmatched records' boxes on one page, united, in reading order (top
// to bottom, then left to right).
std::vector<rect> regions_of(std::span<const paint_record* const> records, const std::vector<bool>& lost,
                             const rect& page) {
    const box4 page_box{page.x, page.y, page.x + page.w, page.y + page.h};
    std::vector<box4> apart;  // no two of them touch
    box4 all{0, 0, 0, 0};
    bool any = false, too_many = false;
    for (std::size_t k = 0; k < records.size(); ++k) {
        box4 b;
        if (!lost[k] || !shown_part(*records[k], page_box, b)) continue;
        all = any ? united(all, b) : b;
        any = true;
        if (too_many) continue;
        // A box that grows may reach boxes it missed before: it is tried
        // against the rest again until it touches none.
        for (std::size_t j = 0; j < apart.size();) {
            if (touch(apart[j], b)) {
                b = united(b, apart[j]);
                apart[j] = apart.back();
                apart.pop_back();
                j = 0;
            } else {
                ++j;
            }
        }
        apart.push_back(b);
        too_many = apart.size() > max_apart;
    }
    std::vector<rect> out;
    if (!any) return out;
    if (too_many || apart.size() > max_regions) apart.assign(1, all);
    std::sort(apart.begin(), apart.end(), [](const box4& p, const box4& q) {
        return p[3] != q[3] ? p[3] > q[3] : p[0] < q[0];
    });
    out.reserve(apart.size());
    for (const box4& b : apart) out.push_back(rect{b[0], b[1], b[2] - b[0], b[3] - b[1]});
    return out;
}

}  // namespace

drawing_diff drawing_regions(std::span<const paint_record> a, std::span<const paint_record> b, const rect& page_a,
                             const rect& page_b) {
    drawing_diff out;
    try {
        std::vector<const paint_record*> ra, rb;
        for (const paint_record& r : a)
            if (r.kind != paint_kind::glyph) ra.push_back(&r);
        for (const paint_record& r : b)
            if (r.kind != paint_kind::glyph) rb.push_back(&r);
        // The common first and last records are matched as they stand.
        std::size_t head = 0;
        while (head < ra.size() && head < rb.size() && record_close(*ra[head], *rb[head])) ++head;
        std::size_t tail = 0;
        while (tail < ra.size() - head && tail < rb.size() - head &&
               record_close(*ra[ra.size() - 1 - tail], *rb[rb.size() - 1 - tail]))
            ++tail;
        const std::span<const paint_record* const> mid_a(ra.data() + head, ra.size() - head - tail),
            mid_b(rb.data() + head, rb.size() - head - tail);
        std::vector<bool> lost_a(mid_a.size(), false), lost_b(mid_b.size(), false);
        if (!mark_edits(mid_a, mid_b, lost_a, lost_b)) {
            lost_a.assign(mid_a.size(), true);
            lost_b.assign(mid_b.size(), true);
        }
        out.regions_a = regions_of(mid_a, lost_a, page_a);
        out.regions_b = regions_of(mid_b, lost_b, page_b);
    } catch (const std::bad_alloc&) {
        out = {};  // the change is reported without its places
    }
    return out;
}

}  // namespace tessary
