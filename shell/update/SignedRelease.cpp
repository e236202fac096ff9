/*
 * Signs a file list with Ed25519 and judges a signed one. Signing puts a header, version and
 * expiry into a short statement, appends the list's SHA-256 and signs that text; the signature
 * file carries the statement and the signature, not the digest. Check parses that file, builds the
 * same text again from it and the list at hand, tries the app's keys, and only then weighs expiry
 * and versions. Both directions build the text with StatementLines and SignedBytes, so a change
 * there affects signing and checking alike.
 */
#include "shell/update/SignedRelease.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cctype>
#include <memory>
#include <sstream>

namespace signed_release {

namespace {

// First line of both the signed text and the signature file; with another text here, files signed
// before are refused as malformed.
constexpr const char* kHeader = "gameshell signed release 1";
constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::string Base64(const std::string& raw) {
    // Four characters for each three bytes begun: 32 bytes give 4 * 11 = 44, 64 give 88.
    // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
    std::string out(4 * ((raw.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(raw.data()),
                            int(raw.size()));
    out.resize(size_t(n));
    return out;
}

// The bytes of a base64 text; false when it is not base64 of exactly `expected` bytes.
bool Unbase64(const std::string& text, size_t expected, std::string& raw) {
    if (text.empty() || text.size() % 4 != 0 || text.size() > 4 * ((expected + 2) / 3)) return false;
    // EVP_DecodeBlock skips white space at the ends of its input, so characters outside the
    // alphabet are refused here first.
    for (char ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '+' && ch != '/' && ch != '=') return false;
    raw.assign(3 * text.size() / 4, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()), reinterpret_cast<const unsigned char*>(text.data()),
                            int(text.size()));
    if (n < 0) return false;
    // A 32-byte key is 44 characters with one "=": decoding reports 33 bytes, less 1 gives 32. For
    // a text of nothing but "=", npos wraps round and pad becomes the whole length, which the
    // limit of 2 refuses.
    size_t pad = text.size() - text.find_last_not_of('=') - 1;  // decoding counts the padding as zero bytes
    if (pad > 2 || size_t(n) < pad) return false;
    raw.resize(size_t(n) - pad);
    return raw.size() == expected;
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string StatementLines(const std::string& version, const std::string& expires) {
    return std::string(kHeader) + "\nversion " + version + "\nexpires " + expires + "\n";
}

std::string SignedBytes(const std::string& statement, const std::string& list) {
    return statement + "files.txt sha256 " + Sha256Hex(list) + "\n";
}

Pkey ReadPrivateKey(const std::string& pem, std::string& error) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        error = "not an Ed25519 private key in PEM (make one with gameshell-pack keygen)";
        return nullptr;
    }
    return key;
}

bool Verify(const std::string& publicKey, const std::string& message, const std::string& signature) {
    std::string raw;
    if (!Unbase64(publicKey, kPublicKeyBytes, raw)) return false;
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // The digest argument is null because Ed25519 does its own hashing and takes the message in
    // one call.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // 1 means verified, while a mismatch gives 0 and other errors may be negative, so the result
    // must not be tested as a bool.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

struct SignatureFile {
    std::string version, expires, signature;  // signature raw
};

// Lines after the header may come in any order; of a repeated one the last counts. On false `out`
// may be partly filled.
bool ParseSignatureFile(const std::string& text, SignatureFile& out, std::string& why) {
    std::istringstream in(text);
    std::string header, line;
    std::getline(in, header);
    if (header != kHeader) {
        why = "its first line is not \"" + std::string(kHeader) + "\"";
        return false;
    }
    std::string signature;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t space = line.find(' ');
        std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "version") out.version = value;
        else if (key == "expires") out.expires = value;
        else if (key == "signature") signature = value;
        else {
            why = "it has an unknown line \"" + key + "\"";
            return false;
        }
    }
    if (out.version.empty() || out.expires.empty() || signature.empty()) {
        why = "it lacks its version, expires or signature line";
        return false;
    }
    if (!Unbase64(signature, kSignatureBytes, out.signature)) {
        why = "its signature is not the base64 of 64 bytes";
        return false;
    }
    return true;
}

Verdict Fail(std::string check, std::string why, std::string version = "") {
    return Verdict{false, std::move(check), std::move(why), std::move(version)};
}

}  // namespace

bool GenerateKey(KeyPair& out, std::string& error) {
    EVP_PKEY* made = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1) {
        error = "OpenSSL could not make an Ed25519 key";
        return false;
    }
    Pkey key(made);
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        error = "OpenSSL could not write the private key";
        return false;
    }
    // `data` points into the buffer of the BIO and has no closing NUL, so it is copied by length
    // while `bio` lives.
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    out.privatePem.assign(data, size_t(size));
    // Derives the public key by reading the new PEM back, so a pair reported as made has been
    // parsed once. If this fails, privatePem is already filled.
    return PublicKeyOf(out.privatePem, out.publicKey, error);
}

bool PublicKeyOf(const std::string& privatePem, std::string& publicKey, std::string& error) {
    Pkey key = ReadPrivateKey(privatePem, error);
    if (!key) return false;
    std::string raw(kPublicKeyBytes, '\0');
    size_t size = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size) != 1 || size != kPublicKeyBytes) {
        error = "OpenSSL could not read the public half of the key";
        return false;
    }
    publicKey = Base64(raw);
    return true;
}

