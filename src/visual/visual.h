// The visual report: an output PDF with every page and its differences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc.h"
#include "interface/buf.h"

namespace tessary {

// The objects copied into the report and their new numbers.
struct copy_map {
    std::vector<std::int64_t> old_nums;
    std::vector<std::int64_t> new_nums;
    [[nodiscard]] std::int64_t count() const { return static_cast<std::int64_t>(old_nums.size()); }
};

// "%.4f" with trailing zeros (and then a bare point) trimmed.
void fmt_f(char out[64], double v);

// The page's own /Resources dictionary, or none.
std::optional<std::string> page_resources_dict(std::string_view file, const objvec& objects,
                                               std::string_view search);

// Object numbers of the references ("N G R", "N R", "NR") in text order.
int collect_text_refs(std::string_view text, std::int64_t* out, int cap);

// A copy of text with every "N G R" whose N is in the map renumbered.
std::optional<std::string> remap_res_text(std::string_view text, const copy_map& map);

// Builds the copy table from the pages of d; new numbers start at first_new.
bool build_copy_map(const doc& d, std::int64_t first_new, copy_map& map);

// Appends the copied objects to out, recording their offsets.
void write_copied_objects(const doc& d, const copy_map& map, buf& out,
                          std::vector<std::int64_t>& obj_offsets);

}  // namespace tessary
