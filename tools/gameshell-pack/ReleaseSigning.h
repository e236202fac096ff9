#pragma once
// Keys and signatures of releases for gameshell-pack: `keygen` makes a key pair, `content --sign`
// and `sign` write the detached signature beside a built content's files.txt (format:
// shell/update/SignedRelease.h; how a team uses them: docs/update.md, "Signed releases").
#include <string>

namespace pack {

// Writes PREFIX.key (the private key, readable by its owner only) and PREFIX.pub (the public
// key, one line as the app's "contentKeys" takes it). Refuses to overwrite an existing key.
bool MakeKeyPair(const std::string& prefix, std::string& publicKey, std::string& error);

struct SignOptions {
    std::string key;      // the private key file
    std::string version;  // the content version; "" takes the content folder's name
    int expiresInDays = 90;
};

// Signs `contentDir`/files.txt, writing `contentDir`/files.txt.sig.
bool SignContent(const std::string& contentDir, const SignOptions& options, std::string& error);

}  // namespace pack
