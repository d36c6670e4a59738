// The object index: every "N G obj" header in the file, the extent of each
// object and its stream, then the objects packed in object streams.  The
// cross-reference offsets are never used, so a damaged table indexes the
// same as a sound one.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include "decode/inflate.h"
#include "document/content.h"
#include "document/resolve.h"
#include "document/value.h"
#include "document/doc.h"
#include "document/xref.h"
#include "foundation/scan.h"

namespace tessary {

namespace {

// Largest object-stream data accepted, and the capacity above which a
// failed decompression is not retried.
constexpr std::int64_t max_objstm_len = std::int64_t{1} << 28;
constexpr std::int64_t max_retry_cap = 0xFFFFFFF;
constexpr std::int64_t max_objstm_n = 50000;

// "obj" may be followed by white space, the end of the file or a
// delimiter that opens the object's value («4 0 obj<<»).
bool ends_obj_keyword(std::string_view s, std::int64_t i) {
    if (i >= slen(s)) return true;
    const unsigned char c = at(s, i);
    return is_ws(c) || c == '<' || c == '[' || c == '(' || c == '/';
}

// The first digit of the object number of a header whose "obj" is at i,
// or -1 when the bytes before it are not "N G ".
std::int64_t header_start(std::string_view s, std::int64_t i) {
    std::int64_t j = i - 1;
    if (j < 0 || !is_ws(at(s, j))) return -1;
    while (j >= 0 && is_ws(at(s, j))) --j;
    if (j < 0 || !is_digit(at(s, j))) return -1;
    while (j >= 0 && is_digit(at(s, j))) --j;  // the generation
    if (j < 0 || !is_ws(at(s, j))) return -1;
    while (j >= 0 && is_ws(at(s, j))) --j;
    if (j < 0 || !is_digit(at(s, j))) return -1;
    while (j >= 0 && is_digit(at(s, j))) --j;  // the object number
    return j + 1;
}

// Pass 1: one entry per header, in file order.
void scan_headers(doc& d, std::string_view s) {
    const std::int64_t n = slen(s);
    for (std::int64_t i = 1; i + 2 < n; ++i) {
        const std::size_t k = s.find("obj", static_cast<std::size_t>(i));
        if (k == std::string_view::npos) break;
        i = static_cast<std::int64_t>(k);
        if (!ends_obj_keyword(s, i + 3)) continue;
        const std::int64_t h = header_start(s, i);
        if (h < 0) continue;
        std::int64_t p = h;
        const std::int64_t num = parse_int_at(s, p);
        if (num <= 0) continue;
        obj_entry e;
        e.num = num;
        e.hdr_pos = h;
        e.body_pos = skip_ws(s, i + 3);
        e.stream_pos = -1;
        e.endobj_pos = -1;
        objvec_push(d.objs, e);
        i += 2;  // continue after the keyword
    }
}

// /Length of a stream dictionary [body, stream): the value when it is a
// positive direct integer, else -1.
std::int64_t direct_length(std::string_view s, std::int64_t body, std::int64_t stream) {
    const std::int64_t q = find_name(s, body, stream, "Length");
    if (q < 0) return -1;
    const std::string_view dict = s.substr(0, static_cast<std::size_t>(stream));
    std::int64_t p = q + 7;
    const std::int64_t len = parse_int_at(dict, p);
    if (len <= 0) return -1;
    // "N G R" is a reference to the length, not the length.
    if (parse_int_at(dict, p) >= 0) {
        p = skip_ws(dict, p);
        if (p < slen(dict) && at(dict, p) == 'R') return -1;
    }
    return len;
}

// The full reading's reader of stream lengths: /Length read as a value,
// direct or through the object it names (the last header of that number,
// as no other index exists yet), and "endstream" found as a keyword.
class stream_lengths {
public:
    // May throw std::bad_alloc.
    stream_lengths(std::string_view s, const std::vector<obj_entry>& items) : s_(s), n_(slen(s)) {
        for (const obj_entry& e : items) header_of_[e.num] = e.body_pos;
    }

