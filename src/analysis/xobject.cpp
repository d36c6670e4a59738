// Form XObjects read for drawing, and the fingerprints of images.
//
// A form is read once per document: its content decoded through its
// filters, its /Matrix, and its own /Resources (fonts, XObjects, colour
// spaces) when it has them.  An image is fingerprinted once per document by
// what decides the pixels it paints, with the spelling of the file left
// out: the filters that store the data do not enter, the decoded data
// does, and a colour space or a mask enters as what it names rather than
// as the reference that names it.
//
// Format notes:
//   - Inline images abbreviate both keys (/W /H /BPC /CS /D /IM /F /DP /I)
//     and the names of colour spaces (/G /RGB /CMYK /I) and filters; they
//     are read under their full names, so an inline image and an image
//     object of the same entries and data fingerprint alike.  A colour
//     space an inline image names that is none of the device spaces is
//     looked up in the /ColorSpace resources.
//   - The data of a filter the library cannot decode (DCT, JPX, JBIG2,
//     CCITT) enters as stored; so does data whose decoding fails.
//   - A form without /Resources draws with those in effect where it is
//     drawn.  A form whose decoded content exceeds what a page may
//     interpret is kept empty.
#include "analysis/xobject.h"

#include "document/content.h"

#include <array>
#include <bit>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "analysis/font_info.h"
#include "decode/decode.h"
#include "document/resolve.h"

