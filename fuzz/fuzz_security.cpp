// The security handler: an encryption dictionary, the document's first
// /ID string and data to decrypt.  The first byte is the length of the
// /ID string that follows; then the dictionary's text, read as a value;
// what follows the value is the data.  When the dictionary opens, the data
// is decrypted by every method as strings and streams of an object are,
// and a value holding it as a string has its strings decrypted.
#include <string_view>
#include <vector>

#include "document/security.h"
#include "document/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessary;
    if (size < 1 || size - 1 < data[0]) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::string_view id0 = all.substr(1, data[0]);
    const std::string_view rest = all.substr(1 + data[0]);
    pdf_value dict;
    std::int64_t pos = 0;
    if (!pdf_parse(rest, pos, dict)) return 0;
    const std::string_view tail = rest.substr(static_cast<std::size_t>(pos));
    security s;
    std::string what;
    const security_result r = security_open(dict, id0, s, what);
    // Opened exactly when active, and a refusal always names its cause.
    if ((r == security_result::opened) != s.active) __builtin_trap();
    if (r == security_result::unsupported && what.empty()) __builtin_trap();
    if (!s.active) return 0;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size());
    std::vector<std::uint8_t> out;
    for (crypt_method m : {crypt_method::identity, crypt_method::rc4, crypt_method::aesv2, crypt_method::aesv3}) {
        // A failure leaves nothing behind; RC4 and the identity keep the
        // length, AES takes away the vector and at most one block.
        const bool ok = security_decrypt(s, m, 7, 0, bytes, out);
        if (!ok && !out.empty()) __builtin_trap();
        if (ok && (m == crypt_method::identity || m == crypt_method::rc4) && out.size() != bytes.size()) __builtin_trap();
        if (ok && m != crypt_method::identity && m != crypt_method::rc4 && out.size() > bytes.size()) __builtin_trap();
    }
    pdf_value v;
    v.k = pdf_value::kind::array;
    v.items.resize(2);
    v.items[0].k = pdf_value::kind::string;
    v.items[0].bytes = std::string(tail);
    v.items[1] = dict;
    security_decrypt_strings(s, 12, 3, v);
    return 0;
}
