// Helpers of the visual report tests: documents put together by hand from
// object texts, and reading the objects of an output file back.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "document/doc.h"
#include "tessary.h"
#include "support.h"

namespace test {

// A document whose objects are given as private texts (as if they came
// from an object stream), with pages naming their page objects.  No file
// bytes are involved, so no loader is needed.
class hand_doc {
public:
    void obj(std::int64_t num, std::string text) {
        texts_.push_back(std::move(text));
        tessary::obj_entry e;
        e.num = num;
        e.hdr_pos = e.body_pos = e.stream_pos = e.endobj_pos = 0;
        e.in_objstm = 1;
        e.text = texts_.back().data();
        e.text_len = static_cast<std::int64_t>(texts_.back().size());
        tessary::objvec_push(d.objs, e);
        if (num > d.max_objnum) d.max_objnum = num;
    }
    void page(std::int64_t num) {
        tessary::page p;
        p.obj_num = num;
        d.pages.push_back(p);
    }
    tessary::doc d;

private:
    std::deque<std::string> texts_;  // stable addresses for the entries
};

// The text of object `num` of an output file, from "num 0 obj\n" to the
// "endobj" after it (exclusive); empty when it is not there.
inline std::string object_of(std::string_view file, std::int64_t num) {
    const std::string head = std::to_string(num) + " 0 obj\n";
    std::size_t p = 0;
    while ((p = file.find(head, p)) != std::string_view::npos) {
        if (p == 0 || file[p - 1] == '\n') break;
        ++p;
    }
    if (p == std::string_view::npos) return {};
    const std::size_t end = file.find("endobj", p);
    return std::string(file.substr(p + head.size(), end - p - head.size()));
}

// A page of a document made with pdf_builder: the page dictionary's
// entries and its content.
struct page_spec {
    std::string content;             // empty: no /Contents at all
    std::string media_box = "[0 0 612 792]";
    int rotate = 0;
    std::string resources = "<< /Font << /F1 3 0 R >> >>";
};

// A document with catalog 1, page tree 2, a Helvetica font 3 and, per page,
// the page object and its content stream.
inline std::string pages_pdf(std::initializer_list<page_spec> pages, std::string_view base_font = "Helvetica") {
    pdf_builder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    b.add("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /" + std::string(base_font) + " >>");
    std::int64_t num = 4;
    for (const page_spec& p : pages) {
        std::string dict = "<< /Type /Page /Parent 2 0 R /MediaBox " + p.media_box;
        if (p.rotate) dict += " /Rotate " + std::to_string(p.rotate);
        if (!p.resources.empty()) dict += " /Resources " + p.resources;
        if (!p.content.empty()) dict += " /Contents " + std::to_string(num + 1) + " 0 R";
        b.add(num, dict + " >>");
        b.add(num + 1, "<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" + p.content + "\nendstream");
        num += 2;
    }
    return b.bytes();
}

// The result of one tessary_visual call on two documents given as bytes.
struct visual_run {
    int ok = 0;
    std::string err;
    std::string pdf;  // the output file, empty when there is none
    fs::path out;
};

// What qpdf --check says about a file when it finds a problem ("" when it
// passes, or when qpdf is not installed).
inline std::string qpdf_problems(const fs::path& pdf) {
    if (!have_tool("qpdf")) return {};
    run_result r = run("qpdf --check '" + pdf.string() + "' 2>&1");
    return r.status == 0 ? std::string() : r.out + " (status " + std::to_string(r.status) + ")";
}

// True when pdftoppm renders every page of the file (or is not installed).
inline bool renders(const fs::path& pdf) {
    if (!have_tool("pdftoppm")) return true;
    return run("pdftoppm -r 10 '" + pdf.string() + "' >/dev/null 2>&1").status == 0;
}

// Checks the cross-reference table of an output file: every entry of
// object N holds the offset of "N 0 obj", and startxref points at "xref".
inline std::string xref_problems(std::string_view pdf) {
    const std::size_t sx = pdf.rfind("startxref\n");
    if (sx == std::string_view::npos) return "no startxref";
    const std::size_t xref = std::stoull(std::string(pdf.substr(sx + 10)));
    if (pdf.substr(xref, 7) != "xref\n0 ") return "startxref does not point at xref";
    std::size_t p = xref + 7;
    const std::size_t size = std::stoull(std::string(pdf.substr(p)));
    p = pdf.find('\n', p) + 1;
    if (pdf.substr(p, 20) != "0000000000 65535 f \n") return "bad entry 0";
    for (std::size_t n = 1; n < size; ++n) {
        const std::string_view e = pdf.substr(p + 20 * n, 20);
        if (e.size() != 20 || e.substr(10) != " 00000 n \n") return "bad entry " + std::to_string(n);
        const std::size_t off = std::stoull(std::string(e.substr(0, 10)));
        const std::string head = std::to_string(n) + " 0 obj\n";
        if (pdf.substr(off, head.size()) != head) return "entry " + std::to_string(n) + " points elsewhere";
    }
    if (pdf.substr(p + 20 * size, 8) != "trailer\n") return "no trailer after the table";
    return {};
}

// Writes a and b, runs tessary_visual and reads the output back; a file
// that was written must pass qpdf --check and render.
inline visual_run run_visual(const temp_dir& t, std::string_view a, std::string_view b) {
    visual_run r;
    const fs::path pa = t.write("a.pdf", a), pb = t.write("b.pdf", b);
    r.out = t.path() / "out.pdf";
    std::error_code ec;
    fs::remove(r.out, ec);
    r.ok = tessary_visual(pa.c_str(), pb.c_str(), r.out.c_str());
    r.err = tessary_last_error();
    if (fs::exists(r.out)) {
        r.pdf = read_file(r.out);
        EXPECT_EQ(xref_problems(r.pdf), "");
        EXPECT_EQ(qpdf_problems(r.out), "");
        EXPECT_TRUE(renders(r.out)) << "pdftoppm cannot render " << r.out;
    }
    return r;
}

}  // namespace test
