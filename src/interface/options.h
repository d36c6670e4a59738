// The options object of the _with functions: one JSON object whose keys
// turn features of the full reading on or off.
#pragma once

#include <string>

#include "foundation/reading.h"

namespace tessary {

// Reads the options text (null: the full reading, every feature on) into
// out.  False with a message naming the problem in `problem` (the text
// after "invalid options: ") when the text is not one JSON object, holds
// an unknown key or a value of the wrong type, or asks for the basic
// reading together with a feature.
[[nodiscard]] bool options_parse(const char* text, reading& out, std::string& problem);

}  // namespace tessary
