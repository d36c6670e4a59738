// The visual report writer: one output page per step of the comparison
// (each page of the second document in its order, and each page only the
// first has where it was), showing the source page's content as a form
// with the differences drawn over it.
//
// The writer reads the comparison's steps as it hands them out, finished:
// each page is written before the next step is compared, from the content
// the comparison decoded for it, so no page is decoded twice and the
// comparison's memory bound holds for the report too.
//
// The whole file is assembled in memory, each object's offset taken from
// the buffer length when it is appended, and written out at the end.
#include "visual/visual.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "analysis/xobject.h"
#include "compare/compare.h"
#include "compare/comparison.h"
#include "document/annots.h"
#include "document/content.h"
#include "document/resolve.h"
#include "document/doc_pair.h"
#include "foundation/error.h"

namespace tessary {

namespace {

constexpr std::string_view empty_form =
    "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Length 0 >> stream\nendstream";

// The form's dictionary up to and including "stream\n".  Its /BBox is the
// placed box b, so the form shows that box and nothing around it.
std::string form_header(const page_box& b, const placement& pl, std::size_t content_len,
                        std::string_view resources, std::string_view filters = {}) {
    std::string h = "<< /Type /XObject /Subtype /Form /BBox [";
    if (pl.offset) {
        h += fmt_f(b.x) + " " + fmt_f(b.y) + " " + fmt_f(b.x + b.w) + " " + fmt_f(b.y + b.h);
    } else {
        h += fmt_f(b.x) + " " + fmt_f(b.y) + " " + fmt_f(b.w) + " " + fmt_f(b.h);
    }
    h += "]";
    if (!pl.plain()) h += " /Matrix [" + matrix_text(pl) + "]";
    h += " /Length " + std::to_string(content_len);
    h += filters;
    h += resources;
    h += " >> stream\n";
    return h;
}

// " /Resources <<...>>" for the source page, renumbered, or empty.
std::string resources_part(const doc& src, const page& p, const copy_map& map) {
    const obj_entry* e = objvec_find(src.objs, p.obj_num);
    if (!e || (!e->in_objstm && e->body_pos < 0)) return {};
    std::optional<std::string> dict = src.sec.active ? plain_resources_dict(src, p)
                                                     : page_resources_dict(src.bytes(), src.objs, page_search_text(src.bytes(), *e));
    if (!dict) return {};
    owned_text t = remap_res_text(*dict, map);
    if (!t) return {};
    return " /Resources " + std::string(t.view());
}

// What the viewer draws over source page `index` of the side: the XObject
// entries of the appearances the copy table carries (" /A0 12 0 R ...")
// and the operators that draw each onto its annotation, under the page's
// placement.  The annotations come through the side's cache, which holds
// those of the page the comparison just read.
void appearance_parts(side& s, std::int32_t index, const copy_map& map, const placement& pl, std::string& entries,
                      std::string& ops) {
    const doc& src = s.d;
    const page& p = src.pages[static_cast<std::size_t>(index)];
    if (!page_may_have_annotations(src, p)) return;
    int k = 0;
    for (const annotation& a : *page_annotations_of(src, index, &s.cache)) {
        if (!a.drawn()) continue;
        const std::int64_t num = new_number(map, a.appearance);
        if (num == 0) continue;
        const pdf_value form = doc_object(src, a.appearance);
        double bbox[4], m[6] = {1, 0, 0, 1, 0, 0}, v[6];
        const pdf_value* b = pdf_get(form, "BBox");
        if (!b || !doc_rect(src, *b, bbox)) continue;
        if (const pdf_value* fm = pdf_get(form, "Matrix")) (void)doc_numbers(src, *fm, m);
        if (!appearance_matrix(bbox, m, a.rect, v)) continue;
        const std::string name = "/A" + std::to_string(k++);
        entries += " " + name + " " + std::to_string(num) + " 0 R";
        ops += "q ";
        if (!pl.plain()) ops += matrix_text(pl) + " cm ";
        for (const double x : v) ops += fmt_f(x) + " ";
        ops += "cm " + name + " Do Q\n";
    }
}

// One in-use entry of the cross-reference table, "%010lld 00000 n \n": the
// offset zero-padded to ten digits (a longer one is written whole).
// Offsets are buffer lengths, never negative.
void put_xref_entry(pdf_out& out, std::int64_t offset) {
    std::size_t digits = 1;
    for (std::int64_t v = offset; v >= 10; v /= 10) ++digits;
    if (digits < 10) out.put(std::string_view("000000000", 10 - digits));
    out.put_int(offset);
    out.put(" 00000 n \n");
}

// Appends "num 0 obj\n", recording the offset.
void begin_object(pdf_out& out, std::vector<std::int64_t>& offsets, std::int64_t num) {
    offsets[static_cast<std::size_t>(num)] = out.len();
    out.put_int(num);
    out.put(" 0 obj\n");
}

// Everything about one call that the assembly needs: the comparison the
// pages are drawn from, the copy tables and the file being assembled.
struct report {
    report(comparison& c_, std::int32_t n_) : c(c_), n(n_) {}
    comparison& c;
    std::int32_t n;
    copy_map map_b, map_a;  // copies from the second document, then the first
    std::vector<std::int64_t> offsets;
    pdf_out out;
};

// Writes output page k, the page of the finished step `step`, with the
// marks of its records.  A pair shows the second document's page, whose
// content the comparison decoded and its side still holds; a page only
// one document has is decoded here.
void write_page(report& r, std::int32_t k, const finished_step& step) {
    const page_step& s = step.pages;
    const bool from_b = s.b >= 0;
    side& shown_side = from_b ? r.c.b : r.c.a;
    const std::int32_t index = from_b ? s.b : s.a;
    const doc& src = shown_side.d;
    const reading& how = r.c.how;
    const page& p = src.pages[static_cast<std::size_t>(index)];
    const copy_map& map = from_b ? r.map_b : r.map_a;
    const placement pl = place(p, how);
    const std::int64_t pobj = 3 * static_cast<std::int64_t>(k);
    pdf_out& out = r.out;
    const buf* shown = shown_side.content_page == index ? &shown_side.content.bytes : nullptr;

    std::string shown_entries, shown_ops;
    if (how.annotations) {
        try {
            appearance_parts(shown_side, index, map, pl, shown_entries, shown_ops);
        } catch (const std::bad_alloc&) {
            shown_entries.clear();  // the page is shown without them
            shown_ops.clear();
        }
    }

    begin_object(out, r.offsets, pobj);
    out.put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ");
    out.put(fmt_f(pl.out_w) + " " + fmt_f(pl.out_h));
    out.put("] /Contents ");
    out.put_int(pobj + 2);
    out.put(" 0 R /Resources << /XObject << /F0 ");
    out.put_int(pobj + 1);
    out.put(" 0 R");
    out.put(shown_entries);
    out.put(" >> /ExtGState << /GS_DIFF << /Type /ExtGState /ca 0.35 /CA 0.9 >> >> >> >>\nendobj\n");

    begin_object(out, r.offsets, pobj + 1);
    {
        buf decoded;
        if (!shown) get_page_content_for(src, p, decoded, how);
        const buf& content = shown ? *shown : decoded;
        // The full reading copies a page's one content stream as the source
        // stores it (compressed, decrypted) when it decoded; the decoded
        // bytes otherwise (several streams, which one form cannot hold).
        std::vector<std::uint8_t> stored;
        std::string filters;
        bool copy = false;
        if (how.full && content.len > 0 && p.content_refs.size() == 1)
            if (const obj_entry* e = objvec_find(src.objs, p.content_refs[0]))
                copy = stream_copy_parts(src, *e, stored, filters);
        std::string header;
        if (content.len > 0) {
            try {
                header = form_header(shown_box(p, how), pl, copy ? stored.size() : content.len,
                                     resources_part(src, p, map), filters);
            } catch (const std::bad_alloc&) {
                header.clear();  // the form cannot be had: the empty one instead
            }
        }
        if (header.empty()) {
            out.put(empty_form);
        } else {
            out.put(header);
            out.put(copy ? std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()) : content.view());
            out.put("\nendstream");
        }
        out.put("\nendobj\n");
    }

