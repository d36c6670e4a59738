// Page alignment: the pages of two documents matched before they are
// compared, so that a page inserted or removed makes one record rather
// than a change on every page after it.
//
// The work is kept near the length of the documents: the equal prefix and
// the equal suffix are walked pair by pair (the stored content bytes
// compared through their digests, the decoded bytes only where the stored
// ones differ), and only the pages between them are aligned.  Those are
// matched by their decoded contents, as a longest common subsequence over
// a bounded table or greedily beyond it; the stretches left between two
// matched pages are matched by their words.
//
// Format notes:
// - A content stream's stored bytes are its filtered data.  Equal stored
//   bytes decode to equal contents in a file that is not encrypted; in an
//   encrypted one the key depends on the object number, so only decoded
//   contents are compared there.
#include "compare/align.h"

#include "document/content.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "analysis/analysis.h"
#include "analysis/font_info.h"
#include "compare/comparison.h"

namespace tessary {

std::optional<std::uint64_t> stored_digest(const doc& d, std::int32_t index) {
    const page& p = d.pages[static_cast<std::size_t>(index)];
    if (d.sec.active) {
        std::uint64_t h = fnv_basis ^ static_cast<std::uint64_t>(p.content_refs.size());
        std::vector<std::uint8_t> data;
        for (const std::int64_t ref : p.content_refs) {
            const obj_entry* e = objvec_find(d.objs, ref);
            if (!e || !stream_stored_plain(d, *e, data)) return std::nullopt;
            const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
            h = (h ^ fnv1a64(bytes)) * fnv_prime;
        }
        return h;
    }
    if (d.encrypted) return std::nullopt;
    std::uint64_t h = fnv_basis ^ static_cast<std::uint64_t>(p.content_refs.size());
    for (std::size_t k = 0; k < p.content_refs.size(); ++k) {
        const std::optional<std::string_view> bytes = stored_stream(d, p, k);
        if (!bytes) return std::nullopt;
        h = (h ^ fnv1a64(*bytes)) * fnv_prime;
    }
    return h;
}

std::optional<std::string_view> stored_stream(const doc& d, const page& p, std::size_t k) {
    const std::string_view file = d.bytes();
    const obj_entry* e = objvec_find(d.objs, p.content_refs[k]);
    if (!e || !e->is_stream || e->in_objstm || e->data_start < 0 || e->data_end < e->data_start ||
        e->data_end > static_cast<std::int64_t>(file.size()))
        return std::nullopt;
    return file.substr(static_cast<std::size_t>(e->data_start), static_cast<std::size_t>(e->data_end - e->data_start));
}

bool stored_equal(const doc& a, std::int32_t i, const doc& b, std::int32_t j) {
    if (a.sec.active || b.sec.active || a.encrypted || b.encrypted) {
        const std::optional<std::uint64_t> da = stored_digest(a, i), db = stored_digest(b, j);
        return da && db && *da == *db;
    }
    const page& pa = a.pages[static_cast<std::size_t>(i)];
    const page& pb = b.pages[static_cast<std::size_t>(j)];
    if (pa.content_refs.size() != pb.content_refs.size()) return false;
    for (std::size_t k = 0; k < pa.content_refs.size(); ++k) {
        const std::optional<std::string_view> x = stored_stream(a, pa, k), y = stored_stream(b, pb, k);
        if (!x || !y || *x != *y) return false;
    }
    return true;
}

namespace {

// One document's pages as the alignment sees them, each digest computed
// once when first asked for; the word lists read the fonts through the
// side's cache, which the comparison then reads them from again.
struct digests {
    digests(side& s_, const reading& how_) : d(s_.d), how(how_), cache(&s_.cache) {
        const auto n = static_cast<std::size_t>(d.page_count());
        decoded.assign(n, 0);
        has_decoded.assign(n, 0);
    }
    const doc& d;
    const reading& how;
    doc_cache* cache;
    std::vector<std::uint64_t> decoded;
    std::vector<std::uint8_t> has_decoded;