    // The /Length of the dictionary [body, stream), or -1.
    [[nodiscard]] std::int64_t length(std::int64_t body, std::int64_t stream, std::string_view below) const {
        const std::int64_t key = find_name(s_, body, stream, "Length");
        if (key < 0) return -1;
        std::int64_t p = key + 7;
        pdf_value l;
        if (!pdf_parse(below, p, l, 0)) return -1;
        if (l.k == pdf_value::kind::integer) return l.integer;
        if (l.k == pdf_value::kind::ref) return length_object(l.integer);
        return -1;
    }

    // "endstream" at p; the byte before it may be the data's own last byte.
    [[nodiscard]] bool endstream_at(std::int64_t p) const {
        return p >= 0 && p + 9 <= n_ && s_.compare(static_cast<std::size_t>(p), 9, "endstream") == 0 &&
               (p + 9 == n_ || !is_alnum(at(s_, p + 9)));
    }

    // The first "endstream" from `from` on, or -1.
    [[nodiscard]] std::int64_t next_endstream(std::int64_t from) const {
        for (std::size_t k = s_.find("endstream", static_cast<std::size_t>(from)); k != std::string_view::npos;
             k = s_.find("endstream", k + 1))
            if (endstream_at(static_cast<std::int64_t>(k))) return static_cast<std::int64_t>(k);
        return -1;
    }

private:
    std::string_view s_;
    std::int64_t n_;
    std::unordered_map<std::int64_t, std::int64_t> header_of_;

