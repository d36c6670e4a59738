// How documents are read: one small record handed down the pipeline, each
// step looking at the fields that concern it.
//
// Its default value is the basic reading: every feature off, the results
// the library has always given.  The full reading turns features on; a
// feature that is off leaves its step exactly as the basic reading has it.
#pragma once

namespace tessary {

struct reading {
    // The full reading as a whole: what does not belong to one feature
    // (bad input refused, report keys of the full reading).
    bool full = false;
    // Text read through the fonts' own maps and widths, names read as the
    // format defines them, a fingerprint of what the page shows.
    bool fonts = false;
    // Objects as the cross-reference data of the newest revision defines
    // them: an update's objects win over the ones they replace, freed
    // objects are gone.
    bool revisions = false;
    // Encrypted files opened with the empty user password, as viewers open
    // them: strings and streams decrypted where they are read.
    bool decrypt = false;
    // Form XObjects drawn where a page uses them: their text and images
    // join the page's.
    bool forms = false;
    // What the page paints compared rather than how its content is
    // spelled; images by their content; the box a viewer shows.
    bool drawing = false;
    // Pages matched across insertions, removals and moves before they are
    // compared.
    bool align = false;
    // Records that say what changed: the pages in each file, the words
    // removed and added, the sizes and the images' boxes.
    bool details = false;
    // What a viewer draws over the page: annotations' appearances, the
    // values of the form's fields, where links lead.
    bool annotations = false;
    // The text compared as the documents' flow, moves and style changes
    // named, images by where they are drawn.
    bool flow = false;

    friend constexpr bool operator==(const reading&, const reading&) = default;

    [[nodiscard]] static constexpr reading basic() { return reading{}; }
    // Every feature this version has.
    [[nodiscard]] static constexpr reading all() { return reading{true, true, true, true, true, true, true, true, true, true}; }
};

}  // namespace tessary
