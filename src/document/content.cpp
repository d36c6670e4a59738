// The bytes of a stream object, decoded through the filters its dictionary
// names, and the assembly of a page's content from its content streams.
#include "document/content.h"

#include <span>

#include "decode/decode.h"
#include "document/resolve.h"
#include "foundation/scan.h"

namespace tessary {

namespace {
constexpr std::int64_t max_stream = 268435456;        // 256 MiB of stream data
constexpr std::uint64_t max_page_content = 1073741824;  // 1 GiB of joined content
// The page's content streams decoded by `decode` and joined with one
// space; see get_page_content.
template <class Decode>
std::int32_t join_streams(const objvec& objects, const page& p, buf& out, Decode&& decode) {
    buf_restart(out);
    std::int32_t decoded = 0;
    for (std::int64_t ref : p.content_refs) {
        const obj_entry* e = objvec_find(objects, ref);
        if (!e) continue;
        buf part;
        if (!decode(*e, part)) continue;
        if (out.len + part.len + (decoded ? 1 : 0) > max_page_content) continue;
        if (decoded) buf_bytes(out, " ", 1);
        buf_bytes(out, part.data, part.len);
        decoded = 1;
    }
    return decoded;
}

}  // namespace

// Fails (0) before touching out when e is no stream or its data is empty,
// larger than 256 MiB, or outside the file; after that, when a Flate or LZW
// stream does not decode or memory runs out.
std::int32_t decode_stream(std::string_view file, const obj_entry& e, buf& out) {
    const std::int64_t n = e.data_end - e.data_start;
    if (!e.is_stream || n < 1 || n > max_stream || e.data_start < 0 || e.data_end > slen(file)) return 0;
    // The dictionary runs from the object's body to its "stream" keyword.
    std::string_view dict;
    if (e.body_pos >= 0 && e.body_pos < slen(file)) {
        const std::int64_t dict_end = e.stream_pos > 0 && e.stream_pos < slen(file) ? e.stream_pos : slen(file);
        if (dict_end > e.body_pos)
            dict = file.substr(static_cast<std::size_t>(e.body_pos), static_cast<std::size_t>(dict_end - e.body_pos));
    }
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(file.data()) + e.data_start,
                                             static_cast<std::size_t>(n));
    return decode_filters(dict, data, out);
}

// 1 when at least one of the page's content streams was decoded.  out is
// started afresh in every case and holds the decoded streams joined with
// one space; a missing or undecodable stream adds nothing, not the space.
// A stream whose decoded area grows when full may reach 1 GiB; a page
// holds at most that much in all, so a stream that would take it further
// is left out as an undecodable one is (64 streams of a few kilobytes
// each cannot ask for 64 GiB).
std::int32_t get_page_content(std::string_view file, const objvec& objects, const page& p, buf& out) {
    return join_streams(objects, p, out, [&](const obj_entry& e, buf& part) { return decode_stream(file, e, part); });
}

std::int32_t decode_stream_full(const doc& d, const obj_entry& e, buf& out) {
    const std::string_view file = d.bytes();
    const std::int64_t n = e.data_end - e.data_start;
    if (!e.is_stream || n < 1 || n > max_stream || e.data_start < 0 || e.data_end > slen(file)) return 0;
    try {
        pdf_value dict;
        std::int64_t pos = 0;
        if (!pdf_parse(obj_text(file, e, text_end::dict), pos, dict)) dict = pdf_value{};
        const pdf_value filters = doc_get(d, dict, "Filter"), parms = doc_get(d, dict, "DecodeParms");
        std::vector<pdf_value> names, params;
        if (filters.k == pdf_value::kind::array) {
            for (const pdf_value& f : filters.items) names.push_back(doc_resolve(d, f));
            for (const pdf_value& p : parms.items) params.push_back(doc_resolve(d, p));
        } else if (filters.k == pdf_value::kind::name) {
            names.push_back(filters);
            params.push_back(parms);
        }
        std::vector<filter_step> steps;
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (names[k].k != pdf_value::kind::name) continue;
            filter_step step;
            step.name = names[k].bytes;
            if (k < params.size() && params[k].k == pdf_value::kind::dict) {
                const pdf_value& p = params[k];
                auto number = [&](std::string_view key, int otherwise) {
                    const pdf_value* v = pdf_get(p, key);
                    const double x = v ? doc_number(d, *v, otherwise) : otherwise;
                    return x >= -1e9 && x <= 1e9 ? static_cast<int>(x) : -1;
                };
                step.predict.predictor = number("Predictor", 1);
                step.predict.colors = number("Colors", 1);
                step.predict.bits_per_component = number("BitsPerComponent", 8);
                step.predict.columns = number("Columns", 1);
                step.early_change = number("EarlyChange", 1);
            }
            steps.push_back(step);
        }
        const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(file.data()) + e.data_start,
                                                 static_cast<std::size_t>(n));
        return decode_steps(steps, data, out);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::int32_t get_page_content_full(const doc& d, const page& p, buf& out) {
    return join_streams(d.objs, p, out, [&](const obj_entry& e, buf& part) { return decode_stream_full(d, e, part); });
}

}  // namespace tessary
