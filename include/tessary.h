/*
 * tessary — compare two PDF files page by page.
 *
 * The library reads both files whole, lists their pages, extracts text,
 * word boxes, image placements and a content fingerprint from every page
 * and reports what differs, without rendering anything.
 *
 * State is per thread: the error text and the text of the last JSON
 * report belong to the calling thread.  Calls from different threads may
 * run at the same time; on one thread a call must not be re-entered.
 *
 * Two readings.  tessary_compare, tessary_text and tessary_visual give the
 * basic reading: text as single bytes, widths of the fourteen standard
 * fonts.  The _with functions read in full by default: text through the
 * fonts' own maps (ToUnicode, encodings, two-byte fonts) and widths, with
 * the features named by an options object, e.g. {"fonts":false}; with
 * {"basic":true} they give exactly the basic reading.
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

/* The message of the calling thread's last failed call, or "" when there
 * is none.  Never NULL; the pointer is the same for the life of the thread
 * and its text changes with the thread's next comparison call,
 * tessary_init or tessary_cleanup. */
TESSARY_API const char *tessary_last_error(void);

/* Compares the PDF files at path_a (first) and path_b (second) and returns
 * a one-line JSON report of every difference:
 *   {"identical":false,"pages_compared":3,"differences":[{"page":2,"type":"text_changed"}]}
 * Returns NULL on failure; tessary_last_error() then says why.  The text
 * belongs to the library: do not free or modify it.  It stays valid until
 * the same thread's next successful JSON report call, or its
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

/* The same three with options: NULL or the text of one JSON object.  NULL
 * and {} read in full, every feature on; a key turns one feature on or off:
 *   "basic"  true: exactly the basic reading (the functions above)
 *   "fonts"      text through the fonts' own maps and widths (default true)
 *   "revisions"  objects as the newest revision defines them: updates
 *                appended to a file win, freed objects are gone; streams,
 *                filters and the page tree read as values (default true)
 *   "decrypt"    encrypted files opened with the empty user password
 *                (the standard security handler, RC4 and AES, revisions 2
 *                to 6); the visual report is written decrypted (default
 *                true).  A file that needs a password fails with "the file
 *                needs a password: ...", other encryption with
 *                "unsupported encryption (WHAT): ..."
 *   "forms"      form XObjects drawn where a page uses them: their text
 *                and images are the page's (default true)
 *   "drawing"    what the page paints compared rather than how its content
 *                is spelled; images by their content; the page's size is
 *                the box a viewer shows, the CropBox within the MediaBox
 *                (default true)
 *   "details"    records that say what changed (default true), below
 * The full reading's report also gives "revisions":[A,B], how many
 * revisions (updates) each file holds, after "pages_compared".
 *
 * With "details" every record carries, after "page", "page_a" and
 * "page_b": the page's number in each file, null where it has none.  Then,
 * after "type" (and the text report's "diff"):
 *   text_changed, text_added, text_removed:
 *     "removed":[{"text":"...","box":[x,y,w,h]},...], "added":[...]: the
 *       words of A and of B the word match left unmatched, in order;
 *       consecutive ones on one line are one entry (texts joined with a
 *       space, boxes united)
 *     "changes":[{"removed":"...","added":"...","before":"...",
 *       "after":"..."},...]: each stretch of unmatched words, with up to
 *       10 matched words on each side
 *   dimensions_changed: "from":[x0,y0,x1,y1], "to":[...], each page's
 *     visible box
 *   rotation_changed: "from":0, "to":90, in degrees
 *   image_changed: "kind":"moved" or "replaced", "box_a":[x,y,w,h],
 *     "box_b":[...]
 *   image_added, image_removed: "box":[x,y,w,h]
 * Boxes are in points, rounded to hundredths.  The text report's "diff"
 * then holds only the lines of text that changed ("- " old, "+ " new) with
 * one line ("  ") of context each side and "..." where lines are left out;
 * the lines are the page text split at its line feeds.
 * Malformed JSON, a value that is not an object, an unknown key, a value of
 * the wrong type, or "basic":true with a feature set to true fail the call
 * ("invalid options: ...") with nothing written.  Results, ownership and
 * errors as for the functions above. */
TESSARY_API const char *tessary_compare_with(const char *path_a, const char *path_b, const char *options);
TESSARY_API const char *tessary_text_with(const char *path_a, const char *path_b, const char *options);
TESSARY_API int tessary_visual_with(const char *path_a, const char *path_b, const char *out_path,
                                    const char *options);

#ifdef __cplusplus
}
#endif

#endif /* TESSARY_H */
