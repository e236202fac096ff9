/*
 * Converts between PNG bytes and packed 8-bit RGBA pixels with libpng's png_image interface.
 * Decoding reads the header, checks the size, weighs it against the IDAT bytes present in the
 * file, and only then allocates and decodes the pixels. Encoding measures the output first and
 * then writes it.
 */
#include "orvel/assets/Texture2D.h"

#include <png.h>

#include <algorithm>

#include "orvel/assets/ImageClaim.h"

#include <algorithm>

namespace orvel {
namespace {

uint32_t BigEndian32(const std::string& bytes, size_t at) {
    auto b = [&](size_t i) { return uint32_t(uint8_t(bytes[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// True when the image data of a PNG (whose header libpng has accepted) can hold the pixels the
// header claims (image::DataCanHold): a 100-byte file must not cost 256 MiB.
bool ImageDataCanHold(const std::string& bytes) {
    // The signature (8) plus the whole IHDR chunk (25), so the fixed offsets below lie inside the
    // data.
    if (bytes.size() < 33) return false;
    uint64_t width = BigEndian32(bytes, 16), height = BigEndian32(bytes, 20);
    unsigned bitDepth = uint8_t(bytes[24]), colorType = uint8_t(bytes[25]);
    // Grey (0) and palette (3) images store one value a pixel.
    unsigned channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    // Rounds up to whole bytes: 10 one-bit grey pixels take 2 bytes, 3 with the filter byte.
    uint64_t rowBytes = 1 + (width * channels * bitDepth + 7) / 8;  // a filter byte, then the row
    uint64_t idat = 0;
    for (size_t at = 8; at + 8 <= bytes.size();) {
        uint64_t length = BigEndian32(bytes, at);
        // A chunk cut off by the end of the file counts only with the bytes that are there. The
        // loop condition keeps the subtraction from going below zero.
        uint64_t present = std::min<uint64_t>(length, bytes.size() - at - 8);
        if (bytes.compare(at + 4, 4, "IDAT") == 0) idat += present;
        at += 8 + present + 4;
    }
    return image::DataCanHold(height * rowBytes, idat, image::kPngBytesPerByte);
}

}  // namespace

std::shared_ptr<Texture2D> Texture2D::DecodePng(std::string name, const std::string& bytes, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = std::string("not a readable PNG: ") + image.message;
        png_image_free(&image);
        return nullptr;
    }
    if (image.width == 0 || image.height == 0 || uint64_t(image.width) * image.height > kMaxPixels) {
        error = "PNG of " + std::to_string(image.width) + "x" + std::to_string(image.height) + " pixels is out of range";
        png_image_free(&image);
        return nullptr;
    }
    if (!ImageDataCanHold(bytes)) {
        error = "PNG of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                " pixels holds too little image data for them; the file is cut short or corrupt";
        png_image_free(&image);
        return nullptr;
    }
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on the format, which must therefore be set first.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = std::string("corrupt PNG: ") + image.message;
        png_image_free(&image);
        return nullptr;
    }
    // No png_image_free here: png_image_finish_read releases libpng's state itself.
    return std::make_shared<Texture2D>(std::move(name), int(image.width), int(image.height), std::move(pixels));
}

std::string Texture2D::EncodePng(int width, int height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return {};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Runs the encoder without a buffer to learn the size. This is a macro that takes the address
    // itself, hence `image` and not `&image`.
    if (!png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr)) return {};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

}  // namespace orvel
