// tessary_visual and tessary_visual_with: the visual report behind the C
// interface.
#include "visual/visual.h"

#include "interface/report.h"
#include "interface/state.h"
#include "tessary.h"

extern "C" {

TESSARY_API int tessary_visual(const char* path_a, const char* path_b, const char* out_path) {
    // Clears the error text first, so a message left by an earlier call cannot be taken for this
    // one's.
    tessary_init();
    return tessary::visual_report(path_a, path_b, out_path, nullptr, tessary::reading::basic());
}

TESSARY_API int tessary_visual_with(const char* path_a, const char* path_b, const char* out_path,
                                    const char* options) {
    tessary_init();
    tessary::reading how;
    // Refused options return 0 before either document is read or the output is touched;
    // read_options has set the error text.
    if (!tessary::read_options(options, how)) return 0;
    return tessary::visual_report(path_a, path_b, out_path, nullptr, how);
}

}  // extern "C"
