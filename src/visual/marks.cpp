// Placing a source page on its output page, and the marks drawn over it.
#include <span>

#include "compare/compare.h"
#include "visual/visual.h"

namespace tessary {

placement place(const page& p, const reading& how) {
    placement pl;
    const page_box b = shown_box(p, how);
    const double w = b.w, h = b.h, x = b.x, y = b.y;
    pl.out_w = w;
    pl.out_h = h;
    pl.offset = !(x == 0 && y == 0);
    // The rotation first as for a box at the origin, then the translation
    // of the corner to 0 0 in front of it.
    double r[6] = {1, 0, 0, 1, 0, 0};
    switch (p.rotation) {
    case 90:
        r[0] = 0, r[1] = -1, r[2] = 1, r[3] = 0, r[4] = 0, r[5] = w;
        pl.out_w = h, pl.out_h = w;
        pl.rotated = true;
        break;
    case 180:
        r[0] = -1, r[1] = 0, r[2] = 0, r[3] = -1, r[4] = w, r[5] = h;
        pl.rotated = true;
        break;
    case 270:
        r[0] = 0, r[1] = 1, r[2] = -1, r[3] = 0, r[4] = h, r[5] = 0;
        pl.out_w = h, pl.out_h = w;
        pl.rotated = true;
        break;
    default:
        break;
    }
    pl.m[0] = r[0], pl.m[1] = r[1], pl.m[2] = r[2], pl.m[3] = r[3];
    pl.m[4] = r[4] - x * r[0] - y * r[2];
    pl.m[5] = r[5] - x * r[1] - y * r[3];
    return pl;
}

std::string matrix_text(const placement& pl) {
    std::string s;
    for (int i = 0; i < 6; ++i) {
        if (i) s += ' ';
        s += fmt_f(pl.m[i]);
    }
    return s;
}

namespace {

void put_rect(pdf_out& o, double x, double y, double w, double h) {
    o.put(fmt_2f(x - 2) + " " + fmt_2f(y - 2) + " " + fmt_2f(w + 4) + " " + fmt_2f(h + 4));
}

// The drawing operators of the marks of every record of `records` whose
// page is k, or of every one of them with `all`.
void draw_marks(pdf_out& o, std::span<const diff> records, bool all, std::int32_t k, const placement& pl) {
    for (const diff& d : records) {
        if (!all && d.page != k) continue;
        const diff_marks marks = marks_of(d);
        const bool any = !marks.empty();
        // Marks lie in the source page's coordinates: they pass through the
        // same transformation as the form so each lands on its word.
        if (any && !pl.plain()) o.put("q " + matrix_text(pl) + " cm\n");
        for (const rect& r : marks.added) {
            o.put("q /GS_DIFF gs 1 0 0 rg 1 0 0 RG 1.5 w ");
            put_rect(o, r.x, r.y, r.w, r.h);
            o.put(" re B Q\n");
        }
        for (const rect& r : marks.removed) {
            o.put("q /GS_DIFF gs 1 0.2 0.2 rg 1 0 0 RG 1.5 w ");
            put_rect(o, r.x, r.y, r.w, r.h);
            o.put(" re B " + fmt_2f(r.x - 2) + " " + fmt_2f(r.y + r.h / 2) + " m " + fmt_2f(r.x + r.w + 2) +
                  " " + fmt_2f(r.y + r.h / 2) + " l S Q\n");
        }
        if (any && !pl.plain()) o.put("Q\n");
        if (d.kind == diff_kind::page_added || d.kind == diff_kind::page_removed) {
            // The frame and band are drawn on the output page as shown.
            const double X = pl.out_w, Y = pl.out_h;
            o.put("q 1 0 0 RG 4 w 2 2 " + fmt_2f(X - 4) + " " + fmt_2f(Y - 4) + " re S Q\nq 1 0 0 rg 0 " +
                  fmt_2f(Y - 24) + " " + fmt_2f(X) + " 24 re f Q\n");
        }
    }
}

}  // namespace

void write_overlay(pdf_out& o, const diff_result& diffs, std::int32_t k, const page& p, const reading& how) {
    o.put("q 1 0 0 1 0 0 cm /F0 Do Q\n");
    draw_marks(o, diffs.items, false, k, place(p, how));
}

void write_overlay(pdf_out& o, const diff* records, std::size_t count, const page& p, const reading& how,
                   std::string_view over) {
    o.put("q 1 0 0 1 0 0 cm /F0 Do Q\n");
    o.put(over);
    if (records && count > 0) draw_marks(o, std::span<const diff>(records, count), true, 0, place(p, how));
}

}  // namespace tessary
