// The text compared as the documents' flow: words pushed over page breaks
// are not changes, a sentence inserted is one change, a paragraph moved is
// one move, a page moved is one record, a word broken by a hyphen is the
// word; past the match's bounds the pages are matched one pair at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/flow.h"
#include "doc_fixture.h"
#include "support.h"
#include "tessary.h"

namespace {

using tessary::diff_kind;
using tessary::reading;

constexpr int words_per_line = 8, lines_per_page = 10;

// A document of pages whose content streams are given.
std::string document_of(const std::vector<std::string>& contents) {
    test::pdf_builder b;
    std::string kids;
    for (std::size_t i = 0; i < contents.size(); ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(contents.size()) + " >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const std::int64_t num = 4 + 2 * static_cast<std::int64_t>(i);
        b.add(num, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + std::to_string(num + 1) + " 0 R >>");
        b.add(num + 1, "<< /Length " + std::to_string(contents[i].size()) + " >>\nstream\n" + contents[i] +
                           "\nendstream");
    }
    return b.bytes();
}

// The words set as a typesetter would: words_per_line to a line,
// lines_per_page to a page, each line one string at the left margin.
std::string typeset(const std::vector<std::string>& words) {
    std::vector<std::string> pages;
    const std::size_t per_page = static_cast<std::size_t>(words_per_line * lines_per_page);
    for (std::size_t first = 0; first < words.size(); first += per_page) {
        std::string c = "BT /F1 10 Tf\n";
        for (std::size_t line = 0; line * words_per_line < per_page && first + line * words_per_line < words.size(); ++line) {
            std::string text;
            for (std::size_t k = 0; k < static_cast<std::size_t>(words_per_line); ++k) {
                const std::size_t at = first + line * words_per_line + k;
                if (at >= words.size()) break;
                if (k) text += ' ';
                text += words[at];
            }
            c += "1 0 0 1 72 " + std::to_string(700 - 14 * static_cast<int>(line)) + " Tm (" + text + ") Tj\n";
        }
        pages.push_back(c + "ET");
    }
    return document_of(pages);
}

// n distinct words, "w0" … , each starting with the given letter.
std::vector<std::string> words_of(std::size_t n, char letter = 'w') {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < n; ++k) out.push_back(letter + std::to_string(k));
    return out;
}

struct compared {
    tessary::diff_result r;
    explicit compared(const std::string& a, const std::string& b, reading how = reading::all()) {
        const test::loaded da(a, how), db(b, how);
        EXPECT_TRUE(da.ok && db.ok);
        tessary::compare_docs(da.d, db.d, r, true, how);
    }
    [[nodiscard]] std::vector<const tessary::diff*> of(diff_kind k) const {
        std::vector<const tessary::diff*> out;
        for (const tessary::diff& d : r.items)
            if (d.kind == k) out.push_back(&d);
        return out;
    }
};

