// Page alignment: pages removed, inserted, duplicated and swapped in real
// producers' files, and in long generated documents, make the records a
// reader would name; the visual report shows the removed pages in place.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "compare/align.h"
#include "compare/compare.h"
#include "compare/comparison.h"
#include "doc_fixture.h"
#include "support.h"
#include "tessary.h"
#include "visual_support.h"

namespace {

using tessary::diff_kind;
using tessary::diff_kind_name;
using tessary::diff_result;
using tessary::reading;

// One expected record: its type, its page and its page in each file.
struct rec {
    diff_kind type;
    int page, page_a, page_b;
};

// The "differences" array a report lists for these records.
std::string differences_json(const std::vector<rec>& records) {
    std::string s = "\"differences\":[";
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (k) s += ",";
        s += "{\"page\":" + std::to_string(records[k].page) + ",\"type\":\"" + std::string(diff_kind_name(records[k].type)) + "\"}";
    }
    return s + "]";
}

// The report's "differences" array, from the key to the end of the array.
std::string differences_of(const char* report) {
    if (!report) return std::string("(no report: ") + tessary_last_error() + ")";
    const std::string r(report);
    const std::size_t at = r.find("\"differences\":");
    return at == std::string::npos ? r : r.substr(at, r.size() - at - 1);
}

// The records of compare_docs in the full reading, as rec values.
std::vector<rec> records_of(const tessary::doc& a, const tessary::doc& b, const reading& how = reading::all()) {
    diff_result r;
    tessary::compare_docs(a, b, r, true, how);
    std::vector<rec> out;
    for (const tessary::diff& d : r.items) out.push_back({d.kind, d.page, d.page_a, d.page_b});
    return out;
}

// The records of a comparison collected as it hands out its steps, with
// what each finished step says checked: it is the step of the list it
// names, later than the one before; its records are the last ones in the
// list, each naming the step's pages; and each side holds the content of
// the page it compared at that step (the content the visual report draws
// from), nothing for a page only one document has.
std::vector<rec> records_by_step(const tessary::doc& a, const tessary::doc& b, const reading& how = reading::all()) {
    tessary::comparison c(a, b, how);
    tessary::comparison_start(c);
    std::vector<rec> out;
    std::int32_t last = -1;
    tessary::finished_step step;
    while (tessary::comparison_next(c, step)) {
        const tessary::page_step s = step.pages;
        EXPECT_GT(step.index, last);
        last = step.index;
        EXPECT_EQ(s, c.steps.at(static_cast<std::size_t>(step.index)));
        EXPECT_EQ(step.records.data() + step.records.size(), c.result.items.data() + c.result.items.size());
        for (const tessary::diff& d : step.records) {
            out.push_back({d.kind, d.page, d.page_a, d.page_b});
            // A moved page or run names the page of A it comes from.
            if (d.kind != diff_kind::page_moved && d.kind != diff_kind::text_moved) EXPECT_EQ(d.page_a, s.a + 1);
            EXPECT_EQ(d.page_b, s.b + 1);
        }
        const bool pair = s.a >= 0 && s.b >= 0;
        EXPECT_EQ(c.a.content_page, pair ? s.a : -1);
        EXPECT_EQ(c.b.content_page, pair ? s.b : -1);
        if (pair) {
            tessary::page_content want;
            tessary::page_content_get(b, s.b, want, how);
            EXPECT_EQ(c.b.content.bytes.view(), want.bytes.view());
        }
    }
    EXPECT_EQ(out.size(), c.result.items.size());
    return out;
}

std::string show(const std::vector<rec>& records) {
    std::string s;
    for (const rec& r : records)
        s += std::string(diff_kind_name(r.type)) + " " + std::to_string(r.page) + " (" + std::to_string(r.page_a) + "/" + std::to_string(r.page_b) + ") ";
    return s;
}

void PrintTo(const rec& r, std::ostream* os) {
    *os << diff_kind_name(r.type) << " " << r.page << " (" << r.page_a << "/" << r.page_b << ")";
}

bool operator==(const rec& x, const rec& y) {
    return x.type == y.type && x.page == y.page && x.page_a == y.page_a && x.page_b == y.page_b;
}

std::string producer(const char* name) { return test::fixture(std::string("producers/") + name).string(); }
std::string aligned(const char* name) { return test::fixture(std::string("align/") + name).string(); }

struct doc_on_disk {
    tessary::doc d;
    int ok = 0;
    explicit doc_on_disk(const std::string& path, const reading& how = reading::all()) {
        ok = tessary::doc_load(path.c_str(), d, how);
    }
    ~doc_on_disk() { tessary::doc_free(d); }
    doc_on_disk(const doc_on_disk&) = delete;
    doc_on_disk& operator=(const doc_on_disk&) = delete;
};

}  // namespace