namespace tessary {

namespace {

void feed_u64(std::uint64_t& h, std::uint64_t v) {
    char b[8];
    for (int k = 0; k < 8; ++k) b[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    fnv1a_feed(h, std::string_view(b, 8));
}
void feed_number(std::uint64_t& h, double v) {
    if (v == 0) v = 0;  // -0 and 0 paint alike
    fnv1a_feed(h, "n");
    feed_u64(h, std::bit_cast<std::uint64_t>(v));
}

// Streams a fingerprint may decode (a colour space's table, an ICC
// profile, masks ...): a value that names more is cut there.
constexpr int max_streams_per_print = 8;
constexpr int max_value_depth = 8;
constexpr int max_mask_depth = 2;
// Form content a document's cache keeps; past it forms are read again.
constexpr std::size_t max_cached_form_bytes = std::size_t{64} << 20;

// The data of stream object num: decoded when the library decodes its
// filters, else as stored.  Empty when num is no stream.
void stream_data(const doc& d, std::int64_t num, buf& out, std::string_view& data) {
    data = {};
    if (doc_stream(d, num, out)) {
        data = out.view();
        return;
    }
    const obj_entry* e = objvec_find(d.objs, num);
    if (!e || !e->is_stream || e->in_objstm) return;
    if (e->data_start < 0 || e->data_start > e->data_end || e->data_end > d.size) return;
    data = d.bytes().substr(static_cast<std::size_t>(e->data_start), static_cast<std::size_t>(e->data_end - e->data_start));
}

bool is_stream_object(const doc& d, std::int64_t num) {
    const obj_entry* e = objvec_find(d.objs, num);
    return e && e->is_stream;
}

struct digest {
    const doc& d;
    std::uint64_t h = fnv_basis;
    int streams = 0;

    // A value as what it says: references followed, a stream as its data.
    void value(const pdf_value& v, int depth) {
        if (depth > max_value_depth) {
            fnv1a_feed(h, "?");
            return;
        }
        using k = pdf_value::kind;
        switch (v.k) {
            case k::none: fnv1a_feed(h, "-"); return;
            case k::null: fnv1a_feed(h, "z"); return;
            case k::boolean: fnv1a_feed(h, v.boolean ? "t" : "f"); return;
            case k::integer: feed_number(h, static_cast<double>(v.integer)); return;
            case k::real: feed_number(h, v.real); return;
            case k::string:
                fnv1a_feed(h, "s");
                feed_u64(h, v.bytes.size());
                fnv1a_feed(h, v.bytes);
                return;
            case k::name:
                fnv1a_feed(h, "/");
                feed_u64(h, v.bytes.size());
                fnv1a_feed(h, v.bytes);
                return;
            case k::array:
                fnv1a_feed(h, "[");
                for (const pdf_value& item : v.items) value(item, depth + 1);
                fnv1a_feed(h, "]");
                return;
            case k::dict:
                fnv1a_feed(h, "<");
                for (const pdf_entry& e : v.entries) {
                    feed_u64(h, e.key.size());
                    fnv1a_feed(h, e.key);
                    value(e.value, depth + 1);
                }
                fnv1a_feed(h, ">");
                return;
            case k::ref:
                if (is_stream_object(d, v.integer)) {
                    fnv1a_feed(h, "S");
                    if (++streams > max_streams_per_print) return;
                    buf store;
                    std::string_view data;
                    stream_data(d, v.integer, store, data);
                    feed_u64(h, data.size());
                    fnv1a_feed(h, data);
                    return;
                }
                value(doc_resolve(d, v), depth + 1);
                return;
        }
    }
};

image_print print_object(const doc& d, std::int64_t num, doc_cache* cache, int mask_depth,
                         const pdf_value* known = nullptr);

// Whether /Decode `decode` of an image of dictionary `dict` is the one
// the format takes when there is none: [0 1] for each component, and for
// an /Indexed space [0 2^bpc-1].
bool default_decode(const doc& d, const pdf_value& dict, const pdf_value& decode) {
    if (decode.k != pdf_value::kind::array || decode.items.empty() || decode.items.size() % 2 != 0) return false;
    double high = 1;
    const pdf_value cs = doc_get(d, dict, "ColorSpace");
    if (cs.k == pdf_value::kind::array && !cs.items.empty()) {
        const pdf_value family = doc_resolve(d, cs.items[0]);
        if (family.k == pdf_value::kind::name && (family.bytes == "Indexed" || family.bytes == "I")) {
            const pdf_value* bpc = pdf_get(dict, "BitsPerComponent");
            const double bits = bpc ? doc_number(d, *bpc, 8) : 8;
            if (!(bits >= 1 && bits <= 16)) return false;
            high = std::ldexp(1.0, static_cast<int>(bits)) - 1;
        }
    }
    for (std::size_t k = 0; k < decode.items.size(); k += 2)
        if (doc_number(d, decode.items[k], -1) != 0 || doc_number(d, decode.items[k + 1], -1) != high) return false;
    return true;
}

// The fingerprint of an image of dictionary `dict` (full keys) and data.
image_print print_image(const doc& d, const pdf_value& dict, std::string_view data, doc_cache* cache,
                        int mask_depth) {
    digest g{d};
    const pdf_value mask_flag = doc_get(d, dict, "ImageMask");
    const bool stencil = mask_flag.k == pdf_value::kind::boolean && mask_flag.boolean;
    fnv1a_feed(g.h, stencil ? "stencil" : "image");
    for (std::string_view key : {"Width", "Height", "BitsPerComponent", "ColorSpace", "Decode"}) {
        fnv1a_feed(g.h, key);
        const pdf_value* v = pdf_get(dict, key);
        // The defaults written out read as left out: a stencil's one bit,
        // and a /Decode that maps every component as it stands.
        if (key == "BitsPerComponent" && stencil && v && doc_number(d, *v, 0) == 1) v = nullptr;
        if (key == "Decode" && v && default_decode(d, dict, doc_resolve(d, *v))) v = nullptr;
        g.value(v ? *v : pdf_value{}, 0);
    }
    // A mask that is an image enters as its own fingerprint; a /Mask array
    // (the colours masked out) by its numbers.
    for (std::string_view key : {"SMask", "Mask"}) {
        const pdf_value* v = pdf_get(dict, key);
        if (!v) continue;
        fnv1a_feed(g.h, key);
        if (v->k == pdf_value::kind::ref && mask_depth < max_mask_depth && is_stream_object(d, v->integer))
            feed_u64(g.h, print_object(d, v->integer, cache, mask_depth + 1).print);
        else if (v->k != pdf_value::kind::ref)
            g.value(*v, 0);
    }
    fnv1a_feed(g.h, "data");
    feed_u64(g.h, data.size());
    fnv1a_feed(g.h, data);
    return image_print{g.h, stencil};
}

image_print print_object(const doc& d, std::int64_t num, doc_cache* cache, int mask_depth, const pdf_value* known) {
    if (cache) {
        if (auto it = cache->images.find(num); it != cache->images.end())
            return image_print{it->second.print, it->second.stencil};
    }
    image_print p;
    try {
        const pdf_value dict = known ? pdf_value{} : doc_object(d, num);
        buf store;
        std::string_view data;
        stream_data(d, num, store, data);
        p = print_image(d, known ? *known : dict, data, cache, mask_depth);
        if (cache) cache->images.emplace(num, doc_cache::image_entry{p.print, p.stencil});
    } catch (const std::bad_alloc&) {
    }
    return p;
}

// Full names for the abbreviations of inline images.
struct abbreviation {
    std::string_view brief, full;
};
constexpr std::array<abbreviation, 9> inline_keys = {{
    {"W", "Width"}, {"H", "Height"}, {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"},
    {"IM", "ImageMask"}, {"F", "Filter"}, {"DP", "DecodeParms"}, {"I", "Interpolate"},
}};
constexpr std::array<abbreviation, 4> inline_spaces = {{
    {"G", "DeviceGray"}, {"RGB", "DeviceRGB"}, {"CMYK", "DeviceCMYK"}, {"I", "Indexed"},
}};
constexpr std::array<abbreviation, 7> inline_filters = {{
    {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"}, {"LZW", "LZWDecode"}, {"Fl", "FlateDecode"},
    {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"},
}};

template <std::size_t N>
void expand(std::string& name, const std::array<abbreviation, N>& table) {
    for (const abbreviation& a : table) {
        if (name == a.brief) {
            name = a.full;
            return;
        }
    }
}

// A colour space name of an inline image in full: the device spaces, and
// then a name of the resources.
void expand_space(pdf_value& v, const pdf_value* colour_spaces) {
    if (v.k == pdf_value::kind::array) {
        for (std::size_t k = 0; k < v.items.size() && k < 2; ++k)
            if (v.items[k].k == pdf_value::kind::name) expand(v.items[k].bytes, inline_spaces);
        return;
    }
    if (v.k != pdf_value::kind::name) return;
    expand(v.bytes, inline_spaces);
    for (std::string_view device : {"DeviceGray", "DeviceRGB", "DeviceCMYK", "Pattern"})
        if (v.bytes == device) return;
    if (colour_spaces) {
        const pdf_value* named = pdf_get(*colour_spaces, v.bytes);
        if (named) v = *named;  // a reference stays one; the digest follows it
    }
}

// The filter steps an inline dictionary names (full keys), for decode_steps.
std::vector<filter_step> inline_steps(const doc& d, const pdf_value& dict) {
    std::vector<filter_step> steps;
    const pdf_value* f = pdf_get(dict, "Filter");
    if (!f) return steps;
    const pdf_value* dp = pdf_get(dict, "DecodeParms");
    auto params = [&](std::size_t k) -> pdf_value {
        if (!dp) return {};
        if (dp->k == pdf_value::kind::array) return k < dp->items.size() ? dp->items[k] : pdf_value{};
        return k == 0 ? *dp : pdf_value{};
    };
    auto add = [&](const pdf_value& name, const pdf_value& p) {
        if (name.k != pdf_value::kind::name) return;
        filter_step s;
        s.name = name.bytes;
        const pdf_value resolved = doc_resolve(d, p);
        auto number = [&](std::string_view key, int otherwise) {
            const pdf_value* v = pdf_get(resolved, key);
            const double n = v ? doc_number(d, *v, otherwise) : otherwise;
            return n >= -1e6 && n <= 1e6 ? static_cast<int>(n) : otherwise;
        };
        // Inline parameters abbreviate no keys of their own.
        s.predict.predictor = number("Predictor", 1);
        s.predict.colors = number("Colors", 1);
        s.predict.bits_per_component = number("BitsPerComponent", 8);
        s.predict.columns = number("Columns", 1);
        s.early_change = number("EarlyChange", 1);
        steps.push_back(s);
    };
    if (f->k == pdf_value::kind::array) {
        for (std::size_t k = 0; k < f->items.size() && k < 8; ++k) add(f->items[k], params(k));
    } else {
        add(*f, params(0));
    }
    return steps;
}

}  // namespace

image_print image_print_of(const doc& d, std::int64_t num, doc_cache* cache, const pdf_value* dict) {
    return print_object(d, num, cache, 0, dict);
}

image_print inline_image_print(const doc& d, std::string_view text, std::string_view data,
                               const pdf_value* colour_spaces) {
    try {
        pdf_value dict;
        dict.k = pdf_value::kind::dict;
        const std::int64_t n = static_cast<std::int64_t>(text.size());
        std::int64_t pos = 0;
        while (true) {
            pos = pdf_skip_blank(text, pos);
            if (pos >= n) break;
            if (text[static_cast<std::size_t>(pos)] != '/') {
                ++pos;  // what is no key is passed over
                continue;
            }
            pdf_entry e;
            pos = pdf_read_name(text, pos, e.key);
            if (!pdf_parse(text, pos, e.value, 8)) continue;
            expand(e.key, inline_keys);
            if (e.key == "ColorSpace") expand_space(e.value, colour_spaces);
            if (e.key == "Filter") {
                if (e.value.k == pdf_value::kind::name) expand(e.value.bytes, inline_filters);
                for (pdf_value& item : e.value.items)
                    if (item.k == pdf_value::kind::name) expand(item.bytes, inline_filters);
            }
            dict.entries.push_back(std::move(e));
        }
        buf decoded;
        const std::vector<filter_step> steps = inline_steps(d, dict);
        if (!steps.empty() &&
            decode_steps(steps, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), decoded))
            data = decoded.view();
        return print_image(d, dict, data, nullptr, max_mask_depth);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::uint64_t image_print_placed(const image_print& p, std::uint64_t fill) {
    if (!p.stencil) return p.print;
    std::uint64_t h = p.print;
    fnv1a_feed(h, "fill");
    feed_u64(h, fill);
    return h;
}

std::vector<font> basic_fonts_of(const doc& d, const pdf_value& fonts) {
    std::vector<font> out;
    for (const pdf_entry& e : fonts.entries) {
        if (out.size() >= 64) break;
        if (e.key.empty() || e.key.size() > 63) continue;
        font f;
        std::memcpy(f.name, e.key.data(), e.key.size());
        f.widths = helvetica_widths;
        const pdf_value dict = doc_resolve(d, e.value);
        const pdf_value base = doc_get(d, dict, "BaseFont");
        if (base.k == pdf_value::kind::name && !base.bytes.empty()) {
            f.widths = widths_for_base_font(base.bytes);
            f.has_base_font = 1;
        }
        out.push_back(f);
    }
    return out;
}

std::shared_ptr<const form_info> form_info_get(const doc& d, std::int64_t num, bool full_fonts, doc_cache* cache) {
    try {
        if (cache) {
            if (auto it = cache->forms.find(num); it != cache->forms.end() && it->second->full == full_fonts)
                return it->second;
        }
        const pdf_value dict = doc_object(d, num);
        auto f = std::make_shared<form_info>();
        f->full = full_fonts;
        buf content;
        if (doc_stream(d, num, content) && static_cast<std::int64_t>(content.len) <= max_form_bytes_per_page)
            f->content.assign(content.view());
        buf_release(content);
        if (double v[6]; doc_numbers(d, doc_get(d, dict, "Matrix"), v))
            f->m = matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
        if (const pdf_value* bbox = pdf_get(dict, "BBox")) f->has_bbox = doc_rect(d, *bbox, f->bbox);
        const pdf_value resources = doc_get(d, dict, "Resources");
        if (resources.k == pdf_value::kind::dict) {
            f->has_resources = true;
            const pdf_value fonts = doc_get(d, resources, "Font");
            if (full_fonts) {
                for (const pdf_entry& e : fonts.entries) {
                    full_font ff;
                    ff.name = e.key;
                    ff.info = font_info_get(d, e.value, cache);
                    f->fonts.push_back(std::move(ff));
                }
            } else {
                f->basic_fonts = basic_fonts_of(d, fonts);
            }
            f->xobjects = doc_get(d, resources, "XObject");
            f->colour_spaces = doc_get(d, resources, "ColorSpace");
            f->ext_gstates = doc_get(d, resources, "ExtGState");
            f->patterns = doc_get(d, resources, "Pattern");
            f->shadings = doc_get(d, resources, "Shading");
        }
        if (cache && cache->form_bytes + f->content.size() <= max_cached_form_bytes) {
            cache->form_bytes += f->content.size();
            cache->forms.insert_or_assign(num, f);
        }
        return f;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<const pdf_value> page_resources(const doc& d, const page& p, doc_cache* cache) {
    try {
        doc_cache local;
        doc_cache& c = cache ? *cache : local;
        std::vector<std::int64_t> walked;
        std::shared_ptr<const pdf_value> found;
        std::int64_t num = p.obj_num;
        for (int depth = 0; depth <= 64 && num > 0; ++depth) {
            if (auto it = c.node_resources.find(num); it != c.node_resources.end()) {
                found = it->second;
                break;
            }
            walked.push_back(num);
            const pdf_value node = doc_object(d, num);
            pdf_value resources = doc_get(d, node, "Resources");
            if (resources.k == pdf_value::kind::dict) {
                found = std::make_shared<const pdf_value>(std::move(resources));
                break;
            }
            const pdf_value* parent = pdf_get(node, "Parent");
            num = parent && parent->k == pdf_value::kind::ref ? parent->integer : 0;
        }
        if (!found) found = std::make_shared<const pdf_value>();
        for (const std::int64_t n : walked) c.node_resources.emplace(n, found);
        return found;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<const std::vector<annotation>> page_annotations_of(const doc& d, std::int32_t index, doc_cache* cache) {
    static const auto none = std::make_shared<const std::vector<annotation>>();
    if (index < 0 || index >= d.page_count()) return none;
    if (cache && cache->annotations_page == index && cache->annotations) return cache->annotations;
    try {
        auto list = std::make_shared<const std::vector<annotation>>(
            page_annotations(d, d.pages[static_cast<std::size_t>(index)]));
        if (cache) {
            cache->annotations_page = index;
            cache->annotations = list;
        }
        return list;
    } catch (const std::bad_alloc&) {
        return none;
    }
}

void interp_use_xobjects(const doc& d, const page& p, interp& in, const reading& how) {
    in.d = &d;
    in.pg = &p;
    in.forms = how.forms;
    in.drawing = how.drawing;
    in.form_budget = max_form_bytes_per_page;
}

void interp_read_resources(interp& in) {
    if (in.resources_read || !in.d || !in.pg) return;
    in.resources_read = true;
    try {
        const std::shared_ptr<const pdf_value> r = page_resources(*in.d, *in.pg, in.cache);
        if (r) {
            in.page_xobjects = doc_get(*in.d, *r, "XObject");
            in.page_colour_spaces = doc_get(*in.d, *r, "ColorSpace");
            if (in.paint) {
                in.page_ext_gstates = doc_get(*in.d, *r, "ExtGState");
                in.page_patterns = doc_get(*in.d, *r, "Pattern");
                in.page_shadings = doc_get(*in.d, *r, "Shading");
            }
        }
    } catch (const std::bad_alloc&) {
    }
    if (!in.xobjects) in.xobjects = &in.page_xobjects;
    if (!in.colour_spaces) in.colour_spaces = &in.page_colour_spaces;
    if (!in.ext_gstates) in.ext_gstates = &in.page_ext_gstates;
    if (!in.patterns) in.patterns = &in.page_patterns;
    if (!in.shadings) in.shadings = &in.page_shadings;
}

namespace {

// The walk of page_xobjects_equal: pairs of objects already taken for
// equal, and how many more it may look at.
struct same_bytes {
    const doc& a;
    const doc& b;
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    int budget = 256;

    bool objects(std::int64_t na, std::int64_t nb) {
        for (const auto& p : seen)
            if (p.first == na && p.second == nb) return true;  // equal unless shown otherwise elsewhere
        if (--budget < 0) return false;
        seen.emplace_back(na, nb);
        const obj_entry* ea = objvec_find(a.objs, na);
        const obj_entry* eb = objvec_find(b.objs, nb);
        if (!ea || !eb) return !ea && !eb;
        if (a.sec.active || b.sec.active) {
            // Encrypted bytes differ under different keys: the objects are
            // compared as they read, strings decrypted, and streams by their
            // data decrypted.
            if (ea->is_stream != eb->is_stream) return false;
            if (ea->is_stream) {
                std::vector<std::uint8_t> da, db;
                if (!stream_stored_plain(a, *ea, da) || !stream_stored_plain(b, *eb, db) || da != db) return false;
            }
            return values(doc_object(a, na), doc_object(b, nb), 0);
        }
        if (obj_text(a.bytes(), *ea, text_end::endobj) != obj_text(b.bytes(), *eb, text_end::endobj)) return false;
        // Equal texts name the same numbers; what those hold must be equal
        // too.  A dictionary without an "R" holds no reference.
        if (obj_text(a.bytes(), *ea, text_end::dict).find('R') == std::string_view::npos) return true;
        const pdf_value v = doc_object(a, na);
        return values(v, v, 0);
    }

    bool values(const pdf_value& x, const pdf_value& y, int depth) {
        if (depth > pdf_max_depth || x.k != y.k) return false;
        using k = pdf_value::kind;
        switch (x.k) {
            case k::ref: return objects(x.integer, y.integer);
            case k::array:
                if (x.items.size() != y.items.size()) return false;
                for (std::size_t i = 0; i < x.items.size(); ++i)
                    if (!values(x.items[i], y.items[i], depth + 1)) return false;
                return true;
            case k::dict:
                if (x.entries.size() != y.entries.size()) return false;
                for (std::size_t i = 0; i < x.entries.size(); ++i)
                    if (x.entries[i].key != y.entries[i].key || !values(x.entries[i].value, y.entries[i].value, depth + 1))
                        return false;
                return true;
            case k::real: return x.real == y.real;
            default: return x.boolean == y.boolean && x.integer == y.integer && x.gen == y.gen && x.bytes == y.bytes;
        }
    }
};

}  // namespace

bool page_xobjects_equal(const doc& a, int ia, const doc& b, int ib, doc_cache* cache_a, doc_cache* cache_b) {
    if (ia < 0 || ia >= a.page_count() || ib < 0 || ib >= b.page_count()) return false;
    try {
        const std::shared_ptr<const pdf_value> ra = page_resources(a, a.pages[static_cast<std::size_t>(ia)], cache_a);
        const std::shared_ptr<const pdf_value> rb = page_resources(b, b.pages[static_cast<std::size_t>(ib)], cache_b);
        if (!ra || !rb) return false;
        same_bytes walk{a, b, {}};
        for (std::string_view key : {"XObject", "ColorSpace", "ExtGState", "Pattern", "Shading"})
            if (!walk.values(doc_get(a, *ra, key), doc_get(b, *rb, key), 0)) return false;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace tessary