TEST(Flow, SentenceInsertedNearTheStartIsOneChangeAndTheLaterPagesReflowed) {
    const std::vector<std::string> base = words_of(4 * words_per_line * lines_per_page);
    std::vector<std::string> edited = base;
    const std::vector<std::string> sentence = {"one", "clause", "inserted", "here", "by", "the", "editor"};
    edited.insert(edited.begin() + 5, sentence.begin(), sentence.end());
    const std::string a = typeset(base), b = typeset(edited);

    const compared flow(a, b);
    ASSERT_EQ(flow.r.items.size(), 1u);
    const tessary::diff& d = flow.r.items[0];
    EXPECT_EQ(d.kind, diff_kind::text_changed);
    EXPECT_EQ(d.page, 1);
    const tessary::text_diff* t = d.as<tessary::text_diff>();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->changes.size(), 1u);
    EXPECT_EQ(t->changes[0].added, "one clause inserted here by the editor");
    EXPECT_EQ(t->changes[0].removed, "");
    EXPECT_EQ(t->changes[0].page_b, 1);
    EXPECT_EQ(t->changes[0].page_a, 0);
    EXPECT_TRUE(t->removed_words.empty());
    // The sentence runs over the end of the first line.
    ASSERT_EQ(t->added_words.size(), 2u);
    EXPECT_EQ(t->added_words[0].text, "one clause inserted");
    EXPECT_EQ(t->added_words[1].text, "here by the editor");
    EXPECT_EQ(flow.r.reflowed_a, (std::vector<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(flow.r.reflowed_b, (std::vector<std::int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(flow.r.identical, 0);

    // Page by page the words pushed over each break are changes of every
    // page, and the new last page is added.
    reading pages = reading::all();
    pages.flow = false;
    const compared by_page(a, b, pages);
    EXPECT_EQ(by_page.of(diff_kind::text_changed).size(), 4u);
    EXPECT_EQ(by_page.of(diff_kind::page_added).size(), 1u);
    EXPECT_TRUE(by_page.r.reflowed_a.empty() && by_page.r.reflowed_b.empty());
}

TEST(Flow, ReportListsReflowedPagesAndChangePages) {
    const std::vector<std::string> base = words_of(2 * words_per_line * lines_per_page);
    std::vector<std::string> edited = base;
    edited.insert(edited.begin() + 3, "new");
    test::temp_dir dir;
    const std::string pa = dir.write("a.pdf", typeset(base)).string(), pb = dir.write("b.pdf", typeset(edited)).string();
    const std::string full = tessary_compare_with(pa.c_str(), pb.c_str(), "{}");
    EXPECT_NE(full.find("\"reflowed\":{\"a\":[2],\"b\":[2,3]}"), std::string::npos) << full;
    EXPECT_NE(full.find("\"added\":\"new\",\"before\":\"w0 w1 w2\",\"after\":\"w3 w4 w5 w6 w7 w8 w9 w10 w11 w12\","
                        "\"page_a\":null,\"page_b\":1}"),
              std::string::npos)
        << full;
    // Without the flow, and in the basic reading, the report has no such key.
    for (const char* options : {"{\"flow\":false}", "{\"basic\":true}"}) {
        const std::string report = tessary_compare_with(pa.c_str(), pb.c_str(), options);
        EXPECT_EQ(report.find("reflowed"), std::string::npos) << options;
    }
    // Equal files: the key with empty lists.
    const std::string same = tessary_compare_with(pa.c_str(), pa.c_str(), "{}");
    EXPECT_NE(same.find("\"identical\":true,\"pages_compared\":2,\"revisions\":[1,1],\"changes\":0,\"reflowed\":{\"a\":[],\"b\":[]}"),
              std::string::npos)
        << same;
}

TEST(Flow, ParagraphMovedToALaterPageIsOneMove) {
    const std::vector<std::string> base = words_of(4 * words_per_line * lines_per_page);
    std::vector<std::string> edited = base;
    const std::vector<std::string> paragraph(base.begin() + 16, base.begin() + 28);
    edited.erase(edited.begin() + 16, edited.begin() + 28);
    edited.insert(edited.begin() + 180, paragraph.begin(), paragraph.end());
    const compared flow(typeset(base), typeset(edited));
    const std::vector<const tessary::diff*> moves = flow.of(diff_kind::text_moved);
    ASSERT_EQ(moves.size(), 1u);
    const tessary::diff& m = *moves[0];
    EXPECT_EQ(m.page, 3);
    EXPECT_EQ(m.page_a, 1);
    EXPECT_EQ(m.page_b, 3);
    const tessary::move_diff* p = m.as<tessary::move_diff>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->text, "w16 w17 w18 w19 w20 w21 w22 w23 w24 w25 w26 w27");
    // Words 16–23 are line 3 of page 1, 24–27 start line 4; in B they
    // start at word 20 of page 3 (line 3, fifth word).
    EXPECT_EQ(p->box_a.size(), 2u);
    EXPECT_EQ(p->box_b.size(), 2u);
    for (const tessary::rect& r : p->box_a) EXPECT_NEAR(r.x, 72, 0.01);
    EXPECT_NEAR(p->box_b.front().y, p->box_a.front().y, 0.01);
    EXPECT_GT(p->box_b.front().x, 100);
    // Nothing else is a change of the text.
    for (diff_kind k : {diff_kind::text_changed, diff_kind::text_added, diff_kind::text_removed})
        EXPECT_TRUE(flow.of(k).empty()) << tessary::diff_kind_name(k);
}

TEST(Flow, ShortRunsAreNoMoves) {
    const std::vector<std::string> base = words_of(words_per_line * lines_per_page);
    std::vector<std::string> edited = base;
    const std::vector<std::string> two(base.begin() + 10, base.begin() + 14);  // four words
    edited.erase(edited.begin() + 10, edited.begin() + 14);
    edited.insert(edited.begin() + 60, two.begin(), two.end());
    const compared flow(typeset(base), typeset(edited));
    EXPECT_TRUE(flow.of(diff_kind::text_moved).empty());
    ASSERT_EQ(flow.of(diff_kind::text_changed).size(), 1u);
    EXPECT_EQ(flow.of(diff_kind::text_changed)[0]->as<tessary::text_diff>()->changes.size(), 2u);
}

TEST(Flow, PageMovedIsOneRecordAndSwappedPagesOneMoveAndOnePair) {
    std::vector<std::string> pages;
    for (char letter : {'a', 'b', 'c', 'd'}) {
        std::string c = "BT /F1 10 Tf 72 700 Td (";
        for (const std::string& w : words_of(20, letter)) c += w + " ";
        pages.push_back(c + ") Tj ET");
    }
    const std::string a = document_of(pages);
    // Page 1 moved to the end.
    const compared moved(a, document_of({pages[1], pages[2], pages[3], pages[0]}));
    ASSERT_EQ(moved.r.items.size(), 1u);
    EXPECT_EQ(moved.r.items[0].kind, diff_kind::page_moved);
    EXPECT_EQ(moved.r.items[0].page, 4);
    EXPECT_EQ(moved.r.items[0].page_a, 1);
    EXPECT_EQ(moved.r.items[0].page_b, 4);
    // Pages 2 and 3 swapped.
    const compared swapped(a, document_of({pages[0], pages[2], pages[1], pages[3]}));
    ASSERT_EQ(swapped.r.items.size(), 1u);
    EXPECT_EQ(swapped.r.items[0].kind, diff_kind::page_moved);
    // Without the flow: a page removed and a page added.
    reading pages_only = reading::all();
    pages_only.flow = false;
    const compared plain(a, document_of({pages[1], pages[2], pages[3], pages[0]}), pages_only);
    EXPECT_EQ(plain.of(diff_kind::page_removed).size(), 1u);
    EXPECT_EQ(plain.of(diff_kind::page_added).size(), 1u);
}

TEST(Flow, PastTheBoundThePagesAreMatchedOnePairAtATime) {
    // Every word differs: far more edits than the match is allowed.
    const std::size_t n = static_cast<std::size_t>(tessary::max_flow_edits) / 2 + 100;
    std::vector<std::string> a_words = words_of(n, 'a'), b_words = words_of(n, 'b');
    const std::string a = typeset(a_words), b = typeset(b_words);
    reading pages = reading::all();
    pages.flow = false;
    const compared flow(a, b), by_page(a, b, pages);
    ASSERT_EQ(flow.r.items.size(), by_page.r.items.size());
    for (std::size_t k = 0; k < flow.r.items.size(); ++k) {
        EXPECT_EQ(flow.r.items[k].kind, by_page.r.items[k].kind);
        EXPECT_EQ(flow.r.items[k].page, by_page.r.items[k].page);
        const auto* t = flow.r.items[k].as<tessary::text_diff>();
        ASSERT_NE(t, nullptr);
        for (const tessary::word_change& c : t->changes) EXPECT_EQ(c.page_a + c.page_b, 0);
    }
    EXPECT_TRUE(flow.r.reflowed_a.empty() && flow.r.reflowed_b.empty());
}

// Words on lines: each line a list of words, set one line apart.
std::vector<tessary::flow_page> lines_page(const std::vector<std::vector<std::string>>& lines) {
    tessary::flow_page p;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        double x = 72;
        for (const std::string& t : lines[l]) {
            tessary::word w;
            w.text = t;
            w.x = x;
            w.y = 700 - 14 * static_cast<double>(l);
            w.w = 6 * static_cast<double>(t.size());
            w.h = 11;
            x += w.w + 3;
            p.words.push_back(w);
        }
    }
    return {p};
}

TEST(Flow, WordBrokenByAHyphenAtALineEndIsTheWord) {
    struct hyphen_case {
        std::vector<std::vector<std::string>> a, b;
        bool matched;  // every word of both sides matched
    };
    const hyphen_case cases[] = {
        {{{"the", "docu-"}, {"ment", "ends"}}, {{"the", "document", "ends"}}, true},
        {{{"a", "well-"}, {"known", "rule"}}, {{"a", "well-known", "rule"}}, true},
        {{{"a", "well-"}, {"known", "rule"}}, {{"a", "well-"}, {"known", "rule"}}, true},
        {{{"the", "docu-"}, {"ment"}}, {{"the"}, {"docu-ment"}}, true},
        // A hyphen within a line does not break a word.
        {{{"the", "docu-", "ment", "ends"}}, {{"the", "document", "ends"}}, false},
        // Another word after the hyphen is another word.
        {{{"the", "docu-"}, {"mentor"}}, {{"the", "document"}}, false},
    };
    for (const hyphen_case& c : cases) {
        const std::vector<tessary::flow_page> a = lines_page(c.a), b = lines_page(c.b);
        tessary::flow_outcome out;
        ASSERT_TRUE(tessary::flow_match(a, b, out));
        bool all = true;
        for (const auto* flags : {&out.flags_a, &out.flags_b})
            for (const auto& page : *flags)
                for (std::uint8_t f : page) all = all && f == 1;
        EXPECT_EQ(all, c.matched) << c.a[0][1] << " / " << c.b[0][1];
        EXPECT_EQ(out.changes.empty(), c.matched);
    }
}

TEST(Flow, HyphenBreakOverAPageBreakJoins) {
    std::vector<tessary::flow_page> a = lines_page({{"end", "of", "docu-"}});
    a.push_back(lines_page({{"ment", "here"}})[0]);
    a[1].page = 1;
    const std::vector<tessary::flow_page> b = lines_page({{"end", "of", "document", "here"}});
    tessary::flow_outcome out;
    ASSERT_TRUE(tessary::flow_match(a, b, out));
    EXPECT_TRUE(out.changes.empty());
    EXPECT_EQ(out.flags_a[1], (std::vector<std::uint8_t>{1, 1}));
}

}  // namespace

