/*
 * Rebuilds one file in place from its present bytes and a zstd patch. The present file is mapped
 * and matched against the base digest first; then the patch is decoded in chunks with that mapping
 * as the decoder's prefix, while the output goes to a temporary beside the file and into a running
 * MD5. The rename over the file comes last, after size, digest and close have passed. Small owner
 * types release descriptors, mapping and decoder on the many early returns.
 */
#include "shell/update/PatchApply.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "orvel/web/Md5Stream.h"

namespace {

using Kind = PatchOutcome::Kind;

PatchOutcome Fail(Kind kind, std::string message) { return PatchOutcome{kind, std::move(message)}; }

PatchOutcome WriteFailed(int e, const std::string& what) {
    return Fail(e == ENOSPC || e == EDQUOT ? Kind::NoSpace : Kind::Write, what + ": " + std::strerror(e));
}

// Closes its descriptor on whichever return leaves the scope; -1 means there is nothing to close.
// A copy would close the same number twice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The bytes of a regular file, mapped read-only (an empty file maps to nothing).
struct Mapped {
    // Stays null for an empty file, which mmap would refuse, so the destructor has nothing to
    // unmap.
    const void* data = nullptr;
    size_t size = 0;
    ~Mapped() {
        if (data) ::munmap(const_cast<void*>(data), size);
    }
};

struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// write may take fewer bytes than asked: of 131072 it may take 65536, and the loop goes on with
// the other 65536. An interrupted call is repeated; `error` is set only on false.
bool WriteAll(int fd, const char* data, size_t n, int& error) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += w;
        n -= size_t(w);
    }
    return true;
}

// Decodes the patch against `base` into `out`, checking size and digest on the way.
PatchOutcome Decode(const Mapped& base, int patchFd, int out, const std::string& targetMd5, int64_t targetSize,
                    const std::string& outName) {
    std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
    if (!dctx) return Fail(Kind::BadPatch, "no memory for the patch decoder");
    ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, kMaxPatchWindowLog);
    // The prefix is referenced, not copied, so the mapping must outlive the decoding. An empty
    // base has no pointer to give and is decoded without a prefix.
    if (base.size > 0 && ZSTD_isError(ZSTD_DCtx_refPrefix(dctx.get(), base.data, base.size)))
        return Fail(Kind::BadPatch, "the decoder does not take the base");

    std::vector<char> in(ZSTD_DStreamInSize()), outBuf(ZSTD_DStreamOutSize());
    orvel::web::Md5Stream md5;
    int64_t written = 0;
    // Starting at 1 makes an empty patch file count as an unfinished frame, which is reported as
    // cut short below.
    size_t pending = 1;  // 0 once a frame is complete
    for (;;) {
        ssize_t got = ::read(patchFd, in.data(), in.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return Fail(Kind::BadPatch, std::string("cannot read the patch: ") + std::strerror(errno));
        }
        if (got == 0) break;
        // Catches a tail when the frame ended exactly with the previous chunk; a tail within the
        // same chunk is caught at the end of the inner loop.
        if (pending == 0) return Fail(Kind::BadPatch, "bytes after the end of the patch");
        ZSTD_inBuffer input{in.data(), size_t(got), 0};
        while (input.pos < input.size) {
            ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
            pending = ZSTD_decompressStream(dctx.get(), &output, &input);
            if (ZSTD_isError(pending)) return Fail(Kind::BadPatch, std::string("the patch does not decode: ") + ZSTD_getErrorName(pending));
            // Checked before the write, so the temporary never grows past the target: with 90 of
            // 100 bytes written, a block of 20 is refused unwritten.
            if (written + int64_t(output.pos) > targetSize)
                return Fail(Kind::BadPatch, "the patch yields more than the file's " + std::to_string(targetSize) + " bytes");
            int e = 0;
            if (!WriteAll(out, outBuf.data(), output.pos, e)) return WriteFailed(e, "cannot write " + outName);
            md5.Update(outBuf.data(), output.pos);
            written += int64_t(output.pos);
            if (pending == 0 && input.pos < input.size) return Fail(Kind::BadPatch, "bytes after the end of the patch");
        }
    }
    // The decoder may still hold output when the input ran out exactly at a block's end.
    while (pending != 0) {
        ZSTD_inBuffer input{nullptr, 0, 0};
        ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
        pending = ZSTD_decompressStream(dctx.get(), &output, &input);
        if (ZSTD_isError(pending)) return Fail(Kind::BadPatch, std::string("the patch does not decode: ") + ZSTD_getErrorName(pending));
        if (output.pos == 0) break;
        if (written + int64_t(output.pos) > targetSize)
            return Fail(Kind::BadPatch, "the patch yields more than the file's " + std::to_string(targetSize) + " bytes");
        int e = 0;
        if (!WriteAll(out, outBuf.data(), output.pos, e)) return WriteFailed(e, "cannot write " + outName);
        md5.Update(outBuf.data(), output.pos);
        written += int64_t(output.pos);
    }
    if (pending != 0) return Fail(Kind::BadPatch, "the patch is cut short");
    // Too many bytes were refused above, so this can only be a shortfall.
    if (written != targetSize)
        return Fail(Kind::TargetMismatch, "the patch yields " + std::to_string(written) + " bytes, not " + std::to_string(targetSize));
    std::string digest = md5.Final();
    if (digest != targetMd5) return Fail(Kind::TargetMismatch, "the patched bytes have MD5 " + digest + ", not the list's " + targetMd5);
    return {};
}

}  // namespace