    pdf_out overlay;
    write_overlay(overlay, step.records.data(), step.records.size(), p, how, shown_ops);
    if (overlay.lost) out.lost = true;
    begin_object(out, r.offsets, pobj + 2);
    out.put("<< /Length ");
    out.put_int(overlay.len());
    out.put(" >>\nstream\n");
    out.put(overlay.view());
    out.put("\nendstream\nendobj\n");
}

// The header, the catalog and the page tree.
void assemble_head(report& r) {
    pdf_out& out = r.out;
    out.put(std::string_view("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 15));
    begin_object(out, r.offsets, 1);
    out.put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    begin_object(out, r.offsets, 2);
    out.put("<< /Type /Pages /Kids [");
    for (std::int32_t k = 1; k <= r.n; ++k) {
        out.put(" ");
        out.put_int(3 * static_cast<std::int64_t>(k));
        out.put(" 0 R");
    }
    out.put(" ] /Count ");
    out.put_int(r.n);
    out.put(" >>\nendobj\n");
}

// The copied objects, the cross-reference table and the trailer.
void assemble_tail(report& r) {
    pdf_out& out = r.out;
    const std::int64_t size = static_cast<std::int64_t>(r.offsets.size());
    write_copied_objects(r.c.b.d, r.map_b, out, r.offsets);
    write_copied_objects(r.c.a.d, r.map_a, out, r.offsets);

    const std::int64_t xref = out.len();
    out.put("xref\n0 ");
    out.put_int(size);
    out.put("\n0000000000 65535 f \n");
    for (std::int64_t i = 1; i < size; ++i) put_xref_entry(out, r.offsets[static_cast<std::size_t>(i)]);
    out.put("trailer\n<< /Size ");
    out.put_int(size);
    out.put(" /Root ");
    out.put_int(1);
    out.put(" 0 R >>\nstartxref\n");
    out.put_int(xref);
    out.put("\n%%EOF\n");
}

// Assembles the report of the loaded documents a and b in `file`.  The
// comparison hands out its steps one at a time and each is written as
// soon as it is finished, from the content the comparison decoded; a
// page's marks come only from the records of its own step.  The report
// draws no diff text.  False with the error text set.
bool assemble(const doc& a, const doc& b, diff_result* kept, const reading& how, pdf_out& file) {
    comparison c(a, b, how, false);
    // The pages in report order: B's, with the pages only A has in place.
    std::vector<page> removed;
    try {
        comparison_start(c);
        for (const page_step& s : c.steps)
            if (s.b < 0) removed.push_back(a.pages[static_cast<std::size_t>(s.a)]);
    } catch (const std::bad_alloc&) {
        set_error("out of memory");
        return false;
    }
    const auto n = static_cast<std::int32_t>(c.steps.size());
    if (n == 0) {
        set_error("no pages to compare");
        return false;
    }

    report r(c, n);
    const std::int64_t first_new = 3 * static_cast<std::int64_t>(n) + 3;
    // Pages shown from the first document carry their own resources: a
    // second table over exactly those pages, numbered after the first.
    if (!build_copy_map(b, b.pages, first_new, r.map_b, how) ||
        !build_copy_map(a, removed, first_new + r.map_b.count(), r.map_a, how)) {
        set_error("out of memory");
        return false;
    }
    try {
        r.offsets.assign(static_cast<std::size_t>(first_new + r.map_b.count() + r.map_a.count()), 0);
    } catch (const std::bad_alloc&) {
        set_error("out of memory");
        return false;
    }
    assemble_head(r);
    finished_step step;
    while (comparison_next(c, step))
        if (!r.out.lost) write_page(r, step.index + 1, step);
    assemble_tail(r);
    if (r.out.lost) {
        set_error("out of memory");
        return false;
    }
    if (kept) *kept = std::move(c.result);
    file = std::move(r.out);
    return true;
}

int visual(const char* path_a, const char* path_b, const char* out_path, diff_result* kept, const reading& how) {
    if (!out_path) {
        set_error("NULL output path");
        return 0;
    }
    // Checked before anything is read, so an input is never replaced.
    if (output_is_input(out_path, path_a, path_b)) {
        set_error("the output file is one of the inputs: %s", out_path);
        return 0;
    }
    doc a, b;
    if (!load_doc_pair(path_a, path_b, a, b, how)) return 0;
    pdf_out file;
    const bool ok = assemble(a, b, kept, how, file);
    // The inputs are no longer needed once the file is in memory.
    doc_free(a);
    doc_free(b);
    return ok ? write_report_file(out_path, file.view()) : 0;
}

}  // namespace

int visual_report(const char* path_a, const char* path_b, const char* out_path, diff_result* differences,
                  const reading& how) {
    int ok = 0;
    try {
        ok = visual(path_a, path_b, out_path, differences, how);
    } catch (...) {
        set_error("out of memory");
        ok = 0;
    }
    g_inline_kids = 0;
    return ok;
}

}  // namespace tessary
