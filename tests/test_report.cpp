// The two JSON reports: their text for a given difference list, the
// escaping of diff texts, and the exported calls end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/compare.h"
#include "interface/buf.h"
#include "interface/report.h"

using namespace tessary;

namespace {

struct rec {
    int page;
    const char* type;
    const char* text;  // null for none
};

diff_result make_result(int pages, std::vector<rec> recs) {
    diff_result r;
    r.pages_compared = pages;
    const rect box{1, 2, 3, 4};
    for (const rec& x : recs) diff_result_add(r, x.page, x.type, x.text, &box, 1, nullptr, 0);
    return r;
}

std::string report(const diff_result& r, bool text_only) {
    buf b;
    report_json(r, text_only, b);
    return std::string(b.view());
}

struct report_case {
    const char* name;
    int pages;
    std::vector<rec> records;
    const char* compare_report;
    const char* text_report;
};

TEST(ReportJson, BothReportsByteForByte) {
    const std::vector<report_case> cases = {
        {"a changed text and an added page", 3,
         {{2, "text_changed", "- one two\n+ one three"}, {3, "page_added", nullptr}},
         R"({"identical":false,"pages_compared":3,"differences":[{"page":2,"type":"text_changed"},{"page":3,"type":"page_added"}]})",
         R"({"identical":false,"pages_compared":3,"differences":[{"page":2,"type":"text_changed","diff":"- one two\n+ one three"},{"page":3,"type":"page_added"}]})"},
        {"identical one-page files", 1, {},
         R"({"identical":true,"pages_compared":1,"differences":[]})",
         R"({"identical":true,"pages_compared":1,"differences":[]})"},
        {"only a rotation", 1, {{1, "rotation_changed", nullptr}},
         R"({"identical":false,"pages_compared":1,"differences":[{"page":1,"type":"rotation_changed"}]})",
         R"({"identical":true,"pages_compared":1,"differences":[]})"},
        {"every omitted type, a removed page and text records", 4,
         {{1, "dimensions_changed", nullptr},
          {1, "image_added", nullptr},
          {1, "text_added", "+ a"},
          {2, "image_removed", nullptr},
          {2, "image_changed", nullptr},
          {2, "content_changed", nullptr},
          {3, "text_removed", "- b\n"},
          {4, "page_removed", nullptr}},
         R"({"identical":false,"pages_compared":4,"differences":[{"page":1,"type":"dimensions_changed"},{"page":1,"type":"image_added"},{"page":1,"type":"text_added"},{"page":2,"type":"image_removed"},{"page":2,"type":"image_changed"},{"page":2,"type":"content_changed"},{"page":3,"type":"text_removed"},{"page":4,"type":"page_removed"}]})",
         R"({"identical":false,"pages_compared":4,"differences":[{"page":1,"type":"text_added","diff":"+ a"},{"page":3,"type":"text_removed","diff":"- b\n"},{"page":4,"type":"page_removed"}]})"},
        // An empty diff text is still written; a text record without one
        // (its copy failed) has no diff member.
        {"empty and missing diff texts", 2, {{1, "text_changed", ""}, {2, "text_changed", nullptr}},
         R"({"identical":false,"pages_compared":2,"differences":[{"page":1,"type":"text_changed"},{"page":2,"type":"text_changed"}]})",
         R"({"identical":false,"pages_compared":2,"differences":[{"page":1,"type":"text_changed","diff":""},{"page":2,"type":"text_changed"}]})"},
        // "text_" is compared over five bytes; "text" alone is not listed.
        {"type prefixes", 1, {{1, "text_", nullptr}, {1, "text", nullptr}, {1, "page_added_x", nullptr}},
         R"({"identical":false,"pages_compared":1,"differences":[{"page":1,"type":"text_"},{"page":1,"type":"text"},{"page":1,"type":"page_added_x"}]})",
         R"({"identical":false,"pages_compared":1,"differences":[{"page":1,"type":"text_"}]})"},
    };
    for (const report_case& c : cases) {
        diff_result r = make_result(c.pages, c.records);
        EXPECT_EQ(report(r, false), c.compare_report) << c.name;
        EXPECT_EQ(report(r, true), c.text_report) << c.name;
        diff_result_free(r);
    }
}

TEST(ReportJson, FullReportFollowsTheListsIdenticalFlag) {
    diff_result r;
    r.pages_compared = 2;
    r.identical = 0;  // records were dropped for want of memory
    EXPECT_EQ(report(r, false), R"({"identical":false,"pages_compared":2,"differences":[]})");
    EXPECT_EQ(report(r, true), R"({"identical":true,"pages_compared":2,"differences":[]})");
}

struct escape_case {
    std::string in;
    std::string out;
};

TEST(JsonEscape, Table) {
    const std::vector<escape_case> cases = {
        {"say \"hi\"", R"(say \"hi\")"},
        {"a\\b", R"(a\\b)"},
        {"\b\f\n\r\t", R"(\b\f\n\r\t)"},
        {"\x01", R"(\u0001)"},
        {"x\x1By", R"(x\u001by)"},
        {"\x1F\x20", "\\u001f "},
        {"\x7F", "\x7F"},
        {"caf\xC3\xA9 \xE2\x80\x94 \xFF", "caf\xC3\xA9 \xE2\x80\x94 \xFF"},
        {std::string("cut\0here", 8), "cut"},
        {"", ""},
    };
    for (const escape_case& c : cases) {
        buf b;
        json_escape(c.in, b);
        EXPECT_EQ(std::string(b.view()), c.out) << "input " << ::testing::PrintToString(c.in);
    }
}

}  // namespace
