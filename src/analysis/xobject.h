// What the interpreter needs of a page's XObjects: the forms it draws and
// the fingerprints of the images it places.
//
// Both are read once per document and kept in its doc_cache by object
// number, so a form or a picture that a thousand pages share is decoded
// once.  A fingerprint says what an image shows, not how the file spells
// it: the same pixels stored plain or compressed have the same one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "document/annots.h"
#include "document/doc.h"
#include "document/value.h"

namespace tessary {

// The most bytes of form content one page may interpret, all its forms
// and their uses together.  A form that no longer fits is not drawn.
inline constexpr std::int64_t max_form_bytes_per_page = std::int64_t{8} << 20;
// Forms drawn inside forms, the page's own content not counted.
inline constexpr int max_form_depth = 12;

// One form XObject as the interpreter draws it.
struct form_info {
    std::string content;          // decoded; empty when it cannot be decoded or is too large
    matrix m;                     // its /Matrix
    bool has_bbox = false;        // its /BBox, corners put in order
    double bbox[4] = {0, 0, 0, 0};
    bool has_resources = false;   // else the resources in effect where it is drawn are used
    bool full = false;            // whether `fonts` (true) or `basic_fonts` was filled
    std::vector<full_font> fonts;
    std::vector<font> basic_fonts;
    pdf_value xobjects;           // its /XObject dictionary, resolved
    pdf_value colour_spaces;      // its /ColorSpace dictionary, resolved
    pdf_value ext_gstates, patterns, shadings;  // its /ExtGState, /Pattern and /Shading
};

// The form of object num, read once per cache; its fonts are read as the
// full reading reads them when full_fonts is set.  Null when memory runs
// out.
std::shared_ptr<const form_info> form_info_get(const doc& d, std::int64_t num, bool full_fonts, doc_cache* cache);

// Reads the page's /XObject and /ColorSpace resources into `in` the first
// time they are needed.
void interp_read_resources(interp& in);

// The basic reading's font list of a /Font dictionary: each name's width
// table chosen by its /BaseFont, at most 64 names of at most 63 bytes.
std::vector<font> basic_fonts_of(const doc& d, const pdf_value& fonts);

// The /Resources dictionary of a page, inherited from the page tree where
// the page has none (a value of kind none when there is none); kept in the
// cache by node so the pages of one parent do not each read it.  Null
// when memory runs out.
std::shared_ptr<const pdf_value> page_resources(const doc& d, const page& p, doc_cache* cache);

// Whether the /XObject, /ColorSpace, /ExtGState, /Pattern and /Shading
// resources of page ia of a and page
// ib of b are the same bytes, and so are the objects they name, followed
// through every reference (at most 256 objects; more reads as not equal).
// Such pages with equal contents and fonts draw the same forms and images.
// Objects of an encrypted document are compared as they read (strings
// and stream data decrypted).  False when memory runs out.
bool page_xobjects_equal(const doc& a, int ia, const doc& b, int ib, doc_cache* cache_a, doc_cache* cache_b);

// The annotations of page `index` (page_annotations), kept in the cache
// for the page asked last.  Never null: empty on failure.
std::shared_ptr<const std::vector<annotation>> page_annotations_of(const doc& d, std::int32_t index, doc_cache* cache);

// An image's fingerprint; stencil masks are painted in the fill colour,
// which the placement adds (image_print_placed).
struct image_print {
    std::uint64_t print = 0;
    bool stencil = false;
};

// The fingerprint of image XObject num: its size, depth, colour space, the
// /Decode array, its masks and its data, decoded where the library decodes
// the filters and as stored otherwise.  Read once per cache; dict is the
// object's dictionary when the caller has read it already.
image_print image_print_of(const doc& d, std::int64_t num, doc_cache* cache, const pdf_value* dict = nullptr);

// The fingerprint of an inline image: `dict` is the text between BI and ID
// (abbreviated keys and names as inline images write them), `data` the
// bytes between ID and EI.  A colour space given by name is looked up in
// colour_spaces (may be null).  Equal to image_print_of for an image
// object of the same entries and data.
image_print inline_image_print(const doc& d, std::string_view dict, std::string_view data,
                               const pdf_value* colour_spaces);

// What a placement records: the print, with the fill colour for a stencil.
std::uint64_t image_print_placed(const image_print& p, std::uint64_t fill);

}  // namespace tessary
