// The resources a drawing uses, reduced to what they show: colour spaces
// and the colours in them, graphics-state parameter dictionaries, and a
// digest of what a pattern, a shading, a function or a soft mask defines.
//
// Format notes:
//   - The device spaces also go by their short names in inline images
//     (/G, /RGB, /CMYK); /CalGray and /CalRGB show as gray and RGB, an
//     /ICCBased space as the device space of its /N components (the
//     profile is not applied: two profiles of one kind read alike).
//   - An /Indexed colour is the colour of its lookup table's entry: its
//     base space's components, each table byte scaled to 0..1.  The table
//     is a string or a stream.
//   - /Separation and /DeviceN colours are their tints under a digest of
//     the colorant names and the alternate space; a /Pattern colour is the
//     digest of the pattern it names (and, for an uncoloured pattern, its
//     components).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/font_info.h"
#include "analysis/paint.h"
#include "document/doc.h"
#include "document/value.h"

namespace tessary {

// The space a colour-space value names (a name, or an array, references
// followed); `resources_spaces` is the /ColorSpace dictionary in effect,
// where a name that is no device space is looked up.  Unknown spaces are
// of kind other, by a digest of what defines them.
colour_space colour_space_of(const doc& d, const pdf_value& v, const pdf_value* resources_spaces);

// The space named `name` in a cs or CS operator: a device space, or the
// entry of `resources_spaces`, read once per cache when it is a reference.
// Never null.
std::shared_ptr<const colour_space> colour_space_named(const doc& d, std::string_view name,
                                                       const pdf_value* resources_spaces, doc_cache* cache);

// The colour given by the operands of sc, scn, g, rg or k in space cs
// (missing components are 0, extra ones ignored); `pattern` is the digest
// of the pattern an scn names in a pattern space.
paint_colour colour_in(const colour_space& cs, std::span<const double> operands, std::uint64_t pattern = 0);

// The initial colour of a space: black in the device spaces, index 0, the
// full tint, no pattern.
paint_colour initial_colour(const colour_space& cs);

// A digest of what v defines, spelled any way: its values with references
// followed (at most 64 objects) and its streams by their decoded data,
// dictionary keys in sorted order.
std::uint64_t definition_digest(const doc& d, const pdf_value& v, doc_cache* cache = nullptr);

// The entries of an /ExtGState dictionary that change what is seen, set in
// gs: /LW /LC /LJ /ML /D /CA /ca /BM /SMask.
void apply_ext_gstate(const doc& d, const pdf_value& dict, paint_state& gs, doc_cache* cache = nullptr);

}  // namespace tessary
