// A stream object's decoded bytes, and a page's content from its streams.
#pragma once

#include <cstdint>
#include <string_view>

#include "document/doc.h"
#include "foundation/buf.h"

namespace tessary {

// Decodes the stream object e of the file through its /Filter chain.
// 1 when decoded (bytes in out, possibly none), 0 when it cannot be.  out
// must come in empty; the caller releases it in every case.
std::int32_t decode_stream(std::string_view file, const obj_entry& e, buf& out);

// Decodes every content stream of page p and joins them with one space;
// a stream that is missing or cannot be decoded contributes nothing.  out
// is started afresh; 1 when at least one stream was decoded.
std::int32_t get_page_content(std::string_view file, const objvec& objects, const page& p, buf& out);

// The same two as the full reading decodes: the stream dictionary read as
// values, /Filter and /DecodeParms followed where they are references,
// filters by their full names and abbreviations, predictors undone.
std::int32_t decode_stream_full(const doc& d, const obj_entry& e, buf& out);
std::int32_t get_page_content_full(const doc& d, const page& p, buf& out);

}  // namespace tessary
