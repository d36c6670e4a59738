// The two documents of one comparison call, loaded together: a load
// failure names the file that failed (the first path first), and a
// document whose page tree holds a page written inline in /Kids, which
// cannot be listed, is refused with a message naming the first document
// that has one.  The basic reading's page walk notes such a page in the
// thread's g_inline_kids, the full reading's in the document itself.
#include "document/doc_pair.h"

#include "foundation/error.h"

namespace tessary {

int load_doc_pair(const char* path_a, const char* path_b, doc& a, doc& b, const reading& how) {
    g_inline_kids = 0;
    if (!doc_load(path_a, a, how)) {
        g_inline_kids = 0;
        return 0;
    }
    const bool a_inline = g_inline_kids != 0 || a.inline_kids;
    g_inline_kids = 0;
    if (!doc_load(path_b, b, how)) {
        doc_free(a);
        g_inline_kids = 0;
        return 0;
    }
    const bool b_inline = g_inline_kids != 0 || b.inline_kids;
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
