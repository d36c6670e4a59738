// The bytes of a stream object, decoded through the filters its dictionary
// names, and the assembly of a page's content from its content streams.
#include "document/content.h"

#include <functional>
#include <span>

#include "decode/decode.h"
#include "document/resolve.h"
#include "foundation/scan.h"

namespace tessary {

namespace {
constexpr std::int64_t max_stream = 268435456;        // 256 MiB of stream data
constexpr std::size_t max_decrypted_kept = 268435456;  // 256 MiB of decrypted streams kept a document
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

namespace {

// What decoding a stream takes in the full reading: the filter steps of
// its dictionary and the method its data is encrypted by.
struct stream_plan {
    std::vector<pdf_value> names, params;  // what the steps' names point into
    std::vector<filter_step> steps;
    crypt_method crypt = crypt_method::identity;
    bool readable = true;  // false: it names a crypt filter the document lacks
};

// The stored bytes of e, or an empty span when they lie outside the file
// or exceed the 256 MiB a stream may have.
std::span<const std::uint8_t> stored_data(std::string_view file, const obj_entry& e) {
    const std::int64_t n = e.data_end - e.data_start;
    if (!e.is_stream || n < 1 || n > max_stream || e.data_start < 0 || e.data_end > slen(file)) return {};
    return {reinterpret_cast<const std::uint8_t*>(file.data()) + e.data_start, static_cast<std::size_t>(n)};
}

// Fills plan, which must come in empty and stays where it is while its
// steps are used.  May throw std::bad_alloc.
void plan_stream(const doc& d, const obj_entry& e, stream_plan& plan) {
    pdf_value dict;
    std::int64_t pos = 0;
    if (!pdf_parse(obj_text(d.bytes(), e, text_end::dict), pos, dict)) dict = pdf_value{};
    const pdf_value filters = doc_get(d, dict, "Filter"), parms = doc_get(d, dict, "DecodeParms");
    std::vector<pdf_value>& names = plan.names;
    std::vector<pdf_value>& params = plan.params;
    if (filters.k == pdf_value::kind::array) {
        for (const pdf_value& f : filters.items) names.push_back(doc_resolve(d, f));
        for (const pdf_value& p : parms.items) params.push_back(doc_resolve(d, p));
    } else if (filters.k == pdf_value::kind::name) {
        names.push_back(filters);
        params.push_back(parms);
    }
    if (d.sec.active) {
        // Cross-reference streams are never encrypted, metadata not when
        // the dictionary says so; a /Crypt filter of the stream's own names
        // the method instead of /StmF.
        const pdf_value* type = pdf_get(dict, "Type");
        const std::string_view t = type && type->k == pdf_value::kind::name ? std::string_view(type->bytes) : "";
        if (t != "XRef" && !(t == "Metadata" && !d.sec.encrypt_metadata)) plan.crypt = d.sec.streams;
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k].k != pdf_value::kind::name) continue;
        const bool have_parms = k < params.size() && params[k].k == pdf_value::kind::dict;
        if (names[k].bytes == "Crypt") {
            // Its data was decrypted before any filter runs.
            std::string name = "Identity";
            if (const pdf_value* n = have_parms ? pdf_get(params[k], "Name") : nullptr; n && n->k == pdf_value::kind::name)
                name = n->bytes;
            if (d.sec.active && plan.crypt != crypt_method::identity && !security_filter(d.sec, name, plan.crypt))
                plan.readable = false;
            continue;
        }
        filter_step step;
        step.name = names[k].bytes;
        if (have_parms) {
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
        plan.steps.push_back(step);
    }
}

// The stored data of e decrypted as the plan says into storage, or the
// stored bytes themselves when they are not encrypted.  False when they
// cannot be decrypted.
bool plain_data(const doc& d, const obj_entry& e, const stream_plan& plan, std::vector<std::uint8_t>& storage,
                std::span<const std::uint8_t>& out) {
    out = stored_data(d.bytes(), e);
    if (out.empty() || !plan.readable) return false;
    if (plan.crypt == crypt_method::identity) return true;
    // A stream is decrypted once a document: the page alignment and the
    // analysis both read the content streams.
    const std::int64_t key = e.data_start;
    if (auto it = d.decrypted.find(key); it != d.decrypted.end()) {
        out = std::span<const std::uint8_t>(it->second->data(), it->second->size());
        return true;
    }
    if (!security_decrypt(d.sec, plan.crypt, e.num, obj_generation(d.bytes(), e), out, storage)) return false;
    out = storage;
    if (d.decrypted_bytes + storage.size() <= max_decrypted_kept) {
        try {
            auto kept = std::make_shared<const std::vector<std::uint8_t>>(storage);
            d.decrypted.emplace(key, kept);
            d.decrypted_bytes += storage.size();
            out = std::span<const std::uint8_t>(kept->data(), kept->size());
        } catch (const std::bad_alloc&) {
            // Not kept: decrypted again when read again.
        }
    }
    return true;
}

}  // namespace

std::int32_t decode_stream_full(const doc& d, const obj_entry& e, buf& out) {
    if (stored_data(d.bytes(), e).empty()) return 0;
    try {
        stream_plan plan;
        plan_stream(d, e, plan);
        std::vector<std::uint8_t> storage;
        std::span<const std::uint8_t> data;
        if (!plain_data(d, e, plan, storage, data)) return 0;
        if (data.empty()) return 0;
        return decode_steps(plan.steps, data, out);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool stream_stored_plain(const doc& d, const obj_entry& e, std::vector<std::uint8_t>& out) {
    out.clear();
    if (stored_data(d.bytes(), e).empty()) return false;
    try {
        stream_plan plan;
        plan_stream(d, e, plan);
        std::span<const std::uint8_t> data;
        if (!plain_data(d, e, plan, out, data)) return false;
        if (data.data() != out.data()) out.assign(data.begin(), data.end());
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

bool stream_copy_parts(const doc& d, const obj_entry& e, std::vector<std::uint8_t>& data, std::string& entries) {
    data.clear();
    entries.clear();
    if (stored_data(d.bytes(), e).empty()) return false;
    try {
        stream_plan plan;
        plan_stream(d, e, plan);
        std::span<const std::uint8_t> stored;
        if (!plain_data(d, e, plan, data, stored)) return false;
        // Every value direct: a reference would name an object of the
        // source, which the copy does not have.
        std::function<bool(const pdf_value&)> direct = [&](const pdf_value& v) {
            if (v.k == pdf_value::kind::ref) return false;
            for (const pdf_value& item : v.items)
                if (!direct(item)) return false;
            for (const pdf_entry& x : v.entries)
                if (!direct(x.value)) return false;
            return true;
        };
        pdf_value filters, parms;
        filters.k = parms.k = pdf_value::kind::array;
        bool any_parms = false;
        for (std::size_t k = 0; k < plan.names.size(); ++k) {
            if (plan.names[k].k != pdf_value::kind::name) return false;
            if (plan.names[k].bytes == "Crypt") continue;  // decrypted already
            filters.items.push_back(plan.names[k]);
            pdf_value p = k < plan.params.size() ? plan.params[k] : pdf_value{};
            if (p.k == pdf_value::kind::dict) {
                for (pdf_entry& x : p.entries) x.value = doc_resolve(d, x.value);
                any_parms = true;
            } else {
                p = pdf_value{};
                p.k = pdf_value::kind::null;
            }
            parms.items.push_back(std::move(p));
        }
        if (!direct(filters) || !direct(parms)) return false;
        if (!filters.items.empty()) {
            entries = " /Filter ";
            pdf_write(filters, entries);
            if (any_parms) {
                entries += " /DecodeParms ";
                pdf_write(parms, entries);
            }
        }
        if (stored.data() != data.data()) data.assign(stored.begin(), stored.end());
        return true;
    } catch (const std::bad_alloc&) {
        data.clear();
        entries.clear();
        return false;
    }
}

std::int32_t get_page_content_for(const doc& d, const page& p, buf& out, const reading& how) {
    return how.revisions || d.sec.active ? get_page_content_full(d, p, out)
                                         : get_page_content(d.bytes(), d.objs, p, out);
}

std::int32_t get_page_content_full(const doc& d, const page& p, buf& out) {
    return join_streams(d.objs, p, out, [&](const obj_entry& e, buf& part) { return decode_stream_full(d, e, part); });
}

}  // namespace tessary
