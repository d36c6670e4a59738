// doc: one loaded PDF document — its bytes, object index and page list.
//
// Loading reads the whole file, walks the cross-reference chain only for
// /Root and /Encrypt, indexes every object by scanning the bytes (offsets
// in the cross-reference data are never trusted), expands object streams
// and walks the page tree.  A loaded doc never changes afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "document/security.h"
#include "foundation/mem.h"
#include "foundation/reading.h"

namespace tessary {

// One indexed object.  For a file object the offsets locate it in the
// file; for an object taken from an object stream only text/text_len apply.
struct obj_entry {
    std::int64_t num = 0;          // object number
    std::int64_t hdr_pos = 0;      // first digit of the number in "N G obj"
    std::int64_t body_pos = 0;     // first non-white byte after "obj"
    std::int64_t stream_pos = -1;  // the keyword "stream", or -1
    std::int64_t data_start = 0;   // first byte of the stream data
    std::int64_t data_end = 0;     // one past its last byte
    std::int64_t endobj_pos = -1;  // the keyword "endobj", or -1
    std::int32_t is_stream = 0;
    std::int32_t in_objstm = 0;
    // For an object of an object stream: the index entry of that stream and
    // the object's place in it.
    std::int32_t objstm_entry = -1;
    std::int32_t objstm_index = -1;
    const char* text = nullptr;    // inside an arena block when in_objstm
    std::int64_t text_len = 0;
    // The bound of the object's extent: the next header in the file, or the
    // file's end (0 when not measured).  A file object without "endobj"
    // ends here rather than at the end of the file.
    std::int64_t extent_end = 0;
};

// The object index.  Entries from the file scan come first, in file order,
// then those from object streams.  Lookups take the first entry with the
// wanted number.
struct objvec {
    std::vector<obj_entry> items;
    [[nodiscard]] std::int32_t count() const { return static_cast<std::int32_t>(items.size()); }
    [[nodiscard]] std::int32_t cap() const { return static_cast<std::int32_t>(items.capacity()); }

    // (number, index of its first entry), sorted by number; built once the
    // index is complete, so a lookup gives the same entry as a linear search
    // from the start would.
    std::vector<std::pair<std::int64_t, std::int32_t>> first;
};

// Appends a copy of e; the array grows to 64, then doubles.  When it cannot
// grow the entry is dropped.
void objvec_push(objvec& v, const obj_entry& e);

// Builds objvec::first from the entries (after the last pass).
void objvec_index(objvec& v);

// The first entry with number num, or null.
[[nodiscard]] const obj_entry* objvec_find(const objvec& v, std::int64_t num);

struct xref_data;
// Builds objvec::first as the newest revision defines the objects: the
// entry the cross-reference data points at (its offset at the entry's
// header, or its place in an object stream), none for a freed number, and
// for a number no section lists, or whose entry points at nothing, the last
// entry of that number in the file.  Without readable data, the last entry
// of every number.
void objvec_index_newest(objvec& v, const xref_data& x);

// The blocks that hold expanded object streams; released with the doc.
struct arena {
    std::vector<bytes_ptr> blocks;
};

// A block of size bytes recorded in a, or null.
[[nodiscard]] std::uint8_t* arena_alloc(arena& a, std::size_t size);
// Records a block allocated elsewhere; false (the block released) when the
// arena cannot grow.
[[nodiscard]] bool arena_adopt(arena& a, bytes_ptr block);

// One page of the page list.
struct page {
    std::int64_t obj_num = 0;
    double box_x = 0, box_y = 0, box_w = 612, box_h = 792;  // the MediaBox
    std::int32_t rotation = 0;             // 0..359
    std::vector<std::int64_t> content_refs;  // at most 64
    // The CropBox, corners put in order, when the page tree gives the page
    // one (only the full reading's walk reads it).
    bool has_crop = false;
    double crop_x = 0, crop_y = 0, crop_w = 0, crop_h = 0;
    [[nodiscard]] std::int32_t content_count() const {
        return static_cast<std::int32_t>(content_refs.size());
    }
};

// A box in a page's default user space: lower-left corner and size.
struct page_box {
    double x = 0, y = 0, w = 0, h = 0;
    friend constexpr bool operator==(const page_box&, const page_box&) = default;
};

// The box a viewer shows of p: its CropBox clipped to its MediaBox; the
// MediaBox when there is no CropBox, or when the two do not overlap in an
// area (a CropBox beside the page, or one that only touches its edge).
[[nodiscard]] page_box visible_box(const page& p);

// The box the reading `how` gives p its size and placement by: the
// visible box in the drawing reading, the MediaBox otherwise.
[[nodiscard]] page_box shown_box(const page& p, const reading& how);

struct doc {
    bytes_ptr data;            // size bytes plus a NUL
    std::int64_t size = 0;
    objvec objs;
    std::vector<page> pages;   // grows to 16, then doubles
    std::int64_t root = -1;
    std::int32_t encrypted = 0;
    struct arena arena;
    std::int64_t max_objnum = 0;
    std::int64_t catalog = 0;
    // Whether the catalog's /Pages named an object of the index: a tree
    // that is reached may still hold no pages.
    bool page_tree_found = false;
    // What the full reading's page walk noted of the tree: a /Kids array
    // holding a page written inline, which cannot be listed and makes a
    // comparison refuse the document.  The basic reading's walk raises the
    // thread's g_inline_kids instead, as it always has.
    bool inline_kids = false;
    // The updates the file holds (1 for a file never updated), as its
    // cross-reference chain counts them; 0 when it was not read.
    std::int32_t revisions = 0;
    // The security handler of an encrypted document the full reading
    // opened (inactive for every other document), and why an encrypted one
    // could not be opened: sec_result and the name of what is unsupported.
    security sec;
    security_result sec_result = security_result::opened;
    std::string sec_problem;
    // Streams of an encrypted document once decrypted, by where their data
    // starts (content.cpp), and their size: a document is read by one
    // thread, whose readers of one stream share one decryption.
    mutable std::unordered_map<std::int64_t, std::shared_ptr<const std::vector<std::uint8_t>>> decrypted;
    mutable std::size_t decrypted_bytes = 0;

