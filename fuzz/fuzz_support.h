// Shared pieces of the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Writes the input to a per-process file in a memory-backed folder and
// returns its path; the file is rewritten for every input.
const std::string& input_file(const std::uint8_t* data, std::size_t size);

// A path of a per-process scratch file (for output PDFs).
const std::string& scratch_file();

}  // namespace fuzz
