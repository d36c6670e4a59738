// Colour spaces, colours, graphics-state dictionaries and definition
// digests for the painter.
#include "analysis/paint_resources.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <set>

#include "document/resolve.h"
#include "foundation/buf.h"

namespace tessary {

namespace {

constexpr int max_space_depth = 4;  // an /Indexed base inside an /Indexed ... is cut here
// Bounds the work of one digest: once this many distinct objects have been entered, a further
// reference adds just its object number.
constexpr int max_digest_objects = 64;


// The closing 0xff keeps neighbouring strings apart: without it "ab" then "c" would feed the same
// bytes as "a" then "bc".
void feed_text(std::uint64_t& h, std::string_view s) {
    fnv1a_feed(h, s.data(), s.size());
    const unsigned char end = 0xff;
    fnv1a_feed(h, &end, 1);
}

std::uint64_t text_digest(std::string_view s) {
    std::uint64_t h = fnv_basis;
    feed_text(h, s);
    return h;
}

// Definition digests: the value's kind and content, references followed.
struct digester {
    explicit digester(const doc& doc_) : d(doc_) {}
    const doc& d;
    std::uint64_t h = fnv_basis;
    // Object numbers already entered by this digest. They stop reference cycles and count towards
    // max_digest_objects.
    std::set<std::int64_t> seen;

    // Feeds the kind first, so that a name and a string with the same bytes differ. Containers
    // recurse through here and references go through object(); both extend the one running hash,
    // so the order of the calls is part of the result.
    void value(const pdf_value& v, int depth) {
        const auto k = static_cast<unsigned char>(v.k);
        fnv1a_feed(h, &k, 1);
        switch (v.k) {
            case pdf_value::kind::boolean: fnv1a_feed(h, &v.boolean, 1); break;
            case pdf_value::kind::integer:
            case pdf_value::kind::real: {
                double x = 0;
                pdf_number(v, x);
                // Numbers count in thousandths: 0.5 feeds 500, and 0.5001 feeds 500 as well. The
                // range test comes first because llround has no defined result for a value that
                // does not fit; such a value feeds 0.
                const std::int64_t r = std::isfinite(x) && std::fabs(x) < 1e15 ? std::llround(x * 1000) : 0;
                fnv1a_feed(h, &r, sizeof r);
                break;
            }
            case pdf_value::kind::string:
            case pdf_value::kind::name: feed_text(h, v.bytes); break;
            case pdf_value::kind::array:
                for (const pdf_value& item : v.items) value(item, depth + 1);
                break;
            case pdf_value::kind::dict: {
                // Entries are visited in key order, so two dictionaries that list the same keys in
                // a different order digest alike. Sorting pointers leaves the value untouched, and
                // the stable sort keeps repeated keys in their given order.
                std::vector<const pdf_entry*> entries;
                for (const pdf_entry& e : v.entries) entries.push_back(&e);
                std::stable_sort(entries.begin(), entries.end(),
                                 [](const pdf_entry* a, const pdf_entry* b) { return a->key < b->key; });
                for (const pdf_entry* e : entries) {
                    // The stream's own framing says nothing of what it defines.
                    if (e->key == "Length" || e->key == "Filter" || e->key == "DecodeParms") continue;
                    feed_text(h, e->key);
                    value(e->value, depth + 1);
                }
                break;
            }
            case pdf_value::kind::ref: object(v.integer, depth + 1); break;
            default: break;
        }
    }