    [[nodiscard]] std::int64_t length_object(std::int64_t num) const {
        const auto it = header_of_.find(num);
        if (it == header_of_.end()) return -1;
        std::int64_t p = it->second;
        pdf_value v;
        return pdf_parse(s_, p, v, 0) && v.k == pdf_value::kind::integer ? v.integer : -1;
    }
};

// The first byte of a stream's data: after the line end that follows the
// keyword "stream" at kw (spaces and tabs before it allowed), else right
// after the keyword.
std::int64_t data_start_after(std::string_view s, std::int64_t kw) {
    const std::int64_t n = slen(s);
    std::int64_t p = kw + 6;
    while (p < n && (at(s, p) == ' ' || at(s, p) == '\t')) ++p;
    if (p < n && at(s, p) == '\r')
        return p + 1 < n && at(s, p + 1) == '\n' ? p + 2 : p + 1;
    if (p < n && at(s, p) == '\n') return p + 1;
    return kw + 6;
}

// Where the basic reading ends a stream's data and its object: by a direct
// /Length that stays below `limit`, else at "endstream"; every search stays
// below limit, the next header.
void basic_stream_end(obj_entry& e, std::string_view s, std::int64_t limit) {
    const std::string_view v = s.substr(0, static_cast<std::size_t>(limit));
    const std::int64_t len = direct_length(s, e.body_pos, e.stream_pos);
    if (len > 0 && len <= limit - e.data_start) {
        e.data_end = e.data_start + len;
    } else {
        // No usable /Length: the data runs up to "endstream".
        const std::int64_t es = find_kw(v, e.data_start, "endstream");
        e.data_end = es >= 0 ? es : limit;
    }
    if (e.data_end < e.data_start) e.data_end = e.data_start;
    const std::int64_t from = e.data_end <= limit - 9 ? e.data_end + 9 : limit;
    e.endobj_pos = find_kw(v, from, "endobj");
    if (e.endobj_pos < 0) e.endobj_pos = find_kw(v, e.stream_pos, "endobj");
}

// Where the full reading ends them: by /Length, direct or indirect, when
// "endstream" follows it after an optional line end; otherwise at the first
// "endstream", without the line end before it.  The data may run past the
// next header (which then lies inside it), and so may the object.
void full_stream_end(obj_entry& e, std::string_view s, std::int64_t limit, const stream_lengths& lengths) {
    const std::int64_t n = slen(s);
    const std::int64_t len = lengths.length(e.body_pos, e.stream_pos, s.substr(0, static_cast<std::size_t>(limit)));
    e.data_end = -1;
    if (len >= 0 && len <= n - e.data_start) {
        const std::int64_t after = pdf_skip_blank(s, e.data_start + len);
        if (lengths.endstream_at(after)) e.data_end = e.data_start + len;
    }
    if (e.data_end < 0) {
        const std::int64_t es = lengths.next_endstream(e.data_start);
        std::int64_t end = es >= 0 ? es : limit;
        // The line end before "endstream" belongs to it, not to the data.
        if (end > e.data_start && at(s, end - 1) == '\n') --end;
        if (end > e.data_start && at(s, end - 1) == '\r') --end;
        e.data_end = end;
    }
    if (e.data_end < e.data_start) e.data_end = e.data_start;
    const std::int64_t es = lengths.next_endstream(e.data_end);
    e.endobj_pos = find_kw(s, es >= 0 ? es + 9 : e.data_end, "endobj");
    e.extent_end = std::max(limit, e.endobj_pos > 0 ? e.endobj_pos : e.data_end);
}

// Pass 2 for one object: where its dictionary, stream data and "endobj"
// lie.  `limit` is the next header; the full reading's rules (`lengths`)
// apply to stream data, which the basic reading keeps below limit.
void measure(obj_entry& e, std::string_view s, std::int64_t limit, const stream_lengths* lengths) {
    e.extent_end = limit;
    const std::string_view v = s.substr(0, static_cast<std::size_t>(limit));
    if (e.body_pos < slen(s) && at(s, e.body_pos) == '<') e.stream_pos = dict_stream_kw(v, e.body_pos);
    if (e.stream_pos < 0) {
        e.stream_pos = -1;
        e.endobj_pos = find_kw(v, e.body_pos, "endobj");
        return;
    }
    e.data_start = data_start_after(s, e.stream_pos);
    e.is_stream = 1;
    if (lengths)
        full_stream_end(e, s, limit, *lengths);
    else
        basic_stream_end(e, s, limit);
}

// Pass 2 over the headers in file order.  The full reading (`lengths`)
// reads each object's value after the comments that follow "obj", and a
// header inside the data of a stream before it is no object: it leaves the
// index.
void measure_all(doc& d, std::string_view s, const stream_lengths* lengths) {
    std::vector<obj_entry>& items = d.objs.items;
    std::size_t kept = 0;
    std::int64_t covered = 0;  // the end of the last stream's data
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::int64_t limit = k + 1 < items.size() ? items[k + 1].hdr_pos : slen(s);
        obj_entry e = items[k];
        if (lengths) {
            if (e.hdr_pos < covered) continue;  // inside a stream's data
            e.body_pos = pdf_skip_blank(s, e.body_pos);
        }
        measure(e, s, limit, lengths);
        if (e.is_stream) covered = e.data_end;
        items[kept++] = e;
    }
    items.resize(kept);
}

// An array of n int64 from the allocation seam.
struct i64_deleter {
    void operator()(std::int64_t* p) const noexcept { mem_free(p); }
};
using i64_array = std::unique_ptr<std::int64_t[], i64_deleter>;
i64_array alloc_i64(std::int64_t n) {
    return i64_array(static_cast<std::int64_t*>(mem_alloc(static_cast<std::size_t>(n) * sizeof(std::int64_t))));
}

// The decoded bytes of an object stream's data, in a block of d.arena.
// Flate data is inflated into n*10+256 bytes, and when that is too small
// into four times the room, again while the room stays within the bound:
// the stream is decoded once, into a block that grows as output arrives up
// to the last of those rooms, which ends as the tries one after another
// would.  Damaged or truncated data is not helped by more room and fails
// where it fails.  Other data is taken as it is.  Empty on failure.
std::string_view expand_objstm(doc& d, std::string_view s, const obj_entry& e) {
    const std::int64_t n = e.data_end - e.data_start;
    const auto* src = reinterpret_cast<const std::uint8_t*>(s.data()) + e.data_start;
    std::int64_t cap = n * 10 + 256;
    if (find_name(s, e.body_pos, e.stream_pos, "FlateDecode") < 0) {
        std::uint8_t* block = arena_alloc(d.arena, static_cast<std::size_t>(cap));
        if (!block) return {};
        std::memcpy(block, src, static_cast<std::size_t>(n));
        return {reinterpret_cast<const char*>(block), static_cast<std::size_t>(n)};
    }
    while (cap <= max_retry_cap) cap *= 4;
    bytes_ptr block;
    std::uint64_t got = 0;
    if (inflate_decompress_growing(src, static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(cap), block, &got) != 0)
        return {};
    const auto* text = reinterpret_cast<const char*>(block.get());
    if (!arena_adopt(d.arena, std::move(block))) return {};
    return {text, static_cast<std::size_t>(got)};
}

// The integer after the name /key in the dictionary [body, stream), or -1.
std::int64_t dict_int(std::string_view s, const obj_entry& e, std::string_view key) {
    const std::int64_t q = find_name(s, e.body_pos, e.stream_pos, key);
    if (q < 0) return -1;
    std::int64_t p = q + 1 + slen(key);
    return parse_int_at(s.substr(0, static_cast<std::size_t>(e.stream_pos)), p);
}

// Pass 3 for one object stream: its objects are appended to the index.
// The data of an object stream as the full reading decodes it (filters by
// any of their names, predictors), in a block of d.arena.
std::string_view expand_objstm_full(doc& d, const obj_entry& e) {
    buf out;
    if (!decode_stream_full(d, e, out) || !out.data) return {};
    const std::size_t len = static_cast<std::size_t>(out.len);
    std::uint8_t* block = arena_alloc(d.arena, len + 1);
    if (!block) return {};
    std::memcpy(block, out.data, len);
    return {reinterpret_cast<const char*>(block), len};
}

void expand_one(doc& d, std::string_view s, const obj_entry& e, std::size_t position, const reading& how) {
    if (!e.is_stream || find_name(s, e.body_pos, e.stream_pos, "ObjStm") < 0) return;
    const std::int64_t n = e.data_end - e.data_start;
    if (n < 1 || n > max_objstm_len) return;
    const std::string_view data = how.revisions || d.sec.active ? expand_objstm_full(d, e) : expand_objstm(d, s, e);
    if (!data.data()) return;
    const std::int64_t len = slen(data);

    const std::int64_t count = dict_int(s, e, "N");
    const std::int64_t first = dict_int(s, e, "First");
    // The basic reading takes at most 50,000 objects a stream; the full
    // reading any number, bounded by what the data can hold (each pair of
    // numbers takes at least four bytes).
    const std::int64_t most = how.revisions ? len / 4 + 1 : max_objstm_n;
    if (count < 1 || count > most || first < 0 || first > len) return;

    i64_array nums = alloc_i64(count), offs = alloc_i64(count);
    if (!nums || !offs) return;
    std::int64_t p = 0;
    for (std::int64_t k = 0; k < count; ++k) {
        // A read fails exactly when it does not move the position; a
        // number too long for 64 bits wraps and still counts as read.
        std::int64_t before = p;
        nums[k] = read_int_adv(data, p);
        if (p == before) return;
        before = p;
        offs[k] = read_int_adv(data, p);
        if (p == before) return;
    }
    for (std::int64_t k = 0; k < count; ++k) {
        // Offsets are unchecked numbers; the sums wrap rather than overflow.
        const auto start = static_cast<std::int64_t>(static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(offs[k]));
        const std::int64_t end =
            k + 1 < count ? static_cast<std::int64_t>(static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(offs[k + 1]))
                          : len;
        if (end > len || start < 0 || end <= start) continue;
        obj_entry o;
        o.num = nums[k];
        o.hdr_pos = o.body_pos = o.stream_pos = o.endobj_pos = 0;
        o.in_objstm = 1;
        o.objstm_entry = static_cast<std::int32_t>(position);
        o.objstm_index = static_cast<std::int32_t>(k);
        o.text = data.data() + start;
        o.text_len = end - start;
        objvec_push(d.objs, o);
    }
}

// The entries of dict with references followed one step, so that the
// security handler reads values wherever the file put them.
pdf_value resolved_entries(const doc& d, const pdf_value& dict) {
    pdf_value out = dict;
    for (pdf_entry& e : out.entries) e.value = doc_resolve(d, e.value);
    return out;
}

// Opens the security handler of an encrypted document with the empty
// password: the encryption dictionary of the newest trailer (read before
// any string is decrypted, from an index of the file objects alone) and
// the first string of its /ID.  An encrypted document whose dictionary
// cannot be found is one of unsupported encryption.
void open_security(doc& d, const xref_data& x, const reading& how) {
    const pdf_value* enc = x.found ? pdf_get(x.trailer, "Encrypt") : nullptr;
    if (!enc) {
        if (d.encrypted) {
            d.sec_result = security_result::unsupported;
            d.sec_problem = "no readable encryption dictionary";
        }
        return;
    }
    d.encrypted = 1;
    if (how.revisions)
        objvec_index_newest(d.objs, x);
    else
        objvec_index(d.objs);
    if (enc->k == pdf_value::kind::ref) d.sec.dict_object = enc->integer;
    const pdf_value named = doc_resolve(d, *enc);
    // A reference to no object is null: a file whose /Encrypt names
    // nothing is not encrypted (a rewrite that decrypted the objects may
    // leave the trailer's entry behind).
    if (named.k == pdf_value::kind::none || named.k == pdf_value::kind::null) {
        d.encrypted = 0;
        d.sec.dict_object = 0;
        return;
    }
    pdf_value dict = resolved_entries(d, named);
    for (pdf_entry& e : dict.entries)
        if (e.key == "CF" && e.value.k == pdf_value::kind::dict)
            for (pdf_entry& f : e.value.entries) f.value = resolved_entries(d, f.value);
    std::string id0;
    if (const pdf_value* id = pdf_get(x.trailer, "ID"); id && id->k == pdf_value::kind::array && !id->items.empty()) {
        const pdf_value first = doc_resolve(d, id->items[0]);
        if (first.k == pdf_value::kind::string) id0 = first.bytes;
    }
    d.sec_result = security_open(dict, id0, d.sec, d.sec_problem);
}

}  // namespace

