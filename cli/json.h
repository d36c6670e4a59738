// The program and the tests read the library's reports with the library's
// own JSON reader.
#pragma once

#include "foundation/json.h"

namespace json = tessary::json;
