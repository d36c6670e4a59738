// The word match of the comparison against the plain table: the same
// rectangles, bit for bit, on random word lists with many ties, common
// suffixes and prefixes, texts equal only up to a NUL, and the lists on both
// sides of the 3,999,999-cell cut-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "compare/compare.h"

using namespace tessary;

namespace {

// The plain alignment: the full (n + 1) × (m + 1) table, the back-track
// that prefers the left neighbour on a tie, and the unmatched boxes in
// order, merged.
struct plain_result {
    std::vector<rect> added, removed;
};

std::vector<rect> boxes(const std::vector<word>& w, const std::vector<char>& matched) {
    std::vector<rect> out;
    for (std::size_t k = 0; k < w.size(); ++k)
        if (!matched[k]) out.push_back({w[k].x, w[k].y, w[k].w, w[k].h});
    if (out.size() >= 2) out.resize(static_cast<std::size_t>(merge_rects(out.data(), static_cast<int>(out.size()))));
    return out;
}

plain_result plain_match(const std::vector<word>& a, const std::vector<word>& b) {
    const std::size_t n = a.size(), m = b.size();
    auto same = [&](std::size_t i, std::size_t j) {
        return std::strcmp(a[i].text.c_str(), b[j].text.c_str()) == 0;
    };
    std::vector<char> ma(n, 0), mb(m, 0);
    if (n == 0 || (m > 0 && static_cast<std::uint64_t>(n) * m > 3999999)) return {boxes(b, mb), {}};
    if (m == 0) return {{}, boxes(a, ma)};
    std::vector<std::uint32_t> t((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return t[i * (m + 1) + j]; };
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j)
            at(i, j) = same(i - 1, j - 1) ? at(i - 1, j - 1) + 1 : std::max(at(i - 1, j), at(i, j - 1));
    std::size_t i = n, j = m;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && same(i - 1, j - 1)) {
            ma[--i] = 1;
            mb[--j] = 1;
        } else if (j > 0 && (i == 0 || at(i, j - 1) >= at(i - 1, j))) {
            --j;
        } else {
            --i;
        }
    }
    return {boxes(b, mb), boxes(a, ma)};
}

// Words laid out in lines, so that neighbouring leftovers merge.
std::vector<word> lay_out(const std::vector<std::string>& texts, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<word> out;
    double x = 72, y = 700;
    for (const std::string& t : texts) {
        word w;
        w.text = t;
        w.w = 6.0 * static_cast<double>(t.size()) + (rng() % 7) * 0.25;
        w.x = x;
        w.y = y;
        w.h = 12.1;
        w.font_size = 11;
        out.push_back(w);
        x += w.w + 3 + static_cast<double>(rng() % 20);
        if (x > 520) {
            x = 72;
            y -= 14;
        }
    }
    return out;
}

void expect_same_rects(const std::vector<rect>& got, const std::vector<rect>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_TRUE(std::memcmp(&got[k], &want[k], sizeof(rect)) == 0) << what << " rect " << k;
}

// Runs the comparison of two pages that differ in text and checks its
// rectangles against the plain alignment.
void check_pair(const std::vector<std::string>& ta, const std::vector<std::string>& tb, unsigned seed,
                const std::string& what) {
    page_analysis o, n;
    o.page_number = n.page_number = 1;
    o.text = "old";
    n.text = "new";
    o.words = lay_out(ta, seed);
    n.words = lay_out(tb, seed + 1);
    diff_result r;
    compare_page_pair(o, n, r);
    ASSERT_EQ(r.items.size(), 1u) << what;
    const plain_result want = plain_match(o.words, n.words);
    const text_diff& t = std::get<text_diff>(r.items[0].payload);
    expect_same_rects(t.added_rects, want.added, what + " added");
    expect_same_rects(t.removed_rects, want.removed, what + " removed");
    diff_result_free(r);
}

std::vector<std::string> random_words(std::mt19937& rng, std::size_t count, unsigned vocab) {
    static const std::string words[] = {"a", "b", "c", "d", "e", "f", std::string("g\0x", 3), std::string("g\0y", 3)};
    std::vector<std::string> out;
    for (std::size_t k = 0; k < count; ++k) out.push_back(words[rng() % std::min<unsigned>(vocab, 8)]);
    return out;
}

TEST(PerfWordMatch, RandomListsMatchThePlainTable) {
    std::mt19937 rng(5201);
    for (int trial = 0; trial < 3000; ++trial) {
        const unsigned vocab = 1 + rng() % 8;
        std::vector<std::string> a = random_words(rng, rng() % 30, vocab), b;
        switch (trial % 4) {
            case 0:  // unrelated lists
                b = random_words(rng, rng() % 30, vocab);
                break;
            case 1: {  // a common suffix after a changed middle
                b = random_words(rng, rng() % 10, vocab);
                const std::size_t keep = a.empty() ? 0 : rng() % (a.size() + 1);
                b.insert(b.end(), a.end() - static_cast<std::ptrdiff_t>(keep), a.end());
                break;
            }
            case 2: {  // a few edits of the same list
                b = a;
                for (int e = 0, edits = 1 + static_cast<int>(rng() % 3); e < edits && !b.empty(); ++e) {
                    const std::size_t at = rng() % b.size();
                    if (rng() % 2) b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
                    else b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), random_words(rng, 1, vocab)[0]);
                }
                break;
            }
            default:  // the same list: everything matched
                b = a;
                break;
        }
        check_pair(a, b, static_cast<unsigned>(trial), "trial " + std::to_string(trial));
        if (testing::Test::HasFailure()) break;
    }
}