    // The fingerprint of the decoded content (0 for none).
    std::uint64_t content(std::int32_t i) {
        const auto k = static_cast<std::size_t>(i);
        if (!has_decoded[k]) {
            page_content c;
            page_content_get(d, i, c, how);
            decoded[k] = page_content_fingerprint(c) ^ (c.found ? 1 : 0);
            has_decoded[k] = 1;
        }
        return decoded[k];
    }
    // The sorted digests of the page's words.
    std::vector<std::uint64_t> words(std::int32_t i) const {
        page_content c;
        page_content_get(d, i, c, how);
        page_analysis pa;
        analyze_page_content(d, i, c, pa, true, how, cache);
        std::vector<std::uint64_t> out;
        out.reserve(pa.words.size());
        for (const word& w : pa.words) out.push_back(fnv1a64(w.compared()));
        page_analysis_free(pa);
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Whether page i of a and page j of b hold the same content.
bool same_page(digests& a, std::int32_t i, digests& b, std::int32_t j) {
    const std::optional<std::uint64_t> sa = stored_digest(a.d, i), sb = stored_digest(b.d, j);
    if (sa && sb && *sa == *sb) return true;
    return a.content(i) == b.content(j);
}

struct match {
    std::int32_t a, b;
};

// The longest common subsequence of x and y under `equal`, as matched
// index pairs in order; the table is x.size() × y.size() bytes, which the
// caller bounds.
template <class Equal>
std::vector<match> common_subsequence(std::int32_t n, std::int32_t m, Equal equal) {
    std::vector<match> out;
    if (n <= 0 || m <= 0) return out;
    const auto cols = static_cast<std::size_t>(m);
    // way: 0 the pair matched, 1 x's element skipped, 2 y's skipped.
    std::vector<std::uint8_t> way(static_cast<std::size_t>(n) * cols);
    std::vector<std::int32_t> prev(cols + 1, 0), cur(cols + 1, 0);
    for (std::int32_t i = 1; i <= n; ++i) {
        cur[0] = 0;
        for (std::int32_t j = 1; j <= m; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            std::uint8_t& w = way[static_cast<std::size_t>(i - 1) * cols + jj - 1];
            if (equal(i - 1, j - 1)) {
                cur[jj] = prev[jj - 1] + 1;
                w = 0;
            } else if (prev[jj] >= cur[jj - 1]) {
                cur[jj] = prev[jj];
                w = 1;
            } else {
                cur[jj] = cur[jj - 1];
                w = 2;
            }
        }
        std::swap(prev, cur);
    }
    for (std::int32_t i = n, j = m; i > 0 && j > 0;) {
        const std::uint8_t w = way[static_cast<std::size_t>(i - 1) * cols + static_cast<std::size_t>(j - 1)];
        if (w == 0) {
            out.push_back({i - 1, j - 1});
            --i, --j;
        } else if (w == 1) {
            --i;
        } else {
            --j;
        }
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// The greedy alignment of a middle too large for the table: at each
// mismatch the page of either side is looked for a little way ahead in
// the other, and the nearer find wins; with neither found the two pages
// are paired.  Returns the matched pairs, offsets from the middle's start.
std::vector<match> greedy_matches(const std::vector<std::uint64_t>& ka, const std::vector<std::uint64_t>& kb) {
    using places = std::unordered_map<std::uint64_t, std::vector<std::int32_t>>;
    places in_a, in_b;
    for (std::size_t i = 0; i < ka.size(); ++i) in_a[ka[i]].push_back(static_cast<std::int32_t>(i));
    for (std::size_t j = 0; j < kb.size(); ++j) in_b[kb[j]].push_back(static_cast<std::int32_t>(j));
    // The first place of key from `from` on, if it is within the window.
    auto next_place = [](const places& where, std::uint64_t key, std::int32_t from) -> std::int32_t {
        const auto it = where.find(key);
        if (it == where.end()) return -1;
        const auto p = std::lower_bound(it->second.begin(), it->second.end(), from);
        if (p == it->second.end() || *p - from >= align_window) return -1;
        return *p;
    };
    std::vector<match> out;
    const auto n = static_cast<std::int32_t>(ka.size()), m = static_cast<std::int32_t>(kb.size());
    std::int32_t i = 0, j = 0;
    while (i < n && j < m) {
        const auto ui = static_cast<std::size_t>(i), uj = static_cast<std::size_t>(j);
        if (ka[ui] != kb[uj]) {
            const std::int32_t in_b_at = next_place(in_b, ka[ui], j), in_a_at = next_place(in_a, kb[uj], i);
            if (in_b_at >= 0 && (in_a_at < 0 || in_b_at - j <= in_a_at - i)) {
                j = in_b_at;  // b's pages before it were inserted
                continue;
            }
            if (in_a_at >= 0) {
                i = in_a_at;  // a's pages before it were removed
                continue;
            }
        }
        out.push_back({i, j});
        ++i, ++j;
    }
    return out;
}

struct aligner {
    digests& a;
    digests& b;
    std::vector<page_step>& steps;

    // The stretch a[i0, i1) against b[j0, j1), no page of which matched by
    // content.  As many pages on each side are the same pages edited, in
    // order.  Otherwise the pages are matched by their words where the
    // stretch is small enough; then the steps.
    void stretch(std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1) {
        const std::int32_t n = i1 - i0, m = j1 - j0;
        std::vector<match> pairs;
        if (n > 0 && m > 0 && n != m && n + m <= similar_page_limit) {
            std::vector<std::vector<std::uint64_t>> wa, wb;
            wa.reserve(static_cast<std::size_t>(n));
            wb.reserve(static_cast<std::size_t>(m));
            for (std::int32_t i = i0; i < i1; ++i) wa.push_back(a.words(i));
            for (std::int32_t j = j0; j < j1; ++j) wb.push_back(b.words(j));
            pairs = common_subsequence(n, m, [&](std::int32_t x, std::int32_t y) {
                return words_similar(wa[static_cast<std::size_t>(x)], wb[static_cast<std::size_t>(y)]);
            });
        }
        std::int32_t i = i0, j = j0;
        for (const match& p : pairs) {
            gap(i, i0 + p.a, j, j0 + p.b);
            steps.push_back({i0 + p.a, j0 + p.b});
            i = i0 + p.a + 1, j = j0 + p.b + 1;
        }
        gap(i, i1, j, j1);
    }
    // Pages left between two matched ones: paired in order as far as both
    // sides go, then the removed ones where they were, right after the
    // page before them, then the added ones.
    void gap(std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1) {
        for (; i0 < i1 && j0 < j1; ++i0, ++j0) steps.push_back({i0, j0});
        for (std::int32_t i = i0; i < i1; ++i) steps.push_back({i, -1});
        for (std::int32_t j = j0; j < j1; ++j) steps.push_back({-1, j});
    }
};

std::vector<page_step> aligned(side& sa, side& sb, const reading& how) {
    digests a(sa, how), b(sb, how);
    const std::int32_t na = sa.d.page_count(), nb = sb.d.page_count();
    std::vector<page_step> steps;
    steps.reserve(static_cast<std::size_t>(std::max(na, nb)) + 1);

    std::int32_t head = 0, tail = 0;
    while (head < std::min(na, nb) && same_page(a, head, b, head)) ++head;
    while (tail < std::min(na, nb) - head && same_page(a, na - 1 - tail, b, nb - 1 - tail)) ++tail;
    for (std::int32_t i = 0; i < head; ++i) steps.push_back({i, i});

    const std::int32_t n = na - head - tail, m = nb - head - tail;
    std::vector<std::uint64_t> ka, kb;
    if (n > 0 && m > 0) {
        ka.reserve(static_cast<std::size_t>(n));
        kb.reserve(static_cast<std::size_t>(m));
        for (std::int32_t i = 0; i < n; ++i) ka.push_back(a.content(head + i));
        for (std::int32_t j = 0; j < m; ++j) kb.push_back(b.content(head + j));
    }
    std::vector<match> middle;
    if (n > 0 && m > 0) {
        if (static_cast<std::int64_t>(n) * m <= align_cell_limit)
            middle = common_subsequence(n, m, [&](std::int32_t x, std::int32_t y) {
                return ka[static_cast<std::size_t>(x)] == kb[static_cast<std::size_t>(y)];
            });
        else
            middle = greedy_matches(ka, kb);
    }
    aligner al{a, b, steps};
    std::int32_t i = head, j = head;
    for (const match& p : middle) {
        al.stretch(i, head + p.a, j, head + p.b);
        steps.push_back({head + p.a, head + p.b});
        i = head + p.a + 1, j = head + p.b + 1;
    }
    al.stretch(i, na - tail, j, nb - tail);
    for (std::int32_t t = tail; t > 0; --t) steps.push_back({na - t, nb - t});
    return steps;
}

}  // namespace

std::vector<page_step> positional_steps(std::int32_t pages_a, std::int32_t pages_b) {
    std::vector<page_step> steps;
    steps.reserve(static_cast<std::size_t>(std::max({pages_a, pages_b, 0})));
    for (std::int32_t i = 0; i < std::min(pages_a, pages_b); ++i) steps.push_back({i, i});
    for (std::int32_t j = std::max(pages_a, 0); j < pages_b; ++j) steps.push_back({-1, j});
    for (std::int32_t i = std::max(pages_b, 0); i < pages_a; ++i) steps.push_back({i, -1});
    return steps;
}

std::vector<page_step> align_pages(side& a, side& b, const reading& how) {
    if (how.align) {
        try {
            return aligned(a, b, how);
        } catch (const std::bad_alloc&) {
            // No room for the tables: the pages are paired by position.
        }
    }
    return positional_steps(a.d.page_count(), b.d.page_count());
}

bool words_similar(const std::vector<std::uint64_t>& x, const std::vector<std::uint64_t>& y) {
    if (x.empty() && y.empty()) return true;
    std::size_t shared = 0;
    for (std::size_t i = 0, j = 0; i < x.size() && j < y.size();) {
        if (x[i] < y[j]) {
            ++i;
        } else if (y[j] < x[i]) {
            ++j;
        } else {
            ++shared, ++i, ++j;
        }
    }
    return 2 * shared >= std::max(x.size(), y.size());
}

}  // namespace tessary
