// Shared pieces of the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// Writes the input to a per-process file in a memory-backed folder and
// returns its path; the file is rewritten for every input.
const std::string& input_file(const std::uint8_t* data, std::size_t size);

// A path of a per-process scratch file (for output PDFs).
const std::string& scratch_file();

// True when text is exactly one JSON value (RFC 8259, no surrounding
// white space allowed) whose strings are valid UTF-8.
bool strict_json(std::string_view text);

}  // namespace fuzz
