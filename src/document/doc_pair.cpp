/*
 * Loads two documents in turn, reading the shared g_inline_kids after each load, and hands back
 * both or neither.
 */
#include "document/doc_pair.h"

#include "foundation/error.h"

namespace tessary {

int load_doc_pair(const char* path_a, const char* path_b, doc& a, doc& b, const reading& how) {
    g_inline_kids = 0;
    if (!doc_load(path_a, a, how)) {
        g_inline_kids = 0;
        return 0;
    }
    // Saved before the reset below, or a mark from the first load would be counted against path_b.
    const bool a_inline = g_inline_kids != 0;
    g_inline_kids = 0;
    if (!doc_load(path_b, b, how)) {
        // A failed doc_load leaves b owning nothing, so only a needs releasing.
        doc_free(a);
        g_inline_kids = 0;
        return 0;
    }
    const bool b_inline = g_inline_kids != 0;
    g_inline_kids = 0;
    if (a_inline || b_inline) {
        set_error("could not enumerate the pages of '%s' \xE2\x80\x94 the page tree uses inline page dictionaries in /Kids",
                  a_inline ? path_a : path_b);
        doc_free(a);
        doc_free(b);
        return 0;
    }
    return 1;
}

}  // namespace tessary
