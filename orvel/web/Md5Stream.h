#pragma once
// MD5 of a byte stream fed block by block. Small streams are hashed inline; once a stream grows
// past a few MiB the hashing moves to a thread of its own, so a download and its digest overlap
// instead of adding up.
#include <memory>
#include <string>

struct evp_md_st;

namespace orvel::web {

// OpenSSL's MD5, fetched once (an implicit fetch per digest costs more than hashing a small file).
const evp_md_st* Md5Algorithm();
// A digest as lowercase hexadecimal digits.
std::string DigestHex(const unsigned char* digest, unsigned length);

class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;

    void Update(const void* data, size_t length);
    // 32 lowercase hexadecimal digits. The stream takes no more data afterwards.
    std::string Final();

    // One-shot digest of a buffer.
    static std::string Of(const void* data, size_t length);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvel::web
