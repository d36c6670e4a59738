// What a viewer draws and knows over the page: annotations' appearances
// drawn where the viewer draws them, the form's field values and the
// links' targets compared.
//
// The producers' pairs of tests/fixtures/annots come with expected.json,
// what mutool renders of each file and what pikepdf reads of its fields and
// links; the reports are checked against those, not against values typed
// here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "cli_run.h"
#include "document/annots.h"
#include "document/doc.h"
#include "foundation/json.h"
#include "support.h"
#include "tessary.h"

namespace {

using tessary::json::value;
using test::fixture;

std::string annots(const std::string& name) { return fixture("annots/" + name).string(); }

value parse(const char* text) {
    auto v = tessary::json::parse(text ? text : "");
    EXPECT_TRUE(v.has_value()) << (text ? text : tessary_last_error());
    return v ? *v : value{};
}

value report(const std::string& a, const std::string& b, const char* options = nullptr) {
    return parse(tessary_compare_with(a.c_str(), b.c_str(), options));
}

const std::vector<value>& records(const value& r) {
    static const value none;
    const value* d = r.get("differences");
    return d ? d->items : none.items;
}

// A JSON value written back compactly, for messages and comparisons.
std::string text_of(const value& v) {
    switch (v.k) {
        case value::kind::null: return "null";
        case value::kind::string: return "\"" + v.s + "\"";
        case value::kind::array: {
            std::string s = "[";
            for (std::size_t k = 0; k < v.items.size(); ++k) s += (k ? "," : "") + text_of(v.items[k]);
            return s + "]";
        }
        default: return "?";
    }
}

struct loaded_doc {
    tessary::doc d;
    explicit loaded_doc(const std::string& path) { EXPECT_TRUE(tessary::doc_load(path.c_str(), d)) << path; }
    ~loaded_doc() { tessary::doc_free(d); }
    loaded_doc(const loaded_doc&) = delete;
    loaded_doc& operator=(const loaded_doc&) = delete;
};

// ---------------------------------------------------------------------
// Appearances

// A word's box as mutool's structured text gives its line: x0 y0 x1 y1 in
// points from the top.
struct text_line {
    std::string text;
    double x0, y0, x1, y1;
};

std::vector<text_line> mutool_lines(const std::string& pdf) {
    const test::run_result r = test::run("mutool draw -q -F stext -o - '" + pdf + "' 1 2>/dev/null");
    std::vector<text_line> out;
    const std::regex line(R"re(<line bbox="([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)")re");
    const std::regex ch(R"re(<char [^>]*c="([^"]*)")re");
    std::size_t at = 0;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), line), end; it != end; ++it) {
        text_line l{"", std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
        const std::size_t from = static_cast<std::size_t>(it->position()), to = r.out.find("</line>", from);
        const std::string body = r.out.substr(from, to - from);
        for (std::sregex_iterator c(body.begin(), body.end(), ch); c != std::sregex_iterator(); ++c) l.text += (*c)[1];
        out.push_back(l);
        at = to;
    }
    (void)at;
    return out;
}

// The page's content and then each annotation a viewer shows, in /Annots
// order, fitted from /BBox and /Matrix onto /Rect; hidden, unviewable,
// popup, state-less and flat ones show nothing.
TEST(Appearances, DrawnWhereAndAsTheViewerDrawsThem) {
    const std::string file = annots("placed.pdf");
    loaded_doc doc(file);
    tessary::page_analysis full, without;
    tessary::reading no_annots = tessary::reading::all();
    no_annots.annotations = false;
    tessary::analyze_page(doc.d, 0, full, tessary::reading::all());
    tessary::analyze_page(doc.d, 0, without, no_annots);
    std::vector<std::string> words;
    for (const auto& w : full.words) words.push_back(w.text);
    EXPECT_EQ(words, (std::vector<std::string>{"Body", "Turned", "Scaled", "StateOn", "Printed"}));
    EXPECT_EQ(without.words.size(), 1u);
    EXPECT_NE(full.content_hash, without.content_hash);

    if (!test::have_tool("mutool")) GTEST_SKIP() << "skipped: mutool not installed";
    const std::vector<text_line> lines = mutool_lines(file);
    ASSERT_EQ(lines.size(), full.words.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const text_line& l = lines[k];
        const auto& w = full.words[k];
        EXPECT_EQ(l.text, w.text);
        // The same place: centres within two points (mutool's box is the
        // font's, ours the size and a tenth), the same extent along the
        // writing within a point.
        const double cx = (l.x0 + l.x1) / 2, cy = 792 - (l.y0 + l.y1) / 2;
        EXPECT_NEAR(w.x + w.w / 2, cx, 2) << w.text;
        EXPECT_NEAR(w.y + w.h / 2, cy, 2) << w.text;
        const bool upright = w.text == "Turned";
        EXPECT_NEAR(upright ? w.h : w.w, upright ? l.y1 - l.y0 : l.x1 - l.x0, 1.5) << w.text;
    }
}

// ---------------------------------------------------------------------
// Producers' pairs

struct expected_pair {
    std::string key;
    value v;
};

std::vector<expected_pair> expected_pairs() {
    const std::string text = test::read_file(fixture("annots/expected.json"));
    auto v = tessary::json::parse(text);
    EXPECT_TRUE(v.has_value());
    std::vector<expected_pair> out;
    if (v)
        for (const auto& m : v->members) out.push_back({m.name, m.v});
    return out;
}

// The target of a link as the tools name it ("page N" or the URI or file)
// is how the report's text begins.
bool names_target(const std::string& report_text, const std::string& tool_text) {
    return report_text.rfind(tool_text, 0) == 0 &&
           (report_text.size() == tool_text.size() || report_text[tool_text.size()] == ' ');
}

// The link of `links` (one page's) at rect, or null.
const value* link_at(const value* pages, long page, const std::vector<double>& rect) {
    if (!pages || page < 1 || static_cast<std::size_t>(page) > pages->items.size()) return nullptr;
    for (const value& l : pages->items[static_cast<std::size_t>(page - 1)].items) {
        const value* r = l.get("rect");
        bool same = r && r->items.size() == 4;
        for (std::size_t k = 0; same && k < 4; ++k) same = std::fabs(r->items[k].n - rect[k]) <= 1;
        if (same) return &l;
    }
    return nullptr;
}

// Every pair reports the record types the renders and the tools' values
// call for; each field record names a field whose values differ, with the
// values pikepdf reads; each link record the targets of the links at its
// rect.  Without annotations (and in the basic reading) the pairs, which
// differ only in what lies over the page, compare identical but for the
// inserted page.
TEST(AnnotatedPairs, ReportWhatTheRendersAndTheValuesShow) {
    const std::vector<expected_pair> pairs = expected_pairs();
    ASSERT_GE(pairs.size(), 10u);
    for (const expected_pair& p : pairs) {
        SCOPED_TRACE(p.key);
        const std::string a = annots(p.v.get("a")->s), b = annots(p.v.get("b")->s);
        const value r = report(a, b);
        std::set<std::string> types, want;
        for (const value& d : records(r)) types.insert(d.get("type")->s);
        for (const value& t : p.v.get("expect")->items)
            if (t.s != "identical") want.insert(t.s);
        EXPECT_EQ(types, want);
        EXPECT_EQ(r.get("identical")->b, want.empty());

        // Fields.
        const value* fa = p.v.get("fields_a");
        const value* fb = p.v.get("fields_b");
        std::map<std::string, std::pair<std::string, std::string>> changed;
        for (const auto& m : fa->members) {
            const value* other = fb->get(m.name);
            const std::string after = other ? text_of(*other) : "null";
            if (text_of(m.v) != after) changed[m.name] = {text_of(m.v), after};
        }
        for (const auto& m : fb->members)
            if (!fa->get(m.name) && text_of(m.v) != "null") changed[m.name] = {"null", text_of(m.v)};
        std::map<std::string, std::pair<std::string, std::string>> reported;
        for (const value& d : records(r))
            if (d.get("type")->s == "field_changed")
                reported[d.get("name")->s] = {text_of(*d.get("from")), text_of(*d.get("to"))};
        EXPECT_EQ(reported, changed);

        // Links.
        for (const value& d : records(r)) {
            if (d.get("type")->s != "link_changed") continue;
            std::vector<double> rect;
            for (const value& n : d.get("rect")->items) rect.push_back(n.n);
            const value* from = link_at(p.v.get("links_a"), static_cast<long>(d.get("page_a")->n), rect);
            const value* to = link_at(p.v.get("links_b"), static_cast<long>(d.get("page_b")->n), rect);
            ASSERT_TRUE(from && to) << "no link at the record's rect";
            EXPECT_TRUE(names_target(d.get("from")->s, from->get("target")->s)) << d.get("from")->s;
            EXPECT_TRUE(names_target(d.get("to")->s, to->get("target")->s)) << d.get("to")->s;
            EXPECT_NE(from->get("target")->s, to->get("target")->s);
        }

        for (const char* options : {R"({"annotations":false})", R"({"basic":true})"}) {
            // The basic reading pairs pages by number: an inserted page
            // shifts the text of those after it.
            if (std::string_view(options).find("basic") != std::string_view::npos && want.contains("page_added"))
                continue;
            const value plain = report(a, b, options);
            for (const value& d : records(plain)) {
                const std::string& type = d.get("type")->s;
                EXPECT_TRUE(type.starts_with("page_")) << options << ": " << type;
            }
        }
    }
}

// The same links, pages and fields saved again by another writer read the
// same; in a 3-page file whose second page moved to third, a link to A's
// page 2 and one to B's page 3 lead to the same page.
TEST(AnnotatedPairs, LinksFollowTheirPagesThroughTheAlignment) {
    const value moved = report(annots("links-base.pdf"), annots("links-inserted.pdf"));
    ASSERT_EQ(records(moved).size(), 1u);
    EXPECT_EQ(records(moved)[0].get("type")->s, "page_added");
    // Without the alignment the pages are paired by number: the links of
    // page 1 now lead one page short.
    const value by_number = report(annots("links-base.pdf"), annots("links-inserted.pdf"), R"({"align":false})");
    std::size_t links = 0;
    for (const value& d : records(by_number)) links += d.get("type")->s == "link_changed";
    EXPECT_GT(links, 0u);
}

// ---------------------------------------------------------------------
// The field tree and text strings

// Kids that lead back to their parent, a field listed twice and a widget
// only /P places: each field is read once, under its qualified name; a
// field without widgets is reported on page 1.
TEST(Fields, TreeLoopsRepeatsAndOrphansReadOnce) {
    loaded_doc doc(annots("fields-loop-a.pdf"));
    std::vector<std::string> names;
    for (const tessary::form_field& f : tessary::document_fields(doc.d))
        names.push_back(f.name + "@" + std::to_string(f.page));
    EXPECT_EQ(names, (std::vector<std::string>{"a.b.c@1", "a.keep@-1", "orphan@-1", "picks@-1"}));

    const value r = report(annots("fields-loop-a.pdf"), annots("fields-loop-b.pdf"));
    std::vector<std::string> got;
    for (const value& d : records(r))
        got.push_back(d.get("name")->s + " page " + std::to_string(static_cast<int>(d.get("page")->n)) + " " +
                      text_of(*d.get("from")) + " -> " + text_of(*d.get("to")));
    EXPECT_EQ(got, (std::vector<std::string>{R"(orphan page 1 "p" -> "q")", R"(picks page 1 ["a","b"] -> ["a","c"])",
                                             R"(a.b.c page 2 "x" -> "y")"}));
}

TEST(TextStrings, DecodeAsTheFormatDefinesThem) {
    struct text_case {
        std::string bytes;
        std::string utf8;
    };
    const std::vector<text_case> cases = {
        {"plain", "plain"},
        {"\x80\x84\xa0\x18\xe9", "\u2022\u2014\u20ac\u02d8\u00e9"},  // PDFDocEncoding's own codes, then Latin-1
        {"\x9f\xad", "\ufffd\ufffd"},                               // its undefined codes
        {std::string("\xfe\xff\x00Z\x00\xeb", 6), "Z\u00eb"},         // UTF-16BE
        {std::string("\xfe\xff\xd8\x3d\xde\x00", 6), "\U0001F600"},   // a surrogate pair
        {std::string("\xfe\xff\xd8\x3d\x00\x41", 6), "\ufffdA"},       // a lone high surrogate
        {std::string("\xfe\xff\x00\x41\x00", 5), "A"},                // an odd last byte
        {"\xef\xbb\xbf" "a\xc3\xa9\xff", "a\u00e9\ufffd"},            // UTF-8 with an invalid byte
    };
    for (const text_case& c : cases) EXPECT_EQ(tessary::text_string_utf8(c.bytes), c.utf8) << c.utf8;
}

// ---------------------------------------------------------------------
// The program's view

// One line a field or a link: the values quoted, the targets as they are;
// a list as its entries; with details off, the type alone.
TEST(AnnotatedPairs, ProgramNamesTheFieldAndTheLink) {
    struct view_case {
        const char *a, *b;
        std::vector<std::string> options;
        std::string out;
    };
    const std::vector<view_case> cases = {
        {"form-base.pdf", "form-holder-stale.pdf", {},
         "page 1: field \"holder\": \"Alice Smith\" → \"Carol Smith\"\n1 change on 1 page\n"},
        {"links-base.pdf", "links-uri.pdf", {},
         "page 1: link https://example.com/pay → https://example.org/pay\n1 change on 1 page\n"},
        {"links-base.pdf", "links-named.pdf", {},
         "page 1: link page 2 /XYZ 0 300 0 → page 3 /XYZ 0 300 0\n1 change on 1 page\n"},
        {"fields-loop-a.pdf", "fields-loop-b.pdf", {},
         "page 1: field \"orphan\": \"p\" → \"q\"\npage 1: field \"picks\": [\"a\", \"b\"] → [\"a\", \"c\"]\n"
         "page 2: field \"a.b.c\": \"x\" → \"y\"\n"
         "3 changes on 2 pages\n"},
        {"form-base.pdf", "form-holder-stale.pdf", {"--options", R"({"details":false})"},
         "page 1: field changed\n1 difference on 1 page\n"},
    };
    for (const view_case& c : cases) {
        std::vector<std::string> args = {"compare"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(annots(c.a));
        args.push_back(annots(c.b));
        const test::cli_result r = test::run_cli(args, "NO_COLOR=1");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, c.out) << c.b;
    }
}

// ---------------------------------------------------------------------
// The visual report

// A field whose value alone changed (its appearance left stale) is marked
// in red where its widget stands.
TEST(AnnotatedPairs, VisualReportMarksTheChangedField) {
    if (!test::have_tool("pdftoppm")) GTEST_SKIP() << "skipped: pdftoppm not installed";
    test::temp_dir t;
    const std::string out = (t.path() / "diff.pdf").string();
    ASSERT_EQ(tessary_visual_with(annots("form-base.pdf").c_str(), annots("form-holder-stale.pdf").c_str(), out.c_str(),
                                  nullptr),
              1)
        << tessary_last_error();
    const value r = report(annots("form-base.pdf"), annots("form-holder-stale.pdf"));
    ASSERT_EQ(records(r).size(), 1u);
    loaded_doc doc(annots("form-holder-stale.pdf"));
    const std::vector<tessary::form_field> fields = tessary::document_fields(doc.d);
    const auto holder = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.name == "holder"; });
    ASSERT_NE(holder, fields.end());
    const test::ppm_image img = test::render_page(t, out, "diff", 72);
    ASSERT_FALSE(img.empty());
    const double page_h = doc.d.pages[0].box_h;
    auto red_inside = [&](double x0, double y0, double x1, double y1) {
        int red = 0;
        for (int y = static_cast<int>(page_h - y1); y < static_cast<int>(page_h - y0); ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) red += img.red(x, y);
        return red;
    };
    EXPECT_GT(red_inside(holder->rect[0], holder->rect[1], holder->rect[2], holder->rect[3]), 50);
    // Nowhere else: the rest of the page's top half, above the widget.
    EXPECT_EQ(red_inside(0, holder->rect[3] + 8, 300, page_h), 0);
}

