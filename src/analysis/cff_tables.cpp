// The fixed tables of the compact font format: the 391 strings every CFF
// font may name by number without storing them, the two encodings and the
// two charsets a font may choose by number instead of writing its own.
//
// They are listed the way Adobe's CFF note lists them, so each table can be
// read beside its appendix.  A font names a glyph by a string id (SID):
// below 391 it is one of these strings, from 391 on an entry of the font's
// own String INDEX.
#include "analysis/fontprog.h"

#include <utility>

namespace tessary::cff {
namespace {

// A code -> SID table from the (code, SID) pairs of the codes that carry a
// glyph; every other code gets SID 0, .notdef.
template <std::size_t N>
constexpr std::array<std::uint16_t, 256> code_table(const std::pair<int, int> (&pairs)[N]) {
    // The braces zero the whole array before any pair is stored. That gives unlisted codes their
    // SID 0, so the pair lists need no filler entries for gaps such as 176 or 181 in
    // standard_upper.
    std::array<std::uint16_t, 256> t{};
    // The code is used directly as an index, so it must lie in 0..255. The tables are built during
    // constant evaluation, where an index outside the array stops the build instead of writing
    // past it. The SID is narrowed to 16 bits by an explicit cast, which would wrap a larger
    // number without complaint; the largest SID listed here is 378. If a code were listed twice,
    // the later pair would win.
    for (const auto& [code, sid] : pairs) t[static_cast<std::size_t>(code)] = static_cast<std::uint16_t>(sid);
    return t;
}

// StandardEncoding above the printable ASCII range, which maps codes 32..126
// to SIDs 1..95 in order.
constexpr std::pair<int, int> standard_upper[] = {
    {161, 96},  {162, 97},  {163, 98},  {164, 99},  {165, 100}, {166, 101}, {167, 102}, {168, 103},
    {169, 104}, {170, 105}, {171, 106}, {172, 107}, {173, 108}, {174, 109}, {175, 110}, {177, 111},
    {178, 112}, {179, 113}, {180, 114}, {182, 115}, {183, 116}, {184, 117}, {185, 118}, {186, 119},
    {187, 120}, {188, 121}, {189, 122}, {191, 123}, {193, 124}, {194, 125}, {195, 126}, {196, 127},
    {197, 128}, {198, 129}, {199, 130}, {200, 131}, {202, 132}, {203, 133}, {205, 134}, {206, 135},
    {207, 136}, {208, 137}, {225, 138}, {227, 139}, {232, 140}, {233, 141}, {234, 142}, {235, 143},
    {241, 144}, {245, 145}, {248, 146}, {249, 147}, {250, 148}, {251, 149},
};

// Joins the two parts of StandardEncoding: the listed pairs for the upper codes and a computed run
// for the printable ASCII codes. The parts share no code, since the pairs start at 161, so neither
// overwrites the other. Codes 0..31 and 127..160 are touched by neither part and stay at 0.
constexpr std::array<std::uint16_t, 256> make_standard() {
    auto t = code_table(standard_upper);
    // The offset 31 puts code 32 on SID 1 (space), code 65 on SID 34 (A) and code 126 on SID 95
    // (asciitilde). The names are not quite those of ASCII: code 39 gives SID 8, quoteright, and
    // code 96 gives SID 65, quoteleft. The straight quotesingle is SID 104 and is reached from
    // code 169, and grave is SID 124, from code 193.
    for (int c = 32; c <= 126; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(c - 31);
    return t;
}

// ExpertEncoding, every code that carries a glyph.
constexpr std::pair<int, int> expert_pairs[] = {
    {32, 1},    {33, 229},  {34, 230},  {36, 231},  {37, 232},  {38, 233},  {39, 234},  {40, 235},
    {41, 236},  {42, 237},  {43, 238},  {44, 13},   {45, 14},   {46, 15},   {47, 99},   {48, 239},
    {49, 240},  {50, 241},  {51, 242},  {52, 243},  {53, 244},  {54, 245},  {55, 246},  {56, 247},
    {57, 248},  {58, 27},   {59, 28},   {60, 249},  {61, 250},  {62, 251},  {63, 252},  {65, 253},
    {66, 254},  {67, 255},  {68, 256},  {69, 257},  {73, 258},  {76, 259},  {77, 260},  {78, 261},
    {79, 262},  {82, 263},  {83, 264},  {84, 265},  {86, 266},  {87, 109},  {88, 110},  {89, 267},
    {90, 268},  {91, 269},  {93, 270},  {94, 271},  {95, 272},  {96, 273},  {97, 274},  {98, 275},
    {99, 276},  {100, 277}, {101, 278}, {102, 279}, {103, 280}, {104, 281}, {105, 282}, {106, 283},
    {107, 284}, {108, 285}, {109, 286}, {110, 287}, {111, 288}, {112, 289}, {113, 290}, {114, 291},
    {115, 292}, {116, 293}, {117, 294}, {118, 295}, {119, 296}, {120, 297}, {121, 298}, {122, 299},
    {123, 300}, {124, 301}, {125, 302}, {126, 303}, {161, 304}, {162, 305}, {163, 306}, {166, 307},
    {167, 308}, {168, 309}, {169, 310}, {170, 311}, {172, 312}, {175, 313}, {178, 314}, {179, 315},
    {182, 316}, {183, 317}, {184, 318}, {188, 158}, {189, 155}, {190, 163}, {191, 319}, {192, 320},
    {193, 321}, {194, 322}, {195, 323}, {196, 324}, {197, 325}, {200, 326}, {201, 150}, {202, 164},
    {203, 169}, {204, 327}, {205, 328}, {206, 329}, {207, 330}, {208, 331}, {209, 332}, {210, 333},
    {211, 334}, {212, 335}, {213, 336}, {214, 337}, {215, 338}, {216, 339}, {217, 340}, {218, 341},
    {219, 342}, {220, 343}, {221, 344}, {222, 345}, {223, 346}, {224, 347}, {225, 348}, {226, 349},
    {227, 350}, {228, 351}, {229, 352}, {230, 353}, {231, 354}, {232, 355}, {233, 356}, {234, 357},
    {235, 358}, {236, 359}, {237, 360}, {238, 361}, {239, 362}, {240, 363}, {241, 364}, {242, 365},
    {243, 366}, {244, 367}, {245, 368}, {246, 369}, {247, 370}, {248, 371}, {249, 372}, {250, 373},
    {251, 374}, {252, 375}, {253, 376}, {254, 377}, {255, 378},
};

}  // namespace

// The position of a string is its SID, so the order is part of the data: dropping or inserting one
// name renames every SID after it. The numbers in the comments between the rows give the SID of
// the string that follows. SIDs 379 to 390 are version and weight strings, not glyph names.
// Indexing with [] is not range checked at run time, so a SID must be known to be below
// standard_string_count before it is looked up here.
constexpr std::array<std::string_view, standard_string_count> standard_strings = {
    ".notdef", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
    "quoteright", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period",
    "slash", "zero", "one", "two", "three", "four", "five", "six",
    "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater",
    "question", "at", "A", "B", "C", "D", "E", "F",
    "G", "H", "I", "J", "K", "L", "M", "N",
    "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum",
    "underscore", "quoteleft", "a", "b", "c", "d", "e", "f",
    "g", "h", "i", "j", "k", "l", "m", "n",
    "o", "p", "q", "r", "s", "t", "u", "v",
    "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
    // 96
    "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section", "currency",
    "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi", "fl", "endash",
    "dagger", "daggerdbl", "periodcentered", "paragraph", "bullet", "quotesinglbase", "quotedblbase", "quotedblright",
    "guillemotright", "ellipsis", "perthousand", "questiondown", "grave", "acute", "circumflex", "tilde",
    "macron", "breve", "dotaccent", "dieresis", "ring", "cedilla", "hungarumlaut", "ogonek",
    "caron", "emdash", "AE", "ordfeminine", "Lslash", "Oslash", "OE", "ordmasculine",
    "ae", "dotlessi", "lslash", "oslash", "oe", "germandbls", "onesuperior", "logicalnot",
    "mu", "trademark", "Eth", "onehalf", "plusminus", "Thorn", "onequarter", "divide",
    // 160
    "brokenbar", "degree", "thorn", "threequarters", "twosuperior", "registered", "minus", "eth",
    "multiply", "threesuperior", "copyright", "Aacute", "Acircumflex", "Adieresis", "Agrave", "Aring",
    "Atilde", "Ccedilla", "Eacute", "Ecircumflex", "Edieresis", "Egrave", "Iacute", "Icircumflex",
    "Idieresis", "Igrave", "Ntilde", "Oacute", "Ocircumflex", "Odieresis", "Ograve", "Otilde",
    "Scaron", "Uacute", "Ucircumflex", "Udieresis", "Ugrave", "Yacute", "Ydieresis", "Zcaron",
    "aacute", "acircumflex", "adieresis", "agrave", "aring", "atilde", "ccedilla", "eacute",
    "ecircumflex", "edieresis", "egrave", "iacute", "icircumflex", "idieresis", "igrave", "ntilde",
    "oacute", "ocircumflex", "odieresis", "ograve", "otilde", "scaron", "uacute", "ucircumflex",
    // 224
    "udieresis", "ugrave", "yacute", "ydieresis", "zcaron", "exclamsmall", "Hungarumlautsmall", "dollaroldstyle",
    "dollarsuperior", "ampersandsmall", "Acutesmall", "parenleftsuperior", "parenrightsuperior", "twodotenleader",
    "onedotenleader", "zerooldstyle",
    "oneoldstyle", "twooldstyle", "threeoldstyle", "fouroldstyle", "fiveoldstyle", "sixoldstyle", "sevenoldstyle",
    "eightoldstyle",
    "nineoldstyle", "commasuperior", "threequartersemdash", "periodsuperior", "questionsmall", "asuperior",
    "bsuperior", "centsuperior",
    "dsuperior", "esuperior", "isuperior", "lsuperior", "msuperior", "nsuperior", "osuperior", "rsuperior",
    "ssuperior", "tsuperior", "ff", "ffi", "ffl", "parenleftinferior", "parenrightinferior", "Circumflexsmall",
    "hyphensuperior", "Gravesmall", "Asmall", "Bsmall", "Csmall", "Dsmall", "Esmall", "Fsmall",
    // 280
    "Gsmall", "Hsmall", "Ismall", "Jsmall", "Ksmall", "Lsmall", "Msmall", "Nsmall",
    "Osmall", "Psmall", "Qsmall", "Rsmall", "Ssmall", "Tsmall", "Usmall", "Vsmall",
    "Wsmall", "Xsmall", "Ysmall", "Zsmall", "colonmonetary", "onefitted", "rupiah", "Tildesmall",
    "exclamdownsmall", "centoldstyle", "Lslashsmall", "Scaronsmall", "Zcaronsmall", "Dieresissmall", "Brevesmall",
    "Caronsmall",
    "Dotaccentsmall", "Macronsmall", "figuredash", "hypheninferior", "Ogoneksmall", "Ringsmall", "Cedillasmall",
    "questiondownsmall",
    "oneeighth", "threeeighths", "fiveeighths", "seveneighths", "onethird", "twothirds", "zerosuperior",
    "foursuperior",
    "fivesuperior", "sixsuperior", "sevensuperior", "eightsuperior", "ninesuperior", "zeroinferior", "oneinferior",
    "twoinferior",
    // 336
    "threeinferior", "fourinferior", "fiveinferior", "sixinferior", "seveninferior", "eightinferior",
    "nineinferior", "centinferior",
    "dollarinferior", "periodinferior", "commainferior", "Agravesmall", "Aacutesmall", "Acircumflexsmall",
    "Atildesmall", "Adieresissmall",
    "Aringsmall", "AEsmall", "Ccedillasmall", "Egravesmall", "Eacutesmall", "Ecircumflexsmall", "Edieresissmall",
    "Igravesmall",
    "Iacutesmall", "Icircumflexsmall", "Idieresissmall", "Ethsmall", "Ntildesmall", "Ogravesmall", "Oacutesmall",
    "Ocircumflexsmall",
    "Otildesmall", "Odieresissmall", "OEsmall", "Oslashsmall", "Ugravesmall", "Uacutesmall", "Ucircumflexsmall",
    "Udieresissmall",
    "Yacutesmall", "Thornsmall", "Ydieresissmall", "001.000", "001.001", "001.002", "001.003", "Black",
    // 384
    "Bold", "Book", "Light", "Medium", "Regular", "Roman", "Semibold",
};

// Indexed by character code, giving a SID that in turn indexes standard_strings: code 0x41 gives
// 34, which is "A". With 256 entries each unsigned byte is a valid index, but a plain char may be
// negative and has to be converted to unsigned first.
constexpr std::array<std::uint16_t, 256> standard_encoding = make_standard();
// The pairs cover the low codes too, so no ASCII run is added as in make_standard. The same byte
// therefore means something else here: code 97 gives SID 274, Asmall, where StandardEncoding gives
// SID 66, the letter a.
constexpr std::array<std::uint16_t, 256> expert_encoding = code_table(expert_pairs);

// The Expert charset lists the expert glyphs in the order of their codes in
// ExpertEncoding; the subset keeps the figures, fractions and ligatures.
constexpr std::array<std::uint16_t, expert_charset_count> expert_charset = {
    0,   1,   229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 13,  14,  15,  99,  239, 240, 241, 242, 243,
    244, 245, 246, 247, 248, 27,  28,  249, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262,
    263, 264, 265, 266, 109, 110, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281,
    282, 283, 284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 302,
    303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315, 316, 317, 318, 158, 155, 163, 319, 320,
    321, 322, 323, 324, 325, 326, 150, 164, 169, 327, 328, 329, 330, 331, 332, 333, 334, 335, 336, 337, 338,
    339, 340, 341, 342, 343, 344, 345, 346, 347, 348, 349, 350, 351, 352, 353, 354, 355, 356, 357, 358, 359,
    360, 361, 362, 363, 364, 365, 366, 367, 368, 369, 370, 371, 372, 373, 374, 375, 376, 377, 378,
};

// A charset is indexed by glyph number, not by character code, and entry 0 is .notdef. To get from
// a code to a glyph, the SID from the encoding has to be found in the charset: code 47 gives SID
// 99 in ExpertEncoding, which is glyph 11 here but glyph 15 in expert_charset. The SIDs do not
// rise steadily (13 follows 238, 109 follows 266), so a binary search by SID would not work. The
// small capitals, SIDs 274 to 299, are among those left out.
constexpr std::array<std::uint16_t, expert_subset_charset_count> expert_subset_charset = {
    0,   1,   231, 232, 235, 236, 237, 238, 13,  14,  15,  99,  239, 240, 241, 242, 243, 244, 245, 246, 247, 248,
    27,  28,  249, 250, 251, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 109, 110, 267,
    268, 269, 270, 272, 300, 301, 302, 305, 314, 315, 158, 155, 163, 320, 321, 322, 323, 324, 325, 326, 150, 164,
    169, 327, 328, 329, 330, 331, 332, 333, 334, 335, 336, 337, 338, 339, 340, 341, 342, 343, 344, 345, 346,
};

}  // namespace tessary::cff

// A short table would be filled up with empty strings or zeros without a
// word from the compiler; these catch a missed or doubled entry.
namespace {
using namespace tessary::cff;
// Shows that the array is full, not that each name stands at its own SID; the assertions on single
// entries below look at positions.
constexpr bool all_named() {
    // Entry 0 needs no exception, because .notdef is stored as a real name. Elements without an
    // initializer sit at the end of the array, so one missed name would show up as an empty string
    // at index 390.
    for (auto s : standard_strings)
        if (s.empty()) return false;
    return true;
}
// Covers a list that is too short. One that is too long is already refused at the declaration,
// since an array may not have more initializers than elements.
static_assert(all_named());
// These names are spread out so that a shift shows where it began. With one name lost below 229,
// entry 229 would read "Hungarumlautsmall"; with one lost between 230 and 274, the first test
// would still hold and the second would fail. 379 is the first of the version strings and 390 the
// last entry.
static_assert(standard_strings[229] == "exclamsmall" && standard_strings[274] == "Asmall" &&
              standard_strings[379] == "001.000" && standard_strings[390] == "Semibold");
// One probe for each part of make_standard: 0x41 is 65, and 65 - 31 = 34 checks the computed run,
// while 251 is the last pair of standard_upper.
static_assert(standard_encoding[0x41] == 34 && standard_encoding[251] == 149);
// A missed SID would move 378 down one place and leave 0 in the last slot, so testing the last
// entry checks the length of the list. Entry 1 being 1 shows that the list begins with .notdef and
// space, so that glyph numbers start at the right place.
static_assert(expert_charset[expert_charset_count - 1] == 378 && expert_charset[1] == 1);
// The same end test for the subset, whose last SID is 346, commainferior.
static_assert(expert_subset_charset[expert_subset_charset_count - 1] == 346);
}  // namespace