void doc_build_index(doc& d, const reading& how) {
    const std::string_view s = d.bytes();
    scan_headers(d, s);
    std::optional<stream_lengths> lengths;
    if (how.revisions) {
        try {
            lengths.emplace(s, d.objs.items);
        } catch (const std::bad_alloc&) {
            // The headers are measured as the basic reading measures them.
        }
    }
    measure_all(d, s, lengths ? &*lengths : nullptr);
    lengths.reset();
    const std::size_t file_objects = d.objs.items.size();
    // The chain is read in the full reading for its count of revisions,
    // chooses the objects when "revisions" is on, and names the encryption
    // dictionary, which must be open before object streams are expanded.
    xref_data x;
    if (how.full) {
        try {
            xref_read(s, x);
        } catch (const std::bad_alloc&) {
            x = xref_data{};
        }
        d.revisions = x.found ? x.revisions : 1;
        if (how.revisions && x.found && pdf_get(x.trailer, "Encrypt")) d.encrypted = 1;
        if (how.decrypt) open_security(d, x, how);
    }
    // Entries appended here are not examined again; the index may move
    // while it grows, so each stream's entry is copied first.
    for (std::size_t k = 0; k < file_objects; ++k) {
        const obj_entry e = d.objs.items[k];
        expand_one(d, s, e, k, how);
    }
    if (how.full && how.revisions) {
        objvec_index_newest(d.objs, x);
        if (x.found)
            if (const pdf_value* root = pdf_get(x.trailer, "Root"); root && root->k == pdf_value::kind::ref)
                d.root = root->integer;
    } else {
        objvec_index(d.objs);
    }
    d.max_objnum = 0;
    for (const obj_entry& e : d.objs.items)
        if (e.num > d.max_objnum) d.max_objnum = e.num;
}

}  // namespace tessary
