// Objects as values: the full reading's way into a document's dictionaries
// and streams, beside the byte scanners of the basic reading.
#pragma once

#include <cstdint>
#include <span>

#include "document/doc.h"
#include "document/value.h"
#include "foundation/buf.h"

namespace tessary {

// The value of object num: its dictionary for a stream object.  A value of
// kind none when the object is not in the index or holds no value.
[[nodiscard]] pdf_value doc_object(const doc& d, std::int64_t num);

// v itself, or for a reference the value of the object it names; a chain
// of objects that hold only references is followed at most 8 steps, which
// also cuts reference loops.
[[nodiscard]] pdf_value doc_resolve(const doc& d, const pdf_value& v);

// The entry key of dict, resolved: none when it is missing.
[[nodiscard]] pdf_value doc_get(const doc& d, const pdf_value& dict, std::string_view key);

// The decoded data of stream object num into out (started afresh); false
// when it is no stream or cannot be decoded.
bool doc_stream(const doc& d, std::int64_t num, buf& out);

// The number of v (resolved), or `otherwise`.
[[nodiscard]] double doc_number(const doc& d, const pdf_value& v, double otherwise);

// The entries of array v (resolved) as numbers into out: true when v has
// exactly out.size() entries and each reads as a finite number, an entry
// that is no number reading as 0.
bool doc_numbers(const doc& d, const pdf_value& v, std::span<double> out);

// A rectangle x0 y0 x1 y1 (doc_numbers of four) with its corners put in
// order; false, out unchanged, when v is none.
bool doc_rect(const doc& d, const pdf_value& v, double (&out)[4]);

}  // namespace tessary
