// A stream object's decoded bytes, and a page's content from its streams.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc.h"
#include "foundation/buf.h"
#include "foundation/reading.h"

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

// The page's content as the reading `how` takes it: through the full
// reading's streams when it reads objects as values or the document is
// encrypted, else as the basic reading decodes it.
std::int32_t get_page_content_for(const doc& d, const page& p, buf& out, const reading& how);

// The data of stream e as the file stores it (still filtered), decrypted
// when the document is encrypted.  False when it lies outside the file, is
// empty, or cannot be decrypted.
bool stream_stored_plain(const doc& d, const obj_entry& e, std::vector<std::uint8_t>& out);

// What a copy of stream e in another file needs: its data as stored,
// decrypted, in data, and in entries " /Filter [...] /DecodeParms [...]"
// with every value direct (empty when it has no filter; a /Crypt filter
// left out).  False when that cannot be had: a filter entry that is no
// name, parameters that keep a reference, data that cannot be decrypted.
bool stream_copy_parts(const doc& d, const obj_entry& e, std::vector<std::uint8_t>& data, std::string& entries);

}  // namespace tessary
