// The options object of the _with functions: any text is either read into
// a reading or refused with a message, and the JSON reader agrees with it
// on what is JSON.
#include <string>

#include "foundation/json.h"
#include "interface/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tessary::reading how;
    std::string problem;
    const bool ok = tessary::options_parse(text.c_str(), how, problem);
    // A refusal always says why; an accepted text is a JSON object.
    if (!ok && problem.empty()) __builtin_trap();
    std::string json_problem;
    const auto v = tessary::json::parse(text.c_str(), &json_problem);
    if (ok && (!v || !v->is(tessary::json::value::kind::object))) __builtin_trap();
    if (!v && json_problem.empty()) __builtin_trap();
    // The basic reading has every feature off.
    if (ok && !how.full && how.fonts) __builtin_trap();
    return 0;
}