PatchOutcome ApplyPatch(const std::string& file, const std::string& patchFile, const std::string& baseMd5,
                        const std::string& targetMd5, int64_t targetSize) {
    // O_NOFOLLOW on all three: a link planted in the data folder is neither read nor written through.
    Fd baseFd{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (baseFd.fd < 0) return Fail(Kind::BaseMismatch, "cannot open " + file + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(baseFd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(Kind::BaseMismatch, file + " is not a regular file");
    Mapped base;
    base.size = size_t(st.st_size);
    if (base.size > 0) {
        void* at = ::mmap(nullptr, base.size, PROT_READ, MAP_PRIVATE, baseFd.fd, 0);
        if (at == MAP_FAILED) return Fail(Kind::BaseMismatch, "cannot map " + file + ": " + std::strerror(errno));
        base.data = at;
    }
    // Comes before the temporary is created, so a wrong base leaves nothing to clean up.
    if (std::string digest = orvel::web::Md5Stream::Of(base.data, base.size); digest != baseMd5)
        return Fail(Kind::BaseMismatch, file + " has MD5 " + digest + ", not the patch's base " + baseMd5);

    Fd patchFd{::open(patchFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (patchFd.fd < 0) return Fail(Kind::BadPatch, "cannot open " + patchFile + ": " + std::strerror(errno));

    std::string part = file + kPatchedSuffix;
    // Truncates what an interrupted attempt left. The descriptor is a plain int because the result
    // of its close is needed: the close runs whatever the outcome, but its error replaces only a
    // success.
    int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0) return WriteFailed(errno, "cannot create " + part);
    PatchOutcome outcome = Decode(base, patchFd.fd, out, targetMd5, targetSize, part);
    // A full disk may only show when the data is flushed at the close.
    if (::close(out) != 0 && outcome.ok()) outcome = WriteFailed(errno, "cannot write " + part);
    // Both names are in one folder, so the rename swaps the file in a single step. The mapping
    // keeps the old bytes until it is released on return.
    if (outcome.ok() && ::rename(part.c_str(), file.c_str()) != 0) outcome = WriteFailed(errno, "cannot move " + part + " into place");
    if (!outcome.ok()) ::unlink(part.c_str());
    return outcome;
}
