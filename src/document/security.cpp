// The standard security handler with the empty user password: the file
// key of revisions 2 to 6 and the decryption of strings and streams.
#include "document/security.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "decode/aes.h"
#include "decode/md5.h"
#include "decode/rc4.h"
#include "decode/sha2.h"

namespace tessary {

namespace {

using bytes = std::span<const std::uint8_t>;

// The 32 bytes a password is padded with; the empty password is this
// string itself.
constexpr std::array<std::uint8_t, 32> password_pad = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A,
};

bytes as_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// The string value of key, or empty.
std::string_view string_of(const pdf_value& dict, std::string_view key) {
    const pdf_value* v = pdf_get(dict, key);
    return v && v->k == pdf_value::kind::string ? std::string_view(v->bytes) : std::string_view();
}

// The integer value of key, or `otherwise` (also for a real or a number
// out of the 32-bit range).
std::int64_t int_of(const pdf_value& dict, std::string_view key, std::int64_t otherwise) {
    const pdf_value* v = pdf_get(dict, key);
    if (!v || v->k != pdf_value::kind::integer) return otherwise;
    return v->integer;
}

std::string name_of(const pdf_value& dict, std::string_view key, std::string_view otherwise) {
    const pdf_value* v = pdf_get(dict, key);
    return std::string(v && v->k == pdf_value::kind::name ? std::string_view(v->bytes) : otherwise);
}

// The key of revisions 2 to 4 from the padded empty password: /O, /P, the
// document's first /ID and, for unencrypted metadata, four bytes of 0xFF;
// from revision 3 on the digest is taken again 50 times over its first n
// bytes.
std::vector<std::uint8_t> key_r2_to_r4(std::int32_t revision, std::size_t n, std::string_view o, std::int64_t p,
                                       std::string_view id0, bool encrypt_metadata) {
    md5_state st;
    md5_init(st);
    md5_update(st, password_pad);
    md5_update(st, as_bytes(o.substr(0, 32)));
    const auto perms = static_cast<std::uint32_t>(static_cast<std::uint64_t>(p));
    const std::array<std::uint8_t, 4> le = {static_cast<std::uint8_t>(perms), static_cast<std::uint8_t>(perms >> 8),
                                            static_cast<std::uint8_t>(perms >> 16),
                                            static_cast<std::uint8_t>(perms >> 24)};
    md5_update(st, le);
    md5_update(st, as_bytes(id0));
    if (revision >= 4 && !encrypt_metadata) {
        constexpr std::array<std::uint8_t, 4> ff = {0xFF, 0xFF, 0xFF, 0xFF};
        md5_update(st, ff);
    }
    std::array<std::uint8_t, 16> h = md5_final(st);
    if (revision >= 3)
        for (int k = 0; k < 50; ++k) h = md5(bytes(h.data(), n));
    return {h.begin(), h.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Whether key opens the document whose /U is u: revision 2 encrypts the
// pad itself with the key; revision 3 and 4 the digest of the pad and the
// /ID, twenty times with the key's bytes XORed with the round, and compare
// the first 16 bytes.
bool user_key_matches(std::int32_t revision, const std::vector<std::uint8_t>& key, std::string_view u,
                      std::string_view id0) {
    if (revision == 2) {
        std::array<std::uint8_t, 32> x{};
        rc4(key, password_pad, x);
        return u.size() >= 32 && std::memcmp(x.data(), u.data(), 32) == 0;
    }
    md5_state st;
    md5_init(st);
    md5_update(st, password_pad);
    md5_update(st, as_bytes(id0));
    std::array<std::uint8_t, 16> x = md5_final(st);
    std::vector<std::uint8_t> round_key(key.size());
    for (int round = 0; round < 20; ++round) {
        for (std::size_t k = 0; k < key.size(); ++k) round_key[k] = static_cast<std::uint8_t>(key[k] ^ round);
        rc4(round_key, x, x);
    }
    return u.size() >= 16 && std::memcmp(x.data(), u.data(), 16) == 0;
}

// Revision 6's password hash over password, salt and user data: SHA-256
// first, then rounds of AES-128 over 64 copies of (password, hash, user
// data), each round's digest chosen by the encrypted bytes (SHA-256, -384
// or -512 by their first 16 bytes modulo 3), at least 64 rounds and then
// on until the last encrypted byte is at most the round count less 32.
std::array<std::uint8_t, 32> hash_r6(bytes password, bytes salt, bytes udata) {
    std::vector<std::uint8_t> k(password.begin(), password.end());
    k.insert(k.end(), salt.begin(), salt.end());
    k.insert(k.end(), udata.begin(), udata.end());
    const std::array<std::uint8_t, 32> first = sha256(k);
    k.assign(first.begin(), first.end());
    std::vector<std::uint8_t> k1, e;
    for (int round = 0;; ++round) {
        if (round >= 64 && !e.empty() && e.back() <= round - 32) break;
        k1.clear();
        for (int copy = 0; copy < 64; ++copy) {
            k1.insert(k1.end(), password.begin(), password.end());
            k1.insert(k1.end(), k.begin(), k.end());
            k1.insert(k1.end(), udata.begin(), udata.end());
        }
        aes_key aes;
        aes_expand_key(bytes(k.data(), 16), aes);
        e.assign(k1.size(), 0);
        aes_cbc_encrypt(aes, k.data() + 16, k1, e);
        unsigned sum = 0;
        for (int b = 0; b < 16; ++b) sum += e[static_cast<std::size_t>(b)];
        switch (sum % 3) {
            case 0: {
                const auto h = sha256(e);
                k.assign(h.begin(), h.end());
                break;
            }
            case 1: {
                const auto h = sha384(e);
                k.assign(h.begin(), h.end());
                break;
            }
            default: {
                const auto h = sha512(e);
                k.assign(h.begin(), h.end());
                break;
            }
        }
    }
    std::array<std::uint8_t, 32> out{};
    std::copy_n(k.begin(), 32, out.begin());
    return out;
}

// The hash of revision 5 (one SHA-256) or 6 (hash_r6) of the empty
// password with salt and no user data.
std::array<std::uint8_t, 32> password_hash(std::int32_t revision, bytes salt) {
    if (revision == 5) return sha256(salt);
    return hash_r6({}, salt, {});
}

// The method a crypt filter method name gives; false for /None and any
// name not defined.
bool method_of(std::string_view cfm, std::int64_t version, crypt_method& out) {
    if (cfm == "V2") {
        out = crypt_method::rc4;
    } else if (cfm == "AESV2") {
        out = crypt_method::aesv2;
    } else if (cfm == "AESV3" && version == 5) {
        out = crypt_method::aesv3;
    } else {
        return false;
    }
    return true;
}

security_result fail(security& out, std::string& what, std::string why) {
    out = security{};
    what = std::move(why);
    return security_result::unsupported;
}

// The methods of strings and streams: one for everything below /V 4,
// crypt filters from it on.  False, after fail(), when /StmF or /StrF names
// a filter the document does not define or one of a method not supported.
bool read_methods(const pdf_value& encrypt, std::int64_t v, security& out, std::string& what) {
    if (v < 4) {
        out.streams = out.strings = crypt_method::rc4;
        return true;
    }
    out.filters.push_back({"Identity", crypt_method::identity});
    if (const pdf_value* cf = pdf_get(encrypt, "CF"); cf && cf->k == pdf_value::kind::dict) {
        for (const pdf_entry& f : cf->entries) {
            if (f.key == "Identity" || f.value.k != pdf_value::kind::dict) continue;
            crypt_method m;
            // A filter of an unknown method is kept out of the table:
            // using it is what is unsupported.
            if (method_of(name_of(f.value, "CFM", "None"), v, m)) out.filters.push_back({f.key, m});
        }
    }
    for (const auto& [key, slot] : {std::pair{"StmF", &out.streams}, std::pair{"StrF", &out.strings}}) {
        const std::string name = name_of(encrypt, key, "Identity");
        if (!security_filter(out, name, *slot)) {
            const pdf_value* cf = pdf_get(encrypt, "CF");
            const pdf_value* f = cf && cf->k == pdf_value::kind::dict ? pdf_get(*cf, name) : nullptr;
            if (!f || f->k != pdf_value::kind::dict)
                fail(out, what, "crypt filter /" + name);
            else
                fail(out, what, "crypt filter method /" + name_of(*f, "CFM", "None"));
            return false;
        }
    }
    return true;
}

// The file key of revisions 2 to 4, from the padded empty password, /O,
// /P and the /ID, checked against /U.
security_result file_key_r2_to_r4(const pdf_value& encrypt, std::int64_t v, std::string_view id0, security& out,
                                  std::string& what) {
    const std::string_view o = string_of(encrypt, "O"), u = string_of(encrypt, "U");
    std::size_t n = 5;
    if (out.revision >= 3) {
        const std::int64_t bits = int_of(encrypt, "Length", v == 4 ? 128 : 40);
        if (bits < 40 || bits > 128 || bits % 8 != 0) return fail(out, what, "key length " + std::to_string(bits));
        n = static_cast<std::size_t>(bits / 8);
    }
    if (o.size() < 32 || u.size() < 16 || (out.revision == 2 && u.size() < 32))
        return fail(out, what, "/O or /U of the wrong length");
    out.key = key_r2_to_r4(out.revision, n, o, int_of(encrypt, "P", 0), id0, out.encrypt_metadata);
    if (!user_key_matches(out.revision, out.key, u, id0)) {
        out = security{};
        return security_result::needs_password;
    }
    return security_result::opened;
}

// The file key of revisions 5 and 6: /UE decrypted with the hash of the
// password and the key salt, from a vector of zeros and without padding,
// checked by /Perms or else by /U.
security_result file_key_r5_r6(const pdf_value& encrypt, security& out, std::string& what) {
    const std::string_view u = string_of(encrypt, "U"), ue = string_of(encrypt, "UE");
    if (u.size() < 48 || ue.size() < 32) return fail(out, what, "/U or /UE of the wrong length");
    const auto intermediate = password_hash(out.revision, as_bytes(u.substr(40, 8)));
    aes_key aes;
    aes_expand_key(intermediate, aes);
    const std::array<std::uint8_t, 16> zero_iv{};
    out.key.assign(32, 0);
    aes_cbc_decrypt(aes, zero_iv.data(), as_bytes(ue.substr(0, 32)), out.key);
    aes_expand_key(out.key, out.expanded);
    // /Perms decrypted with that key holds "adb" at bytes 9 to 11 when the
    // password was the one: that check costs one block where the password's
    // own check costs a second hash, which is taken only when /Perms does
    // not say so (a damaged /Perms does not lock out a file whose password
    // is right).
    const std::string_view perms = string_of(encrypt, "Perms");
    bool known = false;
    if (perms.size() >= 16) {
        std::array<std::uint8_t, 16> p{};
        aes_decrypt_block(out.expanded, reinterpret_cast<const std::uint8_t*>(perms.data()), p.data());
        known = p[9] == 'a' && p[10] == 'd' && p[11] == 'b';
    }
    if (!known) {
        const auto check = password_hash(out.revision, as_bytes(u.substr(32, 8)));
        if (std::memcmp(check.data(), u.data(), 32) != 0) {
            out = security{};
            return security_result::needs_password;
        }
    }
    return security_result::opened;
}

// The handler, /V and /R first, then the methods, then the file key.
security_result open(const pdf_value& encrypt, std::string_view id0, security& out, std::string& what) {
    out = security{};
    const std::string handler = name_of(encrypt, "Filter", "");
    if (handler != "Standard") return fail(out, what, "handler /" + handler);
    const std::int64_t v = int_of(encrypt, "V", 0), r = int_of(encrypt, "R", 0);
    if (v != 1 && v != 2 && v != 4 && v != 5) return fail(out, what, "V " + std::to_string(v));
    const bool old_r = r >= 2 && r <= 4 && v <= 4, new_r = (r == 5 || r == 6) && v == 5;
    if (!old_r && !new_r) return fail(out, what, "R " + std::to_string(r));
    out.revision = static_cast<std::int32_t>(r);
    if (const pdf_value* m = pdf_get(encrypt, "EncryptMetadata"); m && m->k == pdf_value::kind::boolean && v >= 4)
        out.encrypt_metadata = m->boolean;
    if (!read_methods(encrypt, v, out, what)) return security_result::unsupported;
    const security_result key =
        old_r ? file_key_r2_to_r4(encrypt, v, id0, out, what) : file_key_r5_r6(encrypt, out, what);
    if (key == security_result::opened) out.active = true;
    return key;
}

// The key of object num, generation gen: the file key followed by the
// low three bytes of the number, the low two of the generation and, for
// AES, "sAlT", digested, and cut to the file key's length plus 5 (at most
// 16).  Revisions 5 and 6 use the file key itself.
std::vector<std::uint8_t> object_key(const security& s, crypt_method m, std::int64_t num, std::int64_t gen) {
    if (m == crypt_method::aesv3) return s.key;
    md5_state st;
    md5_init(st);
    md5_update(st, s.key);
    const auto n = static_cast<std::uint64_t>(num), g = static_cast<std::uint64_t>(gen);
    const std::array<std::uint8_t, 5> tail = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                              static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(g),
                                              static_cast<std::uint8_t>(g >> 8)};
    md5_update(st, tail);
    if (m == crypt_method::aesv2) {
        constexpr std::array<std::uint8_t, 4> salt = {'s', 'A', 'l', 'T'};
        md5_update(st, salt);
    }
    const std::array<std::uint8_t, 16> h = md5_final(st);
    const std::size_t len = std::min<std::size_t>(s.key.size() + 5, 16);
    return {h.begin(), h.begin() + static_cast<std::ptrdiff_t>(len)};
}

void decrypt_strings(const security& s, std::int64_t num, std::int64_t gen, pdf_value& v,
                     std::vector<std::uint8_t>& scratch) {
    switch (v.k) {
        case pdf_value::kind::string:
            if (security_decrypt(s, s.strings, num, gen, as_bytes(v.bytes), scratch))
                v.bytes.assign(reinterpret_cast<const char*>(scratch.data()), scratch.size());
            break;
        case pdf_value::kind::array:
            for (pdf_value& item : v.items) decrypt_strings(s, num, gen, item, scratch);
            break;
        case pdf_value::kind::dict:
            for (pdf_entry& e : v.entries) decrypt_strings(s, num, gen, e.value, scratch);
            break;
        default:
            break;
    }
}

}  // namespace

security_result security_open(const pdf_value& encrypt, std::string_view id0, security& out, std::string& what) {
    try {
        return open(encrypt, id0, out, what);
    } catch (const std::bad_alloc&) {
        return fail(out, what, "out of memory");
    }
}

bool security_filter(const security& s, std::string_view name, crypt_method& out) {
    for (const crypt_filter& f : s.filters) {
        if (f.name == name) {
            out = f.method;
            return true;
        }
    }
    return false;
}

bool security_decrypt(const security& s, crypt_method m, std::int64_t num, std::int64_t gen,
                      std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    try {
        out.clear();
        switch (m) {
            case crypt_method::identity:
                out.assign(data.begin(), data.end());
                return true;
            case crypt_method::rc4: {
                const std::vector<std::uint8_t> key = object_key(s, m, num, gen);
                out.resize(data.size());
                rc4(key, data, out);
                return true;
            }
            case crypt_method::aesv2:
            case crypt_method::aesv3:
                // Nothing, or a vector alone, is the empty text.
                if (data.size() == 0 || data.size() == 16) return true;
                if (m == crypt_method::aesv3) return aes_cbc_decrypt_pdf(s.expanded, data, out);
                return aes_cbc_decrypt_pdf(object_key(s, m, num, gen), data, out);
        }
    } catch (const std::bad_alloc&) {
        out.clear();
    }
    return false;
}

void security_decrypt_strings(const security& s, std::int64_t num, std::int64_t gen, pdf_value& v) {
    if (!s.active || s.strings == crypt_method::identity) return;
    try {
        std::vector<std::uint8_t> scratch;
        decrypt_strings(s, num, gen, v, scratch);
    } catch (const std::bad_alloc&) {
        // What was decrypted stays so; the rest is left as read.
    }
}

}  // namespace tessary
