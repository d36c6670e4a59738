// CMaps: the maps from character codes to Unicode text (a font's ToUnicode
// stream) and from character codes to CIDs (the encoding of a Type0 font),
// read from their PostScript-like text, and the splitting of a shown string
// into codes of one to four bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// One code space range: codes of len bytes whose every byte lies between the
// byte of lo and the byte of hi at the same place.
struct codespace_range {
    std::uint8_t len = 0;
    std::array<std::uint8_t, 4> lo{}, hi{};
};

// One mapping of the codes lo..hi of len bytes.  For text, value is where
// the destination starts in cmap::text and count how many code points it
// has; the code lo + k gets the destination with its last code point raised
// by k.  For CIDs, value is the CID of lo and count is unused.
struct cmap_entry {
    std::uint32_t lo = 0, hi = 0;
    std::uint32_t value = 0;
    std::uint16_t count = 0;
    std::uint8_t len = 0;
};

// The mappings of one kind, in the order read, and the lookup index built
// from them: the key (len << 32 | code) space cut into pieces at starts[i],
// each owned by the entry winners[i] (no_entry for none).  Where entries
// overlap the one read last owns the piece.
struct cmap_table {
    static constexpr std::uint32_t no_entry = 0xFFFFFFFFu;
    std::vector<cmap_entry> entries;
    std::vector<std::uint64_t> starts;
    std::vector<std::uint32_t> winners;
};

struct cmap {
    std::vector<codespace_range> spaces;  // in the order met
    cmap_table unicode;                   // code -> text
    cmap_table cids;                      // code -> CID
    std::u32string text;                  // the destinations of unicode, one after another
    std::uint8_t code_lengths = 0;        // bit n set: a source code of n bytes was read
    std::string usecmap;                  // name operand of `usecmap`, if any (the caller resolves it)
    std::int32_t wmode = 0;               // /WMode 1 = vertical
};

// Parses CMap text into m, adding to what m already holds.  A caller that
// resolves usecmap parses the parent first and then the child into the same
// record: the mapping read last wins for a code, so the child's entries win
// over the parent's.  Never fails: what cannot be read is skipped, and what
// is kept is bounded (1,000,000 mappings of both kinds together, 65,536
// elements of one bfrange array, 4,194,304 code points of destination text,
// 256 UTF-16 units in one destination, 256 code space ranges); past a bound
// further entries are dropped.
void cmap_parse(std::string_view text, cmap& m);

// Splits the code at s[pos]: sets code to its bytes read big-endian and
// returns how many bytes it takes (1..4), or 0 (code 0) when pos is at or
// past the end of s.
//
// With code space ranges, the code is the shortest run of bytes that lies in
// a range of its length.  When none does, it takes as many bytes as the
// shortest range whose first byte admits s[pos], or 1 byte when no range
// does; never more than s has left.  With no code space at all, codes take
// 2 bytes when every source code the map read had 2 bytes, and 1 otherwise.
int cmap_next_code(const cmap& m, std::string_view s, std::size_t pos, std::uint32_t& code);

// Appends the Unicode text of the code of len bytes to out (UTF-32, one or
// more code points; U+FFFD where the destination had a lone surrogate or a
// range raised it past U+10FFFF).  False, out untouched, when the map has
// none.
bool cmap_unicode(const cmap& m, std::uint32_t code, int len, std::u32string& out);

// Sets cid to the CID of the code of len bytes.  False when the map has none.
bool cmap_cid(const cmap& m, std::uint32_t code, int len, std::uint32_t& cid);

// True when the map holds no mapping of either kind.
bool cmap_empty(const cmap& m);

}  // namespace tessary
