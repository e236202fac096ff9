#pragma once
// Signed releases: a detached signature beside a content version's file list, so that no server,
// CDN or proxy on the way can change what the shell runs.
//
// The signature file ("files.txt.sig") carries a statement and an Ed25519 signature of it:
//
//   gameshell signed release 1
//   version 3
//   expires 2027-02-01T00:00:00Z
//   signature <base64 of the 64-byte signature>
//
// The bytes signed are the statement's first three lines followed by
// "files.txt sha256 <hex digest of the file list's bytes>\n", so the signature covers the list
// byte for byte, the content version it is and the time after which it is no longer taken. Every
// file of the release is checked against the list's MD5 as it arrives, so the list vouches for
// the rest (docs/update.md says what that covers and what it does not).
//
// Public keys are written as the base64 of their 32 raw bytes (one line, easy to paste into the
// app's configuration); private keys as PKCS#8 PEM, as OpenSSL's own tools read them.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace signed_release {

constexpr const char* kSignatureFile = "files.txt.sig";
// A signature file is a few lines: more than this is not one.
constexpr size_t kMaxSignatureBytes = 4096;

// ---- keys and signatures (the packer's side) ---------------------------------------------------

struct KeyPair {
    std::string privatePem;
    std::string publicKey;  // base64 of the raw public key
};
bool GenerateKey(KeyPair& out, std::string& error);
// The public key of a private key, as written in the app's configuration.
bool PublicKeyOf(const std::string& privatePem, std::string& publicKey, std::string& error);

// The text of a signature file for `list` (the file list's bytes) as content version `version`,
// taken until `expires`.
bool SignList(const std::string& privatePem, const std::string& list, const std::string& version, std::time_t expires,
              std::string& signatureFile, std::string& error);

// ---- the check (the shell's side) --------------------------------------------------------------

// True when `key` is a public key as the configuration writes it; otherwise false with the reason.
bool IsPublicKey(const std::string& key, std::string& why);

// Orders content versions: dot-separated numbers compare as numbers ("2" < "10", "1.9" < "1.10"),
// any other part as text. Negative, zero or positive as with strcmp.
int CompareVersions(const std::string& a, const std::string& b);

struct Verdict {
    bool ok = false;
    // The check that failed: "missing", "malformed", "signature", "expired", "version", "replay".
    std::string check;
    std::string why;      // a sentence for the log
    std::string version;  // the signed content version (when the statement could be read)
};

struct Expectations {
    std::vector<std::string> keys;  // any of them may have signed the release
    std::string offered;            // the version the version server answered ("": any)
    std::string installed;          // the signed version installed last ("": none)
    std::time_t now = 0;            // 0: no expiry check
};

// Checks a downloaded file list against its signature file (`signature` null: none was there).
Verdict Check(const std::string& list, const std::string* signature, const Expectations& expect);

// "2027-02-01T00:00:00Z" and back; false when the text is not such a time.
std::string UtcText(std::time_t t);
bool ParseUtc(const std::string& text, std::time_t& out);

}  // namespace signed_release
