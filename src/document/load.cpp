// Loading a document: reading the file, the cross-reference chain (read
// only for /Root and /Encrypt) and the release.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "document/doc.h"
#include "foundation/scan.h"
#include "foundation/error.h"

namespace tessary {

namespace {

struct file_closer {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// The integer after white space at pos, read within s; -1 when none.
std::int64_t int_after(std::string_view s, std::int64_t pos) {
    return parse_int_at(s, pos);
}

// A classic table at `xref`: only the trailer that follows is read.
void read_classic_trailer(doc& d, std::string_view s, std::int64_t xref) {
    const std::int64_t t = find_kw(s, xref + 4, "trailer");
    if (t < 0) return;
    const std::int64_t b = skip_ws(s, t + 7);
    std::int64_t e = find_kw(s, b, "startxref");
    if (e < 0) e = slen(s);
    if (b >= e || s[static_cast<std::size_t>(b)] != '<') return;
    const std::string_view range = s.substr(0, static_cast<std::size_t>(e));
    // The trailer's /Root wins over any taken from a stream section; a
    // /Root without a number gives way to the next one.
    for (std::int64_t r = find_name(range, b, e, "Root"); r >= 0; r = find_name(range, r + 1, e, "Root")) {
        const std::int64_t v = int_after(range, r + 5);
        if (v >= 0) {
            d.root = v;
            break;
        }
    }
    if (find_name(range, b, e, "Encrypt") >= 0) d.encrypted = 1;
}

// A cross-reference stream section whose header starts at i.  Returns the
// /Prev offset, or -1 when the chain ends here.
std::int64_t read_stream_section(doc& d, std::string_view s, std::int64_t i, int& visits) {
    const std::int64_t n = slen(s);
    std::int64_t p = i;
    parse_int_at(s, p);
    p = skip_ws(s, p);
    if (p < n && is_digit(at(s, p))) {
        parse_int_at(s, p);
        p = skip_ws(s, p);
    }
    ++visits;
    if (!kw_at(s, p, "obj")) return -1;
    const std::int64_t b = skip_ws(s, p + 3);
    std::int64_t e = n;
    if (b < n && at(s, b) == '<') {
        const std::int64_t k = dict_stream_kw(s, b);
        if (k >= 0) e = k;
    }
    const std::string_view range = s.substr(0, static_cast<std::size_t>(e));
    std::int64_t next = -1;
    if (std::int64_t q = find_name(range, b, e, "Prev"); q >= 0) {
        const std::int64_t v = int_after(range, q + 5);
        if (v >= 0 && v < n) next = v;
    }
    if (d.root < 0) {
        if (std::int64_t q = find_name(range, b, e, "Root"); q >= 0) {
            const std::int64_t v = int_after(range, q + 5);
            if (v >= 0) d.root = v;
        }
    }
    if (find_name(range, b, e, "Encrypt") >= 0) d.encrypted = 1;
    return next;
}

// Whether path names a directory; false when it cannot be told.
bool is_directory(const char* path) {
    try {
        std::error_code ec;
        return std::filesystem::is_directory(std::filesystem::path(path), ec);
    } catch (...) {  // the path's copy could not be allocated
        return false;
    }
}

}  // namespace

void doc_read_chain(doc& d) {
    const std::string_view s = d.bytes();
    const std::int64_t n = slen(s);
    // The last "startxref" normally sits in the final kilobytes; look there
    // first, then anywhere.
    std::int64_t k = find_kw(s, n > 2048 ? n - 2048 : 0, "startxref");
    if (k < 0) k = find_kw(s, 0, "startxref");
    if (k < 0) return;
    std::int64_t off = int_after(s, k + 9);
    if (off < 0 || off >= n) return;

    // At most 16 stream sections are read, which also cuts /Prev loops.
    int visits = 0;
    for (;;) {
        const std::int64_t i = skip_ws(s, off);
        if (i >= n) return;
        if (kw_at(s, i, "xref")) {
            read_classic_trailer(d, s, i);  // its /Prev is not followed
            return;
        }
        if (!is_digit(at(s, i))) return;
        off = read_stream_section(d, s, i, visits);
        if (off < 0 || visits >= 16) return;
    }
}

int doc_load(const char* path, doc& d, const reading& how) {
    d = doc{};
    if (!path) {
        set_error("NULL path");
        return 0;
    }
    // A directory opens like a file on most systems and then reads as
    // empty or as endless; the full reading names it for what it is.  The
    // basic reading keeps the message it has always given.
    if (how.full && is_directory(path)) {
        set_error("is a directory: %s", path);
        return 0;
    }
    file_ptr f(std::fopen(path, "rb"));
    if (!f) {
        set_error("cannot open file: %s", path);
        return 0;
    }
    long len = -1;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) len = std::ftell(f.get());
    std::fseek(f.get(), 0, SEEK_SET);
    if (len <= 0) {
        set_error("empty file: %s", path);
        return 0;
    }
    // A directory reports the largest length there is; no buffer of that
    // size can exist, so the request is not even made.
    const auto size = static_cast<std::size_t>(len);
    bytes_ptr data = size < static_cast<std::size_t>(PTRDIFF_MAX) ? bytes_alloc(size + 1) : nullptr;
    if (!data || std::fread(data.get(), 1, size, f.get()) != size) {
        set_error("read error: %s", path);
        return 0;
    }
    data[size] = 0;
    f.reset();
    d.data = std::move(data);
    d.size = len;
    if (how.full && d.bytes().substr(0, 1023 + 5).find("%PDF-") == std::string_view::npos) {
        // "%PDF-" must begin within the first 1,024 bytes (at offset 1023 at
        // the latest).
        set_error("not a PDF file: %s", path);
        doc_free(d);
        return 0;
    }

    d.root = -1;
    d.encrypted = 0;
    d.max_objnum = 0;
    doc_read_chain(d);
    doc_build_index(d, how);
    if (d.encrypted && !d.sec.active) {
        // Refused only now, after the full scan.  A file that only a
        // password opens is never read in part.
        if (how.decrypt && d.sec_result == security_result::needs_password)
            set_error("the file needs a password: %s", path);
        else if (how.decrypt && d.sec_result == security_result::unsupported)
            set_error("unsupported encryption (%s): %s", d.sec_problem.c_str(), path);
        else
            set_error("encrypted PDFs are not supported: %s", path);
        doc_free(d);
        return 0;
    }
    doc_list_pages(d, how);
    if (how.full && !d.page_tree_found) {
        set_error("no pages found in %s", path);
        doc_free(d);
        return 0;
    }
    return 1;
}

void doc_free(doc& d) { d = doc{}; }

}  // namespace tessary
