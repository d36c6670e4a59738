// The standard security handler: an encrypted document opened with the
// empty user password, as viewers open statements, invoices and forms that
// carry only an owner password, and the decryption of its strings and
// streams.
//
// Opening reads the encryption dictionary, derives the file key and checks
// it against /U; nothing is decrypted until a string or a stream is read.
// Every object has its own key (revisions 2 to 4: the file key mixed with
// the object's number and generation; revisions 5 and 6: the file key
// itself).
//
// Format notes:
//   - /V 1 is RC4 with a 40-bit key, /V 2 RC4 with /Length bits (40 to
//     128), /V 4 and /V 5 name crypt filters: /CF maps names to methods
//     (/CFM /V2 RC4, /AESV2 AES-128, /AESV3 AES-256), /StmF is the one for
//     streams and /StrF the one for strings, /Identity means none, and both
//     default to /Identity.
//   - AES data starts with its 16-byte initialisation vector and ends in
//     padding; RC4 keeps the length.
//   - The encryption dictionary's own strings, the trailer's /ID and
//     cross-reference streams are never encrypted; objects of an object
//     stream are decrypted with the stream, not again.
//   - With /EncryptMetadata false (revision 4 and up) metadata streams are
//     stored in clear and the key derivation takes four bytes of 0xFF more.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode/aes.h"
#include "document/value.h"

namespace tessary {

enum class crypt_method : std::uint8_t { identity, rc4, aesv2, aesv3 };

struct crypt_filter {
    std::string name;
    crypt_method method = crypt_method::identity;
};

struct security {
    bool active = false;
    std::int32_t revision = 0;
    std::vector<std::uint8_t> key;  // the file key, 5 to 32 bytes
    aes_key expanded;               // the file key expanded, for AES-256 (which uses it for every object)
    crypt_method strings = crypt_method::identity;
    crypt_method streams = crypt_method::identity;
    std::vector<crypt_filter> filters;  // /CF, by name
    bool encrypt_metadata = true;
    std::int64_t dict_object = 0;  // the encryption dictionary's object, 0 when direct
};

enum class security_result : std::uint8_t { opened, needs_password, unsupported };

// Opens the encryption dictionary `encrypt` (its entries and the
// dictionaries of /CF already resolved) with the empty user password; id0
// is the first string of the trailer's /ID.  On opened, out is active;
// otherwise out is inactive and, for unsupported, `what` names what is not
// supported ("handler /PubSec", "V 3", "R 7", "crypt filter method /None",
// ...).  Never throws.
security_result security_open(const pdf_value& encrypt, std::string_view id0, security& out, std::string& what);

// The method of the crypt filter of that name (/Identity included); false
// when the document defines no such filter.
bool security_filter(const security& s, std::string_view name, crypt_method& out);

// Decrypts data of object num, generation gen, by method m into out
// (replaced).  False when the data cannot be decrypted (AES data that is
// not whole blocks after its vector) or memory runs out; out is then
// empty.  The identity method copies.
bool security_decrypt(const security& s, crypt_method m, std::int64_t num, std::int64_t gen,
                      std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

// Decrypts every string of v (arrays and dictionaries included) as strings
// of object num, generation gen, are encrypted.  A string that cannot be
// decrypted is left as it is.
void security_decrypt_strings(const security& s, std::int64_t num, std::int64_t gen, pdf_value& v);

}  // namespace tessary