// Long lists: the table is kept 64 columns to a machine word, so the new
// page's lengths (after the common suffix) sit on both sides of each word
// boundary, with few and many distinct words.
TEST(PerfWordMatch, LongListsAcrossWordBoundariesMatchThePlainTable) {
    std::mt19937 rng(811);
    const std::size_t lengths[] = {1, 63, 64, 65, 127, 128, 129, 191, 192, 193, 320};
    int trial = 0;
    for (std::size_t m : lengths) {
        for (unsigned vocab : {2u, 5u, 8u}) {
            for (std::size_t n : {std::size_t{1}, m / 2 + 1, m, m + 70}) {
                std::vector<std::string> b = random_words(rng, m, vocab), a;
                if (trial % 2) {
                    a = random_words(rng, n, vocab);
                } else {  // b with a few edits, so long runs align
                    a = b;
                    for (int e = 0; e < 6 && !a.empty(); ++e) {
                        const std::size_t at = rng() % a.size();
                        if (rng() % 2) a.erase(a.begin() + static_cast<std::ptrdiff_t>(at));
                        else a.insert(a.begin() + static_cast<std::ptrdiff_t>(at), random_words(rng, 1, vocab)[0]);
                    }
                }
                check_pair(a, b, static_cast<unsigned>(trial), "m " + std::to_string(m) + " n " + std::to_string(a.size()) +
                                                                   " vocab " + std::to_string(vocab));
                ++trial;
                if (testing::Test::HasFailure()) return;
            }
        }
    }
}

TEST(PerfWordMatch, AtTheCellCutOff) {
    std::mt19937 rng(77);
    // 1,999 x 2,001 = 3,999,999 cells: aligned.  2,000 x 2,000: not aligned,
    // even with a long common suffix.
    struct sizes {
        std::size_t n, m;
    };
    for (const sizes s : {sizes{1999, 2001}, sizes{2000, 2000}}) {
        std::vector<std::string> a = random_words(rng, s.n, 6);
        std::vector<std::string> b = random_words(rng, s.m - 1500, 6);
        b.insert(b.end(), a.end() - 1500, a.end());
        check_pair(a, b, 3, "n " + std::to_string(s.n) + " m " + std::to_string(s.m));
    }
}

// ---- merging boxes filed by line ----

// The plain merge: every later box tried against box i, from i + 1 again
// after each merge, the last box moved into the merged one's place.
int plain_merge(std::vector<rect>& r) {
    int n = static_cast<int>(r.size());
    for (int i = 0; i < n - 1; ++i) {
        for (int j = i + 1; j < n;) {
            const bool near = std::fabs(r[i].y - r[j].y) < 4 && std::fabs(r[i].h - r[j].h) < 4 &&
                              r[j].x <= r[i].x + r[i].w + 12 && r[i].x <= r[j].x + r[j].w + 12;
            if (!near) {
                ++j;
                continue;
            }
            const double left = std::min(r[i].x, r[j].x), right = std::max(r[i].x + r[i].w, r[j].x + r[j].w);
            r[i] = {left, r[i].y, right - left, std::max(r[i].h, r[j].h)};
            r[j] = r[--n];
            j = i + 1;
        }
    }
    r.resize(static_cast<std::size_t>(n));
    return n;
}

// Random boxes on a few lines, with y jittered across bucket edges, equal
// and near heights, chains that merge only once grown, and the y values at
// the edges of the arithmetic: not finite, huge, negative zero, subnormal.
std::vector<rect> random_boxes(std::mt19937& rng, std::size_t count) {
    const double specials[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), 1e300, -1e300, 0x1p60, 0x1p60 + 256,
                               -0.0, 0.0, 5e-324, -5e-324, 4.0, 3.9999999999999996, 8.0, -4.0};
    const double heights[] = {10, 12, 12.5, 15.9, 16, 30};
    std::vector<rect> out;
    const unsigned lines = 1 + rng() % 6;
    for (std::size_t k = 0; k < count; ++k) {
        rect b;
        if (rng() % 16 == 0) {
            b.y = specials[rng() % std::size(specials)];
        } else {
            b.y = 700 - 14.0 * (rng() % lines) + (static_cast<double>(rng() % 700) / 100.0 - 3.5);
        }
        b.x = static_cast<double>(rng() % 600) + (rng() % 4) * 0.25;
        b.w = static_cast<double>(rng() % 40);
        b.h = heights[rng() % std::size(heights)];
        out.push_back(b);
    }
    return out;
}

TEST(PerfMergeRects, BoxesFiledByLineMergeAsThePlainLoop) {
    std::mt19937 rng(9090);
    std::size_t merged = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const std::size_t count = trial < 1500 ? rng() % 80 : 80 + rng() % 600;
        const std::vector<rect> in = random_boxes(rng, count);
        std::vector<rect> want = in;
        plain_merge(want);
        merged += in.size() - want.size();
        for (auto* merge : {&merge_rects, &merge_rects_indexed}) {
            std::vector<rect> got = in;
            got.resize(static_cast<std::size_t>(merge(got.data(), static_cast<int>(got.size()))));
            expect_same_rects(got, want, "trial " + std::to_string(trial) + (merge == &merge_rects ? "" : " filed by line"));
        }
        if (testing::Test::HasFailure()) break;
    }
    EXPECT_GT(merged, 10000u);  // the lists do merge, often
}

}  // namespace
