/*
 * tessary — compare two PDF files page by page.
 *
 * The library reads both files whole, lists their pages, extracts text,
 * word boxes, image placements and a content fingerprint from every page
 * and reports what differs, without rendering anything.
 *
 * All state is process-wide and unguarded: calls must never overlap (not
 * from two threads, not re-entered).  Serialise every call, including
 * tessary_last_error, whose result points into that shared state.
 */
#ifndef TESSARY_H
#define TESSARY_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TESSARY_BUILDING_LIBRARY) && defined(__GNUC__)
#define TESSARY_API __attribute__((visibility("default")))
#else
#define TESSARY_API
#endif

/* Empties the error text.  Returns 1; it cannot fail.  Every comparison
 * call does this itself first, so hosts rarely need it. */
TESSARY_API int tessary_init(void);

/* Releases the text returned by the last successful tessary_compare or
 * tessary_text call and empties the error text.  Any number of calls, at
 * any time, are harmless.  Pointers returned earlier become invalid. */
TESSARY_API void tessary_cleanup(void);

/* The message of the last failed call, or "" when there is none.  Never
 * NULL; the pointer is the same for the life of the process and its text
 * changes with the next comparison call, tessary_init or tessary_cleanup. */
TESSARY_API const char *tessary_last_error(void);

/* Compares the PDF files at path_a (first) and path_b (second) and returns
 * a one-line JSON report of every difference:
 *   {"identical":false,"pages_compared":3,"differences":[{"page":2,"type":"text_changed"}]}
 * Returns NULL on failure; tessary_last_error() then says why.  The text
 * belongs to the library: do not free or modify it.  It stays valid until
 * the next successful tessary_compare or tessary_text call, or
 * tessary_cleanup; failed calls and tessary_visual leave it alone. */
TESSARY_API const char *tessary_compare(const char *path_a, const char *path_b);

/* Like tessary_compare, but lists only text differences and added or
 * removed pages; each text difference carries a "diff" member with
 * "- " (old) and "+ " (new) lines.  Same ownership rules. */
TESSARY_API const char *tessary_text(const char *path_a, const char *path_b);

/* Compares path_a with path_b and writes to out_path a PDF with one page
 * per page position: the page of the second file (or of the first, where
 * the second has none) with the differences marked in translucent red.
 * Returns 1 when the file was written completely, 0 otherwise (see
 * tessary_last_error).  Does not touch the text of the JSON reports. */
TESSARY_API int tessary_visual(const char *path_a, const char *path_b, const char *out_path);

#ifdef __cplusplus
}
#endif

#endif /* TESSARY_H */
