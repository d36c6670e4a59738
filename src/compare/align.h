// Page alignment: which page of the first document is which page of the
// second, across pages inserted, removed and moved.
//
// The result is the list of steps the comparison takes, in report order:
// the second document's pages in their order, each either paired with a
// page of the first or added, and the first document's pages that have no
// counterpart placed as removed right after the step of the page before
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "document/doc.h"
#include "foundation/reading.h"

namespace tessary {

struct side;

// One step: a page of each document (0-based), -1 where there is none.  a
// and b both set is a pair to compare; only b, an added page; only a, a
// removed one.
struct page_step {
    std::int32_t a = -1, b = -1;
    friend constexpr bool operator==(const page_step&, const page_step&) = default;
};

// The bounds of the work.  The pages between the equal prefix and the
// equal suffix are aligned by their content digests over at most
// align_cell_limit cells (pages of A times pages of B); a larger middle is
// aligned greedily, each page looked for among the next align_window pages
// of the other document and paired by position where it is not found.
// Between two pages matched by digest, a stretch of as many pages on each
// side is paired in order; a stretch of unequal sides with at most
// similar_page_limit pages in all is matched by the pages' words (each
// page read once), and what is left of it paired in order as far as both
// sides go.  A larger stretch is paired in order without its words.
inline constexpr std::int64_t align_cell_limit = 4'000'000;
inline constexpr std::int32_t align_window = 256;
inline constexpr std::int32_t similar_page_limit = 512;

// Page i paired with page i, then the pages only the longer document has:
// the steps of the reading without alignment.
[[nodiscard]] std::vector<page_step> positional_steps(std::int32_t pages_a, std::int32_t pages_b);

// The steps for a and b: positional_steps unless how.align.  With
// how.align, pages are matched first by their contents (equal decoded
// bytes) and then, for the pages left, by their words (pages that share at
// least half the words of the larger one are one page edited), keeping the
// order of both documents.  The word lists read each document's fonts
// through its side's cache.  Throws std::bad_alloc only when not even the
// positional list can be had.
[[nodiscard]] std::vector<page_step> align_pages(side& a, side& b, const reading& how);

// The digest of page `index`'s content streams as the file stores them
// (decrypted, for an encrypted file: two files encrypted under their own
// keys store equal streams alike once decrypted), or nothing when a stream
// cannot be located.  Equal digests stand for equal decoded contents.
[[nodiscard]] std::optional<std::uint64_t> stored_digest(const doc& d, std::int32_t index);
// The stored bytes of content stream k of page p of a document that is not
// encrypted; nothing when the stream cannot be located.
[[nodiscard]] std::optional<std::string_view> stored_stream(const doc& d, const page& p, std::size_t k);
// Whether page i of a and page j of b store equal content streams (their
// bytes compared, or their digests for an encrypted file): equal decoded
// contents.
[[nodiscard]] bool stored_equal(const doc& a, std::int32_t i, const doc& b, std::int32_t j);

// Whether two multisets of word digests (sorted) share at least half the
// words of the larger; two empty ones do.
[[nodiscard]] bool words_similar(const std::vector<std::uint64_t>& x, const std::vector<std::uint64_t>& y);

}  // namespace tessary
