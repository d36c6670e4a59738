// Objects read into values and references followed, for the full reading.
#include "document/resolve.h"

#include <algorithm>
#include <cmath>

#include "document/content.h"

namespace tessary {

namespace {
constexpr int max_steps = 8;

bool is_xref_stream(const pdf_value& dict) {
    const pdf_value* type = pdf_get(dict, "Type");
    return type && type->k == pdf_value::kind::name && type->bytes == "XRef";
}
}  // namespace

pdf_value doc_object(const doc& d, std::int64_t num) {
    pdf_value v;
    const obj_entry* e = objvec_find(d.objs, num);
    if (!e) return v;
    const std::string_view text = obj_text(d.bytes(), *e, text_end::dict);
    std::int64_t pos = 0;
    if (!pdf_parse(text, pos, v)) return pdf_value{};
    // Strings are stored encrypted, except in the encryption dictionary
    // itself, in cross-reference streams and inside object streams (which
    // were decrypted whole).
    if (d.sec.active && !e->in_objstm && num != d.sec.dict_object && !is_xref_stream(v))
        security_decrypt_strings(d.sec, num, obj_generation(d.bytes(), *e), v);
    return v;
}

pdf_value doc_resolve(const doc& d, const pdf_value& v) {
    if (v.k != pdf_value::kind::ref) return v;
    pdf_value cur = doc_object(d, v.integer);
    for (int step = 1; step < max_steps && cur.k == pdf_value::kind::ref; ++step) cur = doc_object(d, cur.integer);
    if (cur.k == pdf_value::kind::ref) return pdf_value{};
    return cur;
}

pdf_value doc_get(const doc& d, const pdf_value& dict, std::string_view key) {
    const pdf_value* v = pdf_get(dict, key);
    return v ? doc_resolve(d, *v) : pdf_value{};
}

bool doc_stream(const doc& d, std::int64_t num, buf& out) {
    const obj_entry* e = objvec_find(d.objs, num);
    buf_release(out);
    return e && decode_stream_full(d, *e, out) != 0;
}

double doc_number(const doc& d, const pdf_value& v, double otherwise) {
    double n;
    if (pdf_number(v, n)) return n;
    if (v.k != pdf_value::kind::ref) return otherwise;
    // An object that holds a number is a few bytes; a large one is not
    // parsed for it (a /Widths array of references to one large object
    // would otherwise read that object once per entry).
    const obj_entry* e = objvec_find(d.objs, v.integer);
    if (!e || obj_text(d.bytes(), *e, text_end::dict).size() > 64) return otherwise;
    if (pdf_number(doc_resolve(d, v), n)) return n;
    return otherwise;
}

bool doc_numbers(const doc& d, const pdf_value& v, std::span<double> out) {
    const pdf_value a = doc_resolve(d, v);
    if (a.k != pdf_value::kind::array || a.items.size() != out.size()) return false;
    for (std::size_t k = 0; k < out.size(); ++k) {
        out[k] = doc_number(d, a.items[k], 0);
        if (!std::isfinite(out[k])) return false;
    }
    return true;
}

bool doc_rect(const doc& d, const pdf_value& v, double (&out)[4]) {
    double r[4];
    if (!doc_numbers(d, v, r)) return false;
    out[0] = std::min(r[0], r[2]);
    out[1] = std::min(r[1], r[3]);
    out[2] = std::max(r[0], r[2]);
    out[3] = std::max(r[1], r[3]);
    return true;
}

}  // namespace tessary