    void object(std::int64_t num, int depth) {
        // The order of the tests matters: insert runs last, so an object refused for depth or
        // count is not marked as seen. A repeated object feeds its number alone, which ends a
        // cycle such as a form whose resources lead back to it.
        if (depth > pdf_max_depth || static_cast<int>(seen.size()) >= max_digest_objects || !seen.insert(num).second) {
            fnv1a_feed(h, &num, sizeof num);
            return;
        }
        value(doc_object(d, num), depth);
        // A stream's dictionary has been fed by value() above; its data follows, so streams with
        // equal dictionaries but different data differ. When the data cannot be obtained, the
        // dictionary alone counts.
        const obj_entry* e = objvec_find(d.objs, num);
        if (e && e->is_stream) {
            buf data;
            if (doc_stream(d, num, data)) fnv1a_feed(h, data.data, static_cast<std::size_t>(data.len));
        }
    }
};

bool is_name(const pdf_value& v, std::string_view n) { return v.k == pdf_value::kind::name && v.bytes == n; }

// The digests are the small constants of paint_colour, so every route to a device space, by name,
// calibrated or ICC, ends in the same paint_colour::space.
colour_space device(colour_space::kind k) {
    colour_space cs;
    cs.k = k;
    cs.components = k == colour_space::kind::gray ? 1 : k == colour_space::kind::rgb ? 3 : 4;
    cs.digest = k == colour_space::kind::gray ? paint_colour::gray
                : k == colour_space::kind::rgb ? paint_colour::rgb
                                               : paint_colour::cmyk;
    return cs;
}

// Reduces a space definition to a colour_space, calling itself for a resource entry, an /Indexed
// base and a /Pattern base. depth grows by one at each such step and is what ends a definition
// that contains itself.
colour_space space_of(const doc& d, const pdf_value& given, const pdf_value* spaces, int depth) {
    const pdf_value v = doc_resolve(d, given);
    if (v.k == pdf_value::kind::name) {
        const std::string_view n = v.bytes;
        if (n == "DeviceGray" || n == "G" || n == "CalGray") return device(colour_space::kind::gray);
        if (n == "DeviceRGB" || n == "RGB" || n == "CalRGB") return device(colour_space::kind::rgb);
        if (n == "DeviceCMYK" || n == "CMYK") return device(colour_space::kind::cmyk);
        if (n == "Pattern") {
            colour_space cs;
            cs.k = colour_space::kind::pattern;
            cs.components = 0;
            cs.digest = text_digest("Pattern");
            return cs;
        }
        // A resource name: looked up once (a name there naming another
        // resource is not followed).
        if (spaces && depth == 0)
            if (const pdf_value* entry = pdf_get(*spaces, n)) return space_of(d, *entry, nullptr, depth + 1);
        colour_space cs;
        cs.k = colour_space::kind::other;
        cs.digest = text_digest(n);
        return cs;
    }
    // Neither a known name nor a usable array, or nested too deep: depths 0 to 4 are read, and an
    // array at depth 5 is kept as a digest of its definition with one component.
    if (v.k != pdf_value::kind::array || v.items.empty() || depth > max_space_depth) {
        colour_space cs;
        cs.k = colour_space::kind::other;
        cs.digest = definition_digest(d, v);
        return cs;
    }
    const pdf_value family = doc_resolve(d, v.items[0]);
    auto item = [&](std::size_t k) { return k < v.items.size() ? doc_resolve(d, v.items[k]) : pdf_value{}; };
    if (is_name(family, "CalGray")) return device(colour_space::kind::gray);
    if (is_name(family, "CalRGB")) return device(colour_space::kind::rgb);
    // The profile itself is not read; the component count alone decides. An N of 1 gives gray, 4
    // gives CMYK and any other value RGB, so two profiles with the same N show the same space.
    if (is_name(family, "ICCBased")) {
        const pdf_value stream = item(1);
        const double n = doc_number(d, pdf_get(stream, "N") ? *pdf_get(stream, "N") : pdf_value{}, 3);
        if (n == 1) return device(colour_space::kind::gray);
        if (n == 4) return device(colour_space::kind::cmyk);
        return device(colour_space::kind::rgb);
    }
    if (is_name(family, "Indexed") || is_name(family, "I")) {
        colour_space cs;
        cs.k = colour_space::kind::indexed;
        cs.base = std::make_shared<colour_space>(space_of(d, v.items.size() > 1 ? v.items[1] : pdf_value{}, spaces, depth + 1));
        const double hival = doc_number(d, v.items.size() > 2 ? v.items[2] : pdf_value{}, 0);
        // A highest index outside 0 to 255, or one that is not a number, becomes 0, which leaves
        // entry 0 as the one colour that can be selected.
        cs.hival = hival >= 0 && hival <= 255 ? static_cast<int>(hival) : 0;
        if (v.items.size() > 3) {
            const pdf_value& lookup = v.items[3];
            if (lookup.k == pdf_value::kind::ref) {
                // A referenced table may be a stream or a string object, so the stream is tried
                // first and the resolved string second. If neither fits, the table stays empty and
                // colour_in reads its entries as 0.
                buf data;
                if (doc_stream(d, lookup.integer, data))
                    cs.table.assign(reinterpret_cast<const char*>(data.data), static_cast<std::size_t>(data.len));
                else if (const pdf_value s = doc_resolve(d, lookup); s.k == pdf_value::kind::string)
                    cs.table = s.bytes;
            } else if (lookup.k == pdf_value::kind::string) {
                cs.table = lookup.bytes;
            }
        }
        // The digest keeps its default here: colour_in looks the index up and reports the base
        // space instead of this one.
        cs.components = 1;
        return cs;
    }
    if (is_name(family, "Pattern")) {
        colour_space cs;
        cs.k = colour_space::kind::pattern;
        // An uncoloured pattern's colour is given in its base space.
        cs.base = v.items.size() > 1 ? std::make_shared<colour_space>(space_of(d, v.items[1], spaces, depth + 1)) : nullptr;
        cs.components = cs.base ? cs.base->components : 0;
        cs.digest = text_digest("Pattern");
        return cs;
    }
    colour_space cs;
    cs.k = colour_space::kind::other;
    if (is_name(family, "Separation")) {
        cs.components = 1;
    } else if (is_name(family, "DeviceN")) {
        const pdf_value names = item(1);
        // The operand count is the number of colorant names, capped at 32 so that a huge array
        // cannot size the component vectors.
        cs.components = names.k == pdf_value::kind::array ? static_cast<int>(std::min<std::size_t>(names.items.size(), 32)) : 1;
    } else if (is_name(family, "Lab")) {
        cs.components = 3;
    }
    // The whole definition is digested, not the resource name, so the same space under another
    // name gives the same digest.
    cs.digest = definition_digest(d, v);
    return cs;
}

}  // namespace

// When memory runs out the space falls back to gray, so the caller gets a usable space and no
// exception.
colour_space colour_space_of(const doc& d, const pdf_value& v, const pdf_value* resources_spaces) {
    try {
        return space_of(d, v, resources_spaces, 0);
    } catch (const std::bad_alloc&) {
        return device(colour_space::kind::gray);
    }
}

// Reduces operands in cs to the colour they show. Missing operands count as 0 and surplus ones are
// dropped. pattern is used by the pattern kind alone, with 0 meaning that none was given.
paint_colour colour_in(const colour_space& cs, std::span<const double> operands, std::uint64_t pattern) {
    paint_colour c;
    auto component = [&](std::size_t k) { return k < operands.size() ? operands[k] : 0.0; };
    switch (cs.k) {
        case colour_space::kind::gray:
        case colour_space::kind::rgb:
        case colour_space::kind::cmyk:
        case colour_space::kind::other:
            c.space = cs.digest;
            c.c.assign(static_cast<std::size_t>(std::max(cs.components, 0)), 0.0);
            for (std::size_t k = 0; k < c.c.size(); ++k) c.c[k] = component(k);
            return c;
        case colour_space::kind::indexed: {
            const colour_space base = cs.base ? *cs.base : device(colour_space::kind::gray);
            const double x = component(0);
            // The index is rounded and clamped to 0..hival before the cast; NaN and infinities are
            // caught first because casting NaN to int is undefined.
            const int index = std::isfinite(x) ? static_cast<int>(std::clamp(std::round(x), 0.0, static_cast<double>(cs.hival))) : 0;
            std::vector<double> entry(static_cast<std::size_t>(std::max(base.components, 0)), 0.0);
            for (std::size_t k = 0; k < entry.size(); ++k) {
                // Entries lie one after another, one byte per base component: with an RGB base,
                // index 2 reads bytes 6, 7 and 8. A byte of 51 becomes 0.2, and one past the end
                // of the table becomes 0.
                const std::size_t at = static_cast<std::size_t>(index) * entry.size() + k;
                entry[k] = at < cs.table.size() ? static_cast<unsigned char>(cs.table[at]) / 255.0 : 0.0;
            }
            return colour_in(base, entry);
        }
        case colour_space::kind::pattern: {
            c.space = pattern ? pattern : cs.digest;
            if (cs.base) {
                std::vector<double> rest(operands.begin(), operands.end());
                const paint_colour under = colour_in(*cs.base, rest);
                // Mixes the underlying space into the pattern's value, so one uncoloured pattern
                // painted through gray and through RGB differs. The multiplier spreads the small
                // device constants over all 64 bits before the xor.
                c.space ^= under.space * 0x9e3779b97f4a7c15ULL;
                c.c = under.c;
            } else {
                // A default paint_colour holds one 0.0 component; without this a pattern that
                // takes no colour would record a tone.
                c.c.clear();
            }
            return c;
        }
    }
    return c;
}

// The colour in force once a space is selected and before operands arrive. All zeros is black in
// gray and RGB and entry 0 in an indexed space, but in CMYK black needs the fourth component at 1,
// and a tint space starts at full tint.
paint_colour initial_colour(const colour_space& cs) {
    if (cs.k == colour_space::kind::cmyk) {
        const double black[4] = {0, 0, 0, 1};
        return colour_in(cs, black);
    }
    if (cs.k == colour_space::kind::other) {
        std::vector<double> tints(static_cast<std::size_t>(std::max(cs.components, 0)), 1.0);
        return colour_in(cs, tints);
    }
    return colour_in(cs, {});
}

std::uint64_t definition_digest(const doc& d, const pdf_value& v, doc_cache* cache) {
    try {
        if (cache && v.k == pdf_value::kind::ref)
            if (auto it = cache->definitions.find(v.integer); it != cache->definitions.end()) return it->second;
        digester g(d);
        g.value(v, 0);
        if (cache && v.k == pdf_value::kind::ref) cache->definitions.emplace(v.integer, g.h);
        return g.h;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::shared_ptr<const colour_space> colour_space_named(const doc& d, std::string_view name,
                                                       const pdf_value* resources_spaces, doc_cache* cache) {
    const pdf_value* entry = resources_spaces ? pdf_get(*resources_spaces, name) : nullptr;
    const bool cached = cache && entry && entry->k == pdf_value::kind::ref;
    if (cached)
        if (auto it = cache->colour_spaces.find(entry->integer); it != cache->colour_spaces.end()) return it->second;
    pdf_value n;
    n.k = pdf_value::kind::name;
    n.bytes = name;
    auto space = std::make_shared<const colour_space>(colour_space_of(d, n, resources_spaces));
    if (cached) cache->colour_spaces.emplace(entry->integer, space);
    return space;
}

void apply_ext_gstate(const doc& d, const pdf_value& dict, paint_state& gs, doc_cache* cache) {
    auto number = [&](std::string_view key, double& out) {
        const pdf_value* v = pdf_get(dict, key);
        if (!v) return;
        double x;
        if (pdf_number(doc_resolve(d, *v), x) && std::isfinite(x)) out = x;
    };
    number("LW", gs.line_width);
    number("ML", gs.miter_limit);
    double cap = gs.line_cap, join = gs.line_join;
    number("LC", cap);
    number("LJ", join);
    if (cap >= 0 && cap <= 2) gs.line_cap = static_cast<int>(cap);
    if (join >= 0 && join <= 2) gs.line_join = static_cast<int>(join);
    number("CA", gs.stroke_alpha);
    number("ca", gs.fill_alpha);
    if (const pdf_value* dash = pdf_get(dict, "D")) {
        const pdf_value v = doc_resolve(d, *dash);
        if (v.k == pdf_value::kind::array && !v.items.empty()) {
            const pdf_value lengths = doc_resolve(d, v.items[0]);
            gs.dash.clear();
            for (const pdf_value& x : lengths.items) gs.dash.push_back(doc_number(d, x, 0));
            gs.dash_phase = v.items.size() > 1 ? doc_number(d, v.items[1], 0) : 0;
        }
    }
    if (const pdf_value* bm = pdf_get(dict, "BM")) {
        pdf_value mode = doc_resolve(d, *bm);
        if (mode.k == pdf_value::kind::array && !mode.items.empty()) mode = doc_resolve(d, mode.items[0]);
        if (mode.k == pdf_value::kind::name)
            gs.blend = mode.bytes == "Normal" || mode.bytes == "Compatible" ? 0 : text_digest(mode.bytes);
    }
    if (const pdf_value* mask = pdf_get(dict, "SMask")) {
        const pdf_value m = doc_resolve(d, *mask);
        gs.soft_mask = is_name(m, "None") ? 0 : definition_digest(d, *mask, cache);
    }
}

}  // namespace tessary
