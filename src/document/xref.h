// The cross-reference data of a file: which bytes hold which object in its
// newest revision, as the chain of cross-reference sections says.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "document/value.h"

namespace tessary {

struct xref_entry {
    enum class kind : std::uint8_t { free, file, packed };
    kind k = kind::free;
    std::int64_t offset = 0;  // file: where "N G obj" starts; packed: the object stream's number
    std::int64_t index = 0;   // file: the generation; packed: the object's place in that stream
};

struct xref_data {
    // Every number a section lists, with the entry of the newest section
    // that lists it; sorted by number.
    std::vector<std::pair<std::int64_t, xref_entry>> entries;
    std::int32_t sections = 0;   // sections read, a hybrid file's stream with the table naming it
    std::int32_t revisions = 0;  // updates of the file: sections, a linearized file's two first ones as one
    bool found = false;          // the last startxref led to a readable section
    pdf_value trailer;           // the newest trailer (a stream section's dictionary)
};

// Reads the chain from the last "startxref": classic tables with their
// trailers and cross-reference streams (Flate and the PNG and TIFF
// predictors), /Prev and a hybrid file's /XRefStm, newest first.  The chain
// is followed at most 64 sections and never twice through one offset.
// What cannot be read ends the chain there; nothing found leaves found
// false.  May throw std::bad_alloc.
void xref_read(std::string_view file, xref_data& out);

// The entry for object num, or null when no section lists it.
[[nodiscard]] const xref_entry* xref_find(const xref_data& x, std::int64_t num);

}  // namespace tessary