namespace {

// reportlab's own line and page breaking (tests/fixtures/flow/make_flow.py):
// a passage inserted in the first paragraph, a paragraph moved from page 1
// to page 3, and a page moved to the end by qpdf.
TEST(Flow, ParagraphLayoutOfARealProducer) {
    auto load = [](const char* name) { return test::read_file(test::fixture(std::string("flow/") + name)); };
    const std::string base = load("base.pdf");

    const compared inserted(base, load("insert.pdf"));
    ASSERT_EQ(inserted.r.items.size(), 1u);
    EXPECT_EQ(inserted.r.items[0].kind, diff_kind::text_changed);
    EXPECT_EQ(inserted.r.items[0].page, 1);
    const auto* t = inserted.r.items[0].as<tessary::text_diff>();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->changes.size(), 1u);
    EXPECT_TRUE(t->changes[0].removed.empty());
    EXPECT_TRUE(t->changes[0].added.starts_with("This clause was added by the second reader")) << t->changes[0].added;
    EXPECT_EQ(inserted.r.reflowed_a, (std::vector<std::int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(inserted.r.reflowed_b, (std::vector<std::int32_t>{2, 3, 4, 5}));

    const compared moved(base, load("moved.pdf"));
    ASSERT_EQ(moved.r.items.size(), 1u);
    const tessary::diff& m = moved.r.items[0];
    EXPECT_EQ(m.kind, diff_kind::text_moved);
    EXPECT_EQ(m.page_a, 1);
    EXPECT_EQ(m.page_b, 3);
    ASSERT_NE(m.as<tessary::move_diff>(), nullptr);
    EXPECT_TRUE(m.as<tessary::move_diff>()->text.starts_with("Part 2. ")) << m.as<tessary::move_diff>()->text;
    EXPECT_FALSE(m.as<tessary::move_diff>()->text.ends_with("Part"));

    const compared pages(base, load("pages-moved.pdf"));
    ASSERT_EQ(pages.r.items.size(), 1u);
    EXPECT_EQ(pages.r.items[0].kind, diff_kind::page_moved);
    EXPECT_EQ(pages.r.items[0].page_a, 2);
    EXPECT_EQ(pages.r.items[0].page_b, 5);
}

}  // namespace

namespace {

// A change whose words have no text (glyphs no map explains, compared by
// code) still stands on its page.
TEST(Flow, ChangeOfWordsWithoutTextHasItsPage) {
    std::vector<tessary::flow_page> a = lines_page({{"one", "x", "two"}}), b = lines_page({{"one", "two"}});
    a[0].words[1].text.clear();
    a[0].words[1].key = "F1:07";
    tessary::flow_outcome out;
    ASSERT_TRUE(tessary::flow_match(a, b, out));
    ASSERT_EQ(out.changes.size(), 1u);
    EXPECT_EQ(out.changes[0].change.removed, "");
    EXPECT_EQ(out.changes[0].slot_a, 0);
    EXPECT_EQ(out.changes[0].slot_b, -1);
}

}  // namespace
