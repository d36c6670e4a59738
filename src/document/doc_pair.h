// Loading the two documents of a comparison call.
#pragma once

#include "document/doc.h"

namespace tessary {

// Loads both documents for a comparison call: a load failure keeps the
// loader's message (first path first); a page tree with inline page
// dictionaries fails with a message naming the first document that has
// one (noted in g_inline_kids or in the document, by the reading's walk).
// g_inline_kids is 0 afterwards whatever happens.  1 when both are
// loaded; on 0 neither document owns anything.
int load_doc_pair(const char* path_a, const char* path_b, doc& a, doc& b, const reading& how = {});

}  // namespace tessary
