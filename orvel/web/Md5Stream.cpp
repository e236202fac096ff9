/*
 * Hashes a byte stream with OpenSSL's MD5, at first on the caller's thread and, once more than 4
 * MiB has been fed, on a worker thread that takes copied blocks from a bounded queue. The digest
 * context has one user at a time: the caller until the thread starts, then the thread until Stop
 * has joined it, then Final. That hand-over is why the context needs no lock of its own. Update
 * reads fed and thread without locking, so one stream must be fed and finished by one thread at a
 * time.
 */
#include "orvel/web/Md5Stream.h"

#include <openssl/evp.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace orvel::web {

const EVP_MD* Md5Algorithm() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

// The high half of a byte comes first: 0xA7 becomes "a7".
std::string DigestHex(const unsigned char* digest, unsigned length) {
    static const char* hex = "0123456789abcdef";
    std::string out(length * 2, '0');
    for (unsigned i = 0; i < length; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    return out;
}
namespace {

constexpr size_t kInlineLimit = 4u << 20;   // hashed on the caller's thread up to here
constexpr size_t kMaxQueued = 32u << 20;    // the feeder waits while this much is queued

const EVP_MD* Md5() { return Md5Algorithm(); }

std::string Hex(const unsigned char* digest, unsigned len) { return DigestHex(digest, len); }

}  // namespace

struct Md5Stream::Impl {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t fed = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> queue;
    size_t queued = 0;
    bool closing = false;

    Impl() { EVP_DigestInit_ex(ctx, Md5(), nullptr); }
    ~Impl() {
        Stop();
        EVP_MD_CTX_free(ctx);
    }
    // Closing drops no data, because Loop leaves only when the queue is empty as well. Once
    // joined, or if no thread was started, a call returns at once.
    void Stop() {
        if (!thread.joinable()) return;
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        changed.notify_all();
        thread.join();
    }
    void Loop() {
        for (;;) {
            std::string block;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return closing || !queue.empty(); });
                if (queue.empty()) return;
                block = std::move(queue.front());
                queue.pop_front();
                queued -= block.size();
            }
            changed.notify_all();
            // Hashing runs outside the lock, so the feeder can queue the next block meanwhile.
            EVP_DigestUpdate(ctx, block.data(), block.size());
        }
    }
};

Md5Stream::Md5Stream() : impl_(std::make_unique<Impl>()) {}
Md5Stream::~Md5Stream() = default;

void Md5Stream::Update(const void* data, size_t length) {
    Impl& m = *impl_;
    m.fed += length;
    if (!m.thread.joinable() && m.fed <= kInlineLimit) {
        EVP_DigestUpdate(m.ctx, data, length);
        return;
    }
    if (!m.thread.joinable()) m.thread = std::thread([&m] { m.Loop(); });
    std::unique_lock lock(m.mutex);
    // Tested before the block is added, so the queue may pass 32 MiB by up to one block, and a
    // block larger than the limit still gets in.
    m.changed.wait(lock, [&] { return m.queued < kMaxQueued; });
    m.queue.emplace_back(static_cast<const char*>(data), length);
    m.queued += length;
    lock.unlock();
    m.changed.notify_all();
}

std::string Md5Stream::Final() {
    impl_->Stop();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(impl_->ctx, digest, &len);
    return Hex(digest, len);
}

std::string Md5Stream::Of(const void* data, size_t length) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, Md5(), nullptr);
    EVP_DigestUpdate(ctx, data, length);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx, digest, &len);
    EVP_MD_CTX_free(ctx);
    return Hex(digest, len);
}

}  // namespace orvel::web