bool SignList(const std::string& privatePem, const std::string& list, const std::string& version, std::time_t expires,
              std::string& signatureFile, std::string& error) {
    // The statement is made of lines, so a line break in the version would add one to it, and the
    // file would read back differently from what was signed.
    if (version.empty() || version.find_first_of(" \r\n") != std::string::npos) {
        error = "a content version is one word, such as 3 (got \"" + version + "\")";
        return false;
    }
    Pkey key = ReadPrivateKey(privatePem, error);
    if (!key) return false;
    std::string statement = StatementLines(version, UtcText(expires));
    std::string message = SignedBytes(statement, list);
    std::string signature(kSignatureBytes, '\0');
    size_t size = signature.size();
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        error = "OpenSSL could not sign the file list";
        return false;
    }
    // The digest is left out: whoever checks computes it from the list received.
    signatureFile = statement + "signature " + Base64(signature) + "\n";
    return true;
}

bool IsPublicKey(const std::string& key, std::string& why) {
    std::string raw;
    if (Unbase64(key, kPublicKeyBytes, raw)) return true;
    why = "\"" + key + "\" is not a public key (the base64 of 32 bytes, as gameshell-pack keygen writes it to NAME.pub)";
    return false;
}

// Compares part by part between the dots, as numbers where both are: "1.10" is above "1.9" since
// 10 > 9. A missing part counts as "0", so "2" equals "2.0". Parts that are not both numbers
// compare as text.
int CompareVersions(const std::string& a, const std::string& b) {
    auto part = [](const std::string& s, size_t& at) {
        size_t dot = s.find('.', at);
        std::string p = s.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        at = dot == std::string::npos ? s.size() : dot + 1;
        return p;
    };
    auto numeric = [](const std::string& p) {
        // At most 18 digits, which fit a long long, so stoll cannot throw.
        return !p.empty() && p.size() < 19 && p.find_first_not_of("0123456789") == std::string::npos;
    };
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        std::string x = i < a.size() ? part(a, i) : "0", y = j < b.size() ? part(b, j) : "0";
        if (numeric(x) && numeric(y)) {
            long long u = std::stoll(x), v = std::stoll(y);
            if (u != v) return u < v ? -1 : 1;
        } else if (int c = x.compare(y); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    return 0;
}

// The first check that fails names the verdict. The signature comes before expiry and versions, so
// these are judged on values the key's holder signed.
Verdict Check(const std::string& list, const std::string* signature, const Expectations& expect) {
    if (!signature) return Fail("missing", "the server has no " + std::string(kSignatureFile) + " beside the file list");
    SignatureFile file;
    std::string why;
    if (!ParseSignatureFile(*signature, file, why)) return Fail("malformed", std::string(kSignatureFile) + " is not a signature file: " + why);
    std::string message = SignedBytes(StatementLines(file.version, file.expires), list);
    bool verified = false;
    // One matching key is enough; with no keys `verified` stays false and the list is refused.
    for (auto& key : expect.keys) verified = verified || Verify(key, message, file.signature);
    if (!verified)
        return Fail("signature",
                    "the signature does not verify with any of the app's " + std::to_string(expect.keys.size()) +
                        " content key(s): the file list or its statement was changed, or another key signed it",
                    file.version);
    std::time_t expires = 0;
    if (!ParseUtc(file.expires, expires)) return Fail("malformed", "its expiry \"" + file.expires + "\" is not a UTC time", file.version);
    // A `now` of 0 turns this check off. The expiry second itself still passes.
    if (expect.now != 0 && expect.now > expires)
        return Fail("expired", "the release expired at " + file.expires + " (now " + UtcText(expect.now) + "); sign it again", file.version);
    // Compared as text, unlike the check below: "3" and "3.0" differ here.
    if (!expect.offered.empty() && file.version != expect.offered)
        return Fail("version", "the list is signed as version " + file.version + " but the server offered version " + expect.offered,
                    file.version);
    // An equal version passes; a signed 2 against an installed 3 compares as -1 and is refused. An
    // empty `installed` skips the check.
    if (!expect.installed.empty() && CompareVersions(file.version, expect.installed) < 0)
        return Fail("replay", "version " + file.version + " is older than the installed version " + expect.installed +
                                  " (a replayed release; to go back, sign the older content as a newer version)",
                    file.version);
    return Verdict{true, "", "", file.version};
}

std::string UtcText(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

bool ParseUtc(const std::string& text, std::time_t& out) {
    std::tm tm{};
    char z = 0;
    int n = 0;
    // %n is not counted in the 7 and gives the characters read, so text after the Z is refused:
    // "2030-01-02T03:04:05Z" reads 20, and one more character would make the size 21.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec, &z, &n) != 7 ||
        z != 'Z' || size_t(n) != text.size())
        return false;
    // struct tm counts years from 1900 and months from 0: 2030-01 becomes 130 and 0.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // Reads the fields as UTC, as UtcText writes them; mktime would shift them by the local zone.
    out = timegm(&tm);
    return true;
}

}  // namespace signed_release