// The report shows each page as a viewer shows it: the annotations drawn
// over it, the hidden ones not.
TEST(AnnotatedPairs, VisualReportShowsWhatTheViewerDraws) {
    if (!test::have_tool("mutool")) GTEST_SKIP() << "skipped: mutool not installed";
    auto text_of_page = [](const std::string& pdf) {
        return test::run("mutool draw -q -F txt -o - '" + pdf + "' 1 2>/dev/null").out;
    };
    test::temp_dir t;
    const std::vector<std::pair<const char*, const char*>> pairs = {
        {"stamp-base.pdf", "stamp-text.pdf"},   {"stamp-base.pdf", "stamp-moved.pdf"},
        {"stamp-base.pdf", "stamp-hidden.pdf"}, {"form-base.pdf", "form-holder.pdf"},
        {"stamp-base.pdf", "placed.pdf"},
        {"many.pdf", "many.pdf"},  // hundreds of appearances, all carried
    };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(b);
        const std::string out = (t.path() / "diff.pdf").string();
        ASSERT_EQ(tessary_visual_with(annots(a).c_str(), annots(b).c_str(), out.c_str(), nullptr), 1)
            << tessary_last_error();
        EXPECT_EQ(text_of_page(out), text_of_page(annots(b)));
        if (test::have_tool("qpdf")) EXPECT_EQ(test::run("qpdf --check '" + out + "' >/dev/null 2>&1").status, 0);
    }
}

}  // namespace