// Real producers' files with pages removed, inserted, duplicated and
// swapped (tests/fixtures/align/make_align.py): one record for the page,
// and a page changed after a removal is reported with both its numbers,
// whether the list is read finished or a step at a time.
TEST(Align, PagesMovedInProducersFiles) {
    struct row {
        const char* name;
        std::string a, b;
        std::vector<rec> expected;
    };
    const std::string lo = producer("libreoffice-base.pdf"), tex = producer("pdflatex-t1-base.pdf");
    const row rows[] = {
        {"first page removed", lo, aligned("libreoffice-no1.pdf"), {{diff_kind::page_removed, 1, 1, 0}}},
        {"middle page removed", lo, aligned("libreoffice-no2.pdf"), {{diff_kind::page_removed, 2, 2, 0}}},
        {"last page removed", lo, aligned("libreoffice-no3.pdf"), {{diff_kind::page_removed, 3, 3, 0}}},
        {"middle page inserted", aligned("libreoffice-no2.pdf"), lo, {{diff_kind::page_added, 2, 0, 2}}},
        {"page duplicated", lo, aligned("libreoffice-dup2.pdf"), {{diff_kind::page_added, 3, 0, 3}}},
        // The second page of B is A's third, drawn before A's second: one
        // of the two is moved, which the flow reads as a moved page.
        {"two pages swapped", lo, aligned("libreoffice-swap23.pdf"), {{diff_kind::page_moved, 2, 3, 2}}},
        {"removed, then a word changed", lo, aligned("libreoffice-no1-word.pdf"),
         {{diff_kind::page_removed, 1, 1, 0}, {diff_kind::text_changed, 1, 2, 1}}},
        {"middle page removed, other producer", tex, aligned("pdflatex-t1-no2.pdf"), {{diff_kind::page_removed, 2, 2, 0}}},
        {"removed, then a word changed, other producer", tex, aligned("pdflatex-t1-no1-word.pdf"),
         {{diff_kind::page_removed, 1, 1, 0}, {diff_kind::text_changed, 1, 2, 1}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The records' types and pages; their page numbers in each file are
        // checked on the records themselves below.
        EXPECT_EQ(differences_of(tessary_compare_with(r.a.c_str(), r.b.c_str(), R"({"details":false})")),
                  differences_json(r.expected));
        doc_on_disk a(r.a), b(r.b);
        ASSERT_EQ(a.ok, 1);
        ASSERT_EQ(b.ok, 1);
        const std::vector<rec> got = records_of(a.d, b.d);
        EXPECT_EQ(got, r.expected) << show(got);
        const std::vector<rec> by_step = records_by_step(a.d, b.d);
        EXPECT_EQ(by_step, r.expected) << show(by_step);
    }
}

// Without alignment page i is compared with page i, as the basic reading
// does: a removed middle page changes the page after it, and the last page
// of A is the one reported removed.
TEST(Align, OffKeepsPagesByPosition) {
    const std::string a = producer("libreoffice-base.pdf"), b = aligned("libreoffice-no2.pdf");
    for (const char* options : {"{\"align\":false,\"details\":false,\"flow\":false}", "{\"basic\":true}"}) {
        SCOPED_TRACE(options);
        const std::string got = differences_of(tessary_compare_with(a.c_str(), b.c_str(), options));
        EXPECT_NE(got.find("{\"page\":2,\"type\":\"text_"), std::string::npos) << got;
        EXPECT_NE(got.find("{\"page\":3,\"type\":\"page_removed\"}"), std::string::npos) << got;
        EXPECT_EQ(got.find("\"page\":2,\"type\":\"page_removed\""), std::string::npos) << got;
    }
    reading how = reading::all();
    how.align = false;
    doc_on_disk da(a, how), db(b, how);
    ASSERT_EQ(da.ok, 1);
    ASSERT_EQ(db.ok, 1);
    tessary::side sa(da.d), sb(db.d);
    const std::vector<tessary::page_step> positional = tessary::align_pages(sa, sb, how);
    EXPECT_EQ(positional, (std::vector<tessary::page_step>{{0, 0}, {1, 1}, {2, -1}}));
    EXPECT_EQ(tessary::align_pages(sa, sb, reading::all()),
              (std::vector<tessary::page_step>{{0, 0}, {1, -1}, {2, 1}}));
}

// The visual report of a removed page: B's pages in order with A's removed
// page drawn in its place, framed and banded.
TEST(Align, VisualReportShowsRemovedPagesInPlace) {
    test::temp_dir t;
    const std::string a = producer("libreoffice-base.pdf"), b = aligned("libreoffice-no2.pdf");
    const std::filesystem::path out = t.path() / "out.pdf";
    ASSERT_EQ(tessary_visual_with(a.c_str(), b.c_str(), out.c_str(), nullptr), 1) << tessary_last_error();
    EXPECT_EQ(test::qpdf_problems(out), "");
    EXPECT_EQ(test::xref_problems(test::read_file(out)), "");
    // Each output page shows its source page as a form: the text the full
    // reading (which draws forms) reads from output page k is the source
    // page's, so the order is checked page by page.
    doc_on_disk shown(out.string()), da(a), db(b);
    ASSERT_EQ(shown.ok, 1);
    ASSERT_EQ(shown.d.page_count(), 3);
    const std::pair<const tessary::doc*, int> sources[] = {{&db.d, 0}, {&da.d, 1}, {&db.d, 1}};
    for (int k = 0; k < 3; ++k) {
        tessary::page_analysis out_page, src_page;
        tessary::analyze_page(shown.d, k, out_page, reading::all());
        tessary::analyze_page(*sources[k].first, sources[k].second, src_page, reading::all());
        EXPECT_FALSE(src_page.text.empty());
        EXPECT_EQ(out_page.text, src_page.text) << "output page " << k + 1;
        tessary::page_analysis_free(out_page);
        tessary::page_analysis_free(src_page);
    }
    // Only the removed page carries the frame (a 4-point red stroke).
    const std::string pdf = test::read_file(out);
    std::size_t frames = 0;
    for (std::size_t p = pdf.find("1 0 0 RG 4 w"); p != std::string::npos; p = pdf.find("1 0 0 RG 4 w", p + 1)) ++frames;
    EXPECT_EQ(frames, 1u);
}

namespace {

// A document of generated pages, each its own words: page k's content
// shows "w<k>a w<k>b ..." on a few lines.  `edited` pages have one word
// replaced.
std::string words_of(int k, bool edited) {
    std::string s;
    for (int w = 0; w < 12; ++w) s += (edited && w == 5 ? std::string("CHANGED") : "w" + std::to_string(k) + "x" + std::to_string(w)) + " ";
    return s;
}

std::string long_pdf(const std::vector<int>& page_ids, int edited_id = -1) {
    test::pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < page_ids.size(); ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    b.add("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(page_ids.size()) + " >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::int64_t num = 4;
    for (const int id : page_ids) {
        const std::string content = "BT /F1 12 Tf 72 700 Td (" + words_of(id, id == edited_id) + ") Tj ET";
        b.add(num, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + std::to_string(num + 1) + " 0 R >>");
        b.add(num + 1, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        num += 2;
    }
    return b.bytes();
}

std::vector<int> ids(int n) {
    std::vector<int> v;
    for (int k = 1; k <= n; ++k) v.push_back(k);
    return v;
}

}  // namespace

// Long documents: an identical prefix and suffix around an insertion; a
// middle small enough for the table; one beyond it, aligned greedily; and
// a removal right before an edited page, which the words settle.
TEST(Align, LongDocuments) {
    struct row {
        const char* name;
        std::vector<int> a, b;
        int edited;  // the page id edited in B, or -1
        std::vector<rec> expected;
    };
    auto insert_at = [](std::vector<int> v, std::size_t at, int id) {
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), id);
        return v;
    };
    auto remove_at = [](std::vector<int> v, std::size_t at) {
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
        return v;
    };
    const std::vector<row> rows = {
        {"one page inserted near the start of 4000", ids(4000), insert_at(ids(4000), 2, 9999), -1,
         {{diff_kind::page_added, 3, 0, 3}}},
        // 1000 pages between the two changes: the table.
        {"inserted and removed, 1000 apart", ids(1200), remove_at(insert_at(ids(1200), 2, 9999), 1003), -1,
         {{diff_kind::page_added, 3, 0, 3}, {diff_kind::page_removed, 1003, 1003, 0}}},
        // 2500 pages between them: more cells than the table takes.
        {"inserted and removed, 2500 apart", ids(2600), remove_at(insert_at(ids(2600), 2, 9999), 2503), -1,
         {{diff_kind::page_added, 3, 0, 3}, {diff_kind::page_removed, 2503, 2503, 0}}},
        {"removed before an edited page", ids(300), remove_at(ids(300), 100), 102,
         {{diff_kind::page_removed, 101, 101, 0}, {diff_kind::text_changed, 101, 102, 101}}},
        {"inserted before an edited page", ids(300), insert_at(ids(300), 100, 9999), 101,
         {{diff_kind::page_added, 101, 0, 101}, {diff_kind::text_changed, 102, 101, 102}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        test::loaded a(long_pdf(r.a)), b(long_pdf(r.b, r.edited));
        ASSERT_EQ(a.ok, 1);
        ASSERT_EQ(b.ok, 1);
        const std::vector<rec> got = records_of(a.d, b.d);
        EXPECT_EQ(got, r.expected) << show(got);
    }
}

// Pages are one page edited when they share half the words of the larger;
// a word counts as often as both pages have it.
TEST(Align, WordsSimilar) {
    struct row {
        std::vector<std::uint64_t> x, y;
        bool similar;
    };
    const row rows[] = {
        {{}, {}, true},
        {{1}, {}, false},
        {{1, 2, 3, 4}, {1, 2, 7, 8}, true},
        {{1, 2, 3, 4}, {1, 6, 7, 8}, false},
        {{1, 2}, {1, 2, 3, 4, 5}, false},
        {{1, 1, 1, 1}, {1, 2, 3, 4}, false},
        {{1, 1, 2, 2}, {1, 1, 3, 4}, true},
    };
    for (const row& r : rows) {
        EXPECT_EQ(tessary::words_similar(r.x, r.y), r.similar) << r.x.size() << " " << r.y.size();
        EXPECT_EQ(tessary::words_similar(r.y, r.x), r.similar);
    }
}