    [[nodiscard]] std::string_view bytes() const {
        return data ? std::string_view(reinterpret_cast<const char*>(data.get()),
                                       static_cast<std::size_t>(size))
                    : std::string_view();
    }
    [[nodiscard]] std::int32_t page_count() const { return static_cast<std::int32_t>(pages.size()); }
};

// Which end an object's text has.  Different readers stop at different
// places: the page tree and the resource copier stop at a stream object's
// "stream" keyword, the catalog and font lookups at "endobj".
// When the chosen keyword is missing the text ends at extent_end (the next
// object's header), so a file without "endobj" keywords does not give every
// object the rest of the file.
enum class text_end {
    dict,    // stream_pos if > 0, else endobj_pos if > 0, else extent_end
    endobj,  // endobj_pos if > 0, else extent_end
};

// The text of an indexed object: its private copy for an object-stream
// entry, else the file bytes from body_pos to the chosen end.  Empty when
// body_pos is negative or lies past the end.
[[nodiscard]] std::string_view obj_text(std::string_view file, const obj_entry& e, text_end end);

// The generation of a file object, read from its header "N G obj"; 0 for
// an object of an object stream and for a header without one.
[[nodiscard]] std::int64_t obj_generation(std::string_view file, const obj_entry& e);

// Fills d from the PDF at path.  1 on success (release with doc_free),
// 0 after setting the error text; d then owns nothing.  The full reading
// also refuses a file that is no PDF and one whose page tree cannot be
// reached.
int doc_load(const char* path, doc& d, const reading& how = {});

// Releases everything d owns and resets it to the empty state.
void doc_free(doc& d);

// The steps of doc_load once the file is in memory, in the order it runs
// them; each works on d.bytes() only.
//
// doc_read_chain: /Root and /Encrypt from the cross-reference chain.
void doc_read_chain(doc& d);
// doc_build_index: the header scan, the object extents, the objects of
// object streams, then the lookup table and max_objnum.
void doc_build_index(doc& d, const reading& how = {});
// doc_list_pages: chooses the catalog and walks its page tree, as the
// reading `how` reads the nodes (page.cpp).
void doc_list_pages(doc& d, const reading& how = {});

// Walks the page tree node `node` and appends its leaf pages.  `visited`
// holds one mark per entry of `objects` (a number is marked on its first
// entry); nodes outside 1..max_obj are not walked.
void resolve_pages_rec(std::string_view file, const objvec& objects, std::int64_t node,
                       std::int32_t rotation, std::vector<page>& pages, double box_x,
                       double box_y, double box_w, double box_h, std::span<std::uint8_t> visited,
                       std::int64_t max_obj, std::int32_t depth);

}  // namespace tessary
