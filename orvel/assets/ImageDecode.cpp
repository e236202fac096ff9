// JPEG decoding (libjpeg-turbo) and the PNG-or-JPEG entry for images from outside.
#include <turbojpeg.h>

#include <algorithm>
#include <memory>

#include "orvel/assets/ImageClaim.h"
#include "orvel/assets/Texture2D.h"

namespace orvel {
namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool IsPng(const std::string& bytes) {
    return bytes.size() >= 8 && bytes.compare(0, 8, reinterpret_cast<const char*>(kPngSignature), 8) == 0;
}
// The casts matter where char is signed: a byte of 0xff would otherwise compare as -1.
bool IsJpeg(const std::string& bytes) {
    return bytes.size() >= 3 && uint8_t(bytes[0]) == 0xff && uint8_t(bytes[1]) == 0xd8 && uint8_t(bytes[2]) == 0xff;
}

// Does no bounds check; the caller makes sure that four bytes from `at` on exist. The bytes 00 00
// 02 80 give 640.
uint32_t BigEndian32(const std::string& bytes, size_t at) {
    auto b = [&](size_t i) { return uint32_t(uint8_t(bytes[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// TurboJPEG handles are void pointers, which the default deleter cannot free; with this one, each
// early return still runs tjDestroy.
struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

// Parses only the header, no pixels. On failure the handle keeps the error text, which DecodeJpeg
// reads from it.
bool JpegSize(void* handle, const std::string& bytes, int& width, int& height) {
    int subsampling = 0, colorspace = 0;
    return tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(bytes.data()),
                               (unsigned long)bytes.size(), &width, &height, &subsampling, &colorspace) == 0;
}

std::string SizeText(uint64_t width, uint64_t height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

std::shared_ptr<Texture2D> Texture2D::DecodeJpeg(std::string name, const std::string& bytes, std::string& error) {
    TjHandle handle(tjInitDecompress());
    if (!handle) {
        error = "cannot start the JPEG decoder";
        return nullptr;
    }
    int width = 0, height = 0;
    if (!JpegSize(handle.get(), bytes, width, height)) {
        error = std::string("not a readable JPEG: ") + tjGetErrorStr2(handle.get());
        return nullptr;
    }
    // The product is taken in 64 bits because two large sides overflow an int. Only the area is
    // limited here, so 16384x4096 passes while 8193x8192 does not.
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMaxPixels) {
        error = "JPEG of " + SizeText(uint64_t(width), uint64_t(height)) + " pixels is out of range";
        return nullptr;
    }
    // An 8192x8192 JPEG needs at least 65472 bytes: (65472 + 64) * 1024 is exactly its pixel
    // count. This runs before the buffer is allocated, so a refused image costs no pixel memory.
    if (!image::DataCanHold(uint64_t(width) * uint64_t(height), bytes.size(), image::kJpegPixelsPerByte)) {
        error = "JPEG of " + SizeText(uint64_t(width), uint64_t(height)) + " pixels holds too little image data (" +
                std::to_string(bytes.size()) + " bytes) for them; the file is cut short or corrupt";
        return nullptr;
    }
    // Four bytes a pixel to match TJPF_RGBA; the pitch of 0 below means rows of width * 4 bytes.
    // JPEG carries no alpha, so it comes out as 255.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // Warnings (a few stray bytes after the image) still give a usable picture; errors do not.
    if (tjDecompress2(handle.get(), reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size(),
                      pixels.data(), width, 0, height, TJPF_RGBA, TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING) != 0 &&
        tjGetErrorCode(handle.get()) == TJERR_FATAL) {
        error = std::string("corrupt JPEG: ") + tjGetErrorStr2(handle.get());
        return nullptr;
    }
    return std::make_shared<Texture2D>(std::move(name), width, height, std::move(pixels));
}

std::shared_ptr<Texture2D> Texture2D::DecodeImage(std::string name, const std::string& bytes, std::string& error,
                                                  int maxSide) {
    uint64_t width = 0, height = 0;
    bool png = IsPng(bytes);
    if (png) {
        // 24 bytes reach just past the height: signature 8, chunk length 4, chunk type 4, width 4,
        // height 4.
        if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) {
            error = "not a readable PNG: no image header";
            return nullptr;
        }
        width = BigEndian32(bytes, 16);
        height = BigEndian32(bytes, 20);
    } else if (IsJpeg(bytes)) {
        TjHandle handle(tjInitDecompress());
        int w = 0, h = 0;
        if (!handle || !JpegSize(handle.get(), bytes, w, h)) {
            error = "not a readable JPEG";
            return nullptr;
        }
        // A negative int would turn into a huge unsigned value. A zero side passes here and is
        // refused by DecodeJpeg's own range check.
        width = uint64_t(std::max(w, 0));
        height = uint64_t(std::max(h, 0));
    } else {
        error = "neither a PNG nor a JPEG image (" + std::to_string(bytes.size()) + " bytes)";
        return nullptr;
    }
    // Each side counts alone: with maxSide 8192, 8193x1 fails although it has few pixels. The
    // decoders still apply their area limit.
    if (width > uint64_t(maxSide) || height > uint64_t(maxSide)) {
        error = "image of " + SizeText(width, height) + " pixels is larger than " + std::to_string(maxSide) +
                " on a side";
        return nullptr;
    }
    return png ? DecodePng(std::move(name), bytes, error) : DecodeJpeg(std::move(name), bytes, error);
}

}  // namespace orvel
