// The visual report: an output PDF with every page and its differences,
// and the carry-over of the resources those pages need.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc.h"
#include "foundation/buf.h"
#include "foundation/mem.h"
#include "foundation/reading.h"

namespace tessary {

struct diff;
struct diff_result;

// The objects copied into the report and their new numbers.
struct copy_map {
    std::vector<std::int64_t> old_nums;
    std::vector<std::int64_t> new_nums;
    [[nodiscard]] std::int64_t count() const { return static_cast<std::int64_t>(old_nums.size()); }
};

// The fixed limits of the copy table.
inline constexpr int copy_seed_limit = 64;      // seed references over all pages
inline constexpr int copy_refs_per_object = 16; // references followed per object
inline constexpr int copy_entry_limit = 4096;   // entries in the table
// Where the viewer's annotations are drawn: the appearances taken as seeds
// over all pages, and as many more entries in the table for them.
inline constexpr int copy_appearance_limit = 4096;
inline constexpr int copy_pass_limit = 8;       // reference steps followed

// A buffer that the report is assembled in.  buf drops everything it holds
// when it cannot grow, so every append checks that the bytes arrived and
// records a loss; a lost buffer is never written out.
struct pdf_out {
    buf b;
    bool lost = false;

    void put(std::string_view s);
    void put_int(std::int64_t v);
    [[nodiscard]] std::int64_t len() const { return static_cast<std::int64_t>(b.len); }
    [[nodiscard]] std::string_view view() const { return b.view(); }
};

// A block of text owned through the memory seam.
struct owned_text {
    bytes_ptr data;
    std::size_t len = 0;
    [[nodiscard]] explicit operator bool() const { return data != nullptr; }
    [[nodiscard]] std::string_view view() const {
        return data ? std::string_view(reinterpret_cast<const char*>(data.get()), len) : std::string_view();
    }
};

// "%.4f" with trailing zeros (and then a bare point) trimmed: 612, 595.276,
// 0.5, 0, -0.  A value that is not finite is written as 0.
std::string fmt_f(double v);

// "%.2f", the format of mark coordinates; a value that is not finite is
// written as 0.00.
std::string fmt_2f(double v);

// How a source page is placed on its output page: upright, as a viewer
// shows it, with its lower-left corner at 0 0.  `m` maps the source page's
// coordinates to the output page's; `plain` is set when that is the
// identity and the page is written exactly as an unrotated page.
struct placement {
    double out_w = 612, out_h = 792;
    double m[6] = {1, 0, 0, 1, 0, 0};
    bool rotated = false;  // 90, 180 or 270
    bool offset = false;   // the box's corner is not at 0 0
    [[nodiscard]] bool plain() const { return !rotated && !offset; }
};

// The box placed is the one the reading gives the page (shown_box): the
// visible box in the drawing reading, which the output page then shows
// alone.
placement place(const page& p, const reading& how = {});

// The six numbers of the placement's matrix, as written in the file.
std::string matrix_text(const placement& pl);

// The text that page_resources_dict searches for the page object e: its
// private copy when it came from an object stream, else the file from its
// start up to the page's "endobj" (the whole file when there is none).
std::string_view page_search_text(std::string_view file, const obj_entry& e);

// The page's own /Resources dictionary (inline, or the dictionary of the
// object it refers to), or none.
std::optional<std::string> page_resources_dict(std::string_view file, const objvec& objects,
                                               std::string_view search);

// Object numbers of the references ("N G R", "N R", "NR") in text order;
// at most out.size() of them.  Returns how many were stored.
int collect_text_refs(std::string_view text, std::span<std::int64_t> out);

// The page's /Resources dictionary as an encrypted document's is copied:
// its value (the object it names, when a reference) written out again with
// the strings decrypted.  Null when the page has none.
std::optional<std::string> plain_resources_dict(const doc& d, const page& p);

// A copy of text with every "N G R" whose N is in the map renumbered to
// "M 0 R"; null data when memory cannot be had.
owned_text remap_res_text(std::string_view text, const copy_map& map);

// Builds the copy table from the given pages of d, following references
// from their resources and, with how.annotations, from the appearances a
// viewer draws over them (at most copy_appearance_limit of those); new
// numbers start at first_new.  False when the
// table itself cannot be allocated.
bool build_copy_map(const doc& d, std::span<const page> pages, std::int64_t first_new, copy_map& map,
                    const reading& how = {});
// The new number of old in the map (its first occurrence), or 0.
[[nodiscard]] std::int64_t new_number(const copy_map& map, std::int64_t old);

// Appends the copied objects of d to out, recording their offsets.
void write_copied_objects(const doc& d, const copy_map& map, pdf_out& out,
                          std::vector<std::int64_t>& obj_offsets);

// The overlay of output page k, whose source page is p: the form painted
// over the whole page, then the marks of every record of page k.  Marks
// follow the page's placement on the output page (upright, corner at 0 0);
// the frame and band of an added or removed page are drawn as shown.
void write_overlay(pdf_out& o, const diff_result& diffs, std::int32_t k, const page& p, const reading& how = {});
// The same with the marks of the count records from `records` on, whatever
// their page: the records of one output page when pages are aligned.
// `over` is drawn right after the page form, before the marks: the
// annotations a viewer draws over the page.
void write_overlay(pdf_out& o, const diff* records, std::size_t count, const page& p, const reading& how = {},
                   std::string_view over = {});


// Writes bytes to out_path.  A regular file (or a path that does not exist
// yet) is replaced through a temporary file in the same folder, so a failed
// write leaves the old file as it was; other targets are written directly.
// Sets the error text and returns 0 on failure.
int write_report_file(const char* out_path, std::string_view bytes);

// The visual report of path_a against path_b, written to out_path, read
// as `how` says; when `differences` is not null it also receives the
// difference list the report was drawn from (after a successful write), so
// a caller that wants both compares only once.  1 when written; 0 with the
// error text set.  The caller empties the error text first.
int visual_report(const char* path_a, const char* path_b, const char* out_path, diff_result* differences,
                  const reading& how = {});

// The input path (path_a or path_b) that names the same file as out_path
// (same device and inode, also through a link), or null when neither does
// or out_path does not exist yet.
const char* output_is_input(const char* out_path, const char* path_a, const char* path_b);

// The one write of the report file; tests replace it to make a write short.
extern std::size_t (*g_report_write)(const void* data, std::size_t size, std::size_t count,
                                     std::FILE* f);

}  // namespace tessary
