// What a viewer shows and knows beside a page's content: the page's
// annotations (the appearance each draws, where a link leads) and the
// document's form fields with their values.
//
// Everything here is read as values through doc_object, in the full
// reading only, and is bounded: at most max_annotations_per_page
// annotations a page, field trees max_field_depth deep and at most
// max_fields fields, every object visited once per walk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/doc.h"
#include "document/value.h"

namespace tessary {

inline constexpr std::size_t max_annotations_per_page = 4096;
inline constexpr int max_field_depth = 64;
inline constexpr std::size_t max_fields = std::size_t{1} << 20;

// A text string of the format as UTF-8: UTF-16BE after the byte-order mark
// FE FF (a lone surrogate as U+FFFD), UTF-8 after EF BB BF (an invalid
// sequence as U+FFFD), PDFDocEncoding otherwise (its undefined codes as
// U+FFFD).  May throw std::bad_alloc.
[[nodiscard]] std::string text_string_utf8(std::string_view bytes);

// One annotation of a page.
struct annotation {
    std::int64_t num = 0;         // its object number; 0 for a dictionary written in the /Annots array
    std::string subtype;          // /Subtype, without the slash
    double rect[4] = {0, 0, 0, 0};  // /Rect as x0 y0 x1 y1, corners put in order
    std::int64_t flags = 0;       // /F
    // The form its normal appearance draws: /AP /N, or the entry of /N
    // that /AS names where /N is a dictionary of states; 0 for none.
    std::int64_t appearance = 0;
    pdf_value dict;               // the annotation's dictionary

    // Whether a viewer draws it: not flagged Hidden (2) or NoView (32), not
    // a /Popup, and with an appearance.
    [[nodiscard]] bool drawn() const;
};

// The matrix that draws an appearance form onto its annotation: the box
// the form's matrix m turns its bbox into, fitted onto rect (x0 y0 x1 y1,
// corners in order) by a scale and a move.  The form is then drawn under
// m and this matrix.  False when the box or the rect has no area, or a
// number is not finite.
[[nodiscard]] bool appearance_matrix(const double (&bbox)[4], const double (&m)[6], const double (&rect)[4],
                                     double (&out)[6]);

// The annotations of page p, in /Annots order (entries that are no
// dictionary skipped).  Empty when the page has none, and when memory runs
// out.
[[nodiscard]] std::vector<annotation> page_annotations(const doc& d, const page& p);

// Whether page p's dictionary has an /Annots entry at all: a test on its
// bytes that never parses the page.
[[nodiscard]] bool page_may_have_annotations(const doc& d, const page& p);

// Where a link leads.
struct link_target {
    enum class kind : std::uint8_t { none, uri, page, file, action };
    kind k = kind::none;
    std::string text;          // the URI, the file, or the action's /S name (UTF-8)
    std::int32_t page = -1;    // kind page: the destination page (0-based), -1 when it is no page of the document
    std::string view;          // kind page: the view, e.g. "/XYZ 72 720 null" or "/Fit"

    friend bool operator==(const link_target&, const link_target&) = default;
};

// A destination as a reader names it: the URI; "page N VIEW" with N
// numbered from 1 (or "page ?" for a page not in the document); "file
// NAME"; "action /NAME".
[[nodiscard]] std::string link_target_text(const link_target& t);

// What a document's links need to find their pages: the page of each page
// object, and the named destinations (read at the first name asked for).
struct link_context {
    std::unordered_map<std::int64_t, std::int32_t> page_of;  // page object number → page index
    bool names_read = false;
    std::unordered_map<std::string, pdf_value> dests_by_name;    // the catalogue's /Dests
    std::unordered_map<std::string, pdf_value> dests_by_string;  // its /Names /Dests tree
};
[[nodiscard]] link_context link_context_of(const doc& d);

// The target of a /Link annotation: its /A action (/URI, /GoTo, /GoToR,
// /Launch, any other by its /S) or its /Dest, named destinations resolved
// through the catalogue.  kind none when it has neither.
[[nodiscard]] link_target link_target_of(const doc& d, const pdf_value& annot, link_context& ctx);

// One terminal field of the document's interactive form.
struct field_value {
    enum class kind : std::uint8_t { none, text, name, list };
    kind k = kind::none;
    std::vector<std::string> items;  // UTF-8: one for text and name, each entry for list

    friend bool operator==(const field_value&, const field_value&) = default;
};
struct form_field {
    std::string name;          // the qualified name, the /T of each level joined by "."
    std::string type;          // /FT (inherited), without the slash; empty when none
    field_value value;         // /V (inherited)
    std::int32_t page = -1;    // the page of its first widget, -1 when it has none on a page
    double rect[4] = {0, 0, 0, 0};  // that widget's /Rect
};

// The terminal fields of d's /AcroForm /Fields, in tree order; a field
// whose qualified name came earlier is left out.  Empty when there is no
// form, and when memory runs out.
[[nodiscard]] std::vector<form_field> document_fields(const doc& d);

}  // namespace tessary
