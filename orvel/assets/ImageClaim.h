#pragma once
// How much decoded image a file may claim for the bytes it carries. Decoders allocate what the
// header claims before they find the data missing, so a 300-byte file could cost 64 MiB; each
// format's claim is weighed against its data first, with the same rule.
#include <cstdint>

namespace orvel::image {

// True when `dataBytes` of coded data can hold `claimed` decoded units at no more than `ratio`
// units a byte; a little slack keeps tiny images out of the rule.
constexpr bool DataCanHold(uint64_t claimed, uint64_t dataBytes, uint64_t ratio) {
    return claimed <= (dataBytes + 64) * ratio;
}

// Deflate packs at most 1032 bytes into one: PNG counts the bytes of its filtered rows against
// its image data.
constexpr uint64_t kPngBytesPerByte = 1032;
// Sequential Huffman JPEG spends at least two bits on every 8x8 block, at most 256 pixels a byte;
// four times that leaves room for progressive and arithmetic coding of flat pictures.
constexpr uint64_t kJpegPixelsPerByte = 1024;

}  // namespace orvel::image
