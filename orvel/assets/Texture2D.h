#pragma once
// A texture decoded from PNG or JPEG: 8-bit RGBA pixels, rows top to bottom.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvel/assets/Texture.h"

namespace orvel {

class Texture2D : public Texture {
public:
    Texture2D(std::string name, int width, int height, std::vector<uint8_t> rgba)
        : width_(width), height_(height), pixels_(std::move(rgba)) { SetName(std::move(name)); }
    // A texture of this size, transparent black.
    Texture2D(std::string name, int width, int height)
        : Texture2D(std::move(name), width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)) {}
    std::string_view kind() const override { return "Texture2D"; }

    // Copies the area (x, y, width, height) of the active render target (the screen when none is
    // active) into this texture at (destX, destY); what lies outside either is left out.
    void ReadPixels(int x, int y, int width, int height, int destX = 0, int destY = 0);
    std::string EncodeToPNG() const { return EncodePng(width_, height_, pixels_); }
    int width() const override { return width_; }
    int height() const override { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }  // width * height * 4 bytes
    std::vector<uint8_t>& mutablePixels() { return pixels_; }

    // Null with `error` on a malformed PNG or one larger than kMaxPixels.
    static std::shared_ptr<Texture2D> DecodePng(std::string name, const std::string& bytes, std::string& error);
    // Null with `error` on a malformed JPEG or one larger than kMaxPixels (libjpeg-turbo).
    static std::shared_ptr<Texture2D> DecodeJpeg(std::string name, const std::string& bytes, std::string& error);
    // PNG or JPEG, told apart by their signatures; anything else fails with `error`. Images wider
    // or taller than `maxSide` fail before their pixels are decoded.
    static std::shared_ptr<Texture2D> DecodeImage(std::string name, const std::string& bytes, std::string& error,
                                                  int maxSide = 8192);
    // 8-bit RGBA PNG of the pixels (the content builder's test fixtures, screenshots).
    static std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgba);
    static constexpr uint64_t kMaxPixels = 8192ull * 8192ull;

private:
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
};

}  // namespace orvel
