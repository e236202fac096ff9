/*
 * Turns FRAME:X,Y texts into taps on the GUI at given frames. CheckGuiTap and InstallGuiTaps share
 * one parser, so a text that passes the check is also one that gets installed. The taps are
 * delivered by a single frame hook that runs before the update.
 */
#include "tools/gameshell/GuiTaps.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "orvel/Engine.h"
#include "orvel/Time.h"
#include "orvel/gui/GUIPass.h"

namespace {

struct Tap {
    unsigned long long frame;
    float x, y;
};

// A coordinate: a finite number of pixels, not negative (the screen starts at 0,0).
bool Coordinate(const std::string& text, float& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtof(text.c_str(), &end);
    // strtof also takes "inf" and "nan", hence isfinite; the end check refuses trailing text such
    // as "40px".
    return !text.empty() && end && *end == '\0' && errno == 0 && std::isfinite(value) && value >= 0;
}

// FRAME:X,Y with FRAME a whole number (no sign: "-1" is no frame) that fits.
bool Parse(const std::string& text, Tap& tap) {
    size_t colon = text.find(':');
    size_t comma = text.find(',', colon == std::string::npos ? 0 : colon);
    // The largest 64-bit number has 20 digits. In "30:40,40" the colon is at 2 and the comma at 5,
    // which gives frame "30", x "40" and y "40".
    if (colon == 0 || colon == std::string::npos || comma == std::string::npos || colon > 20) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    errno = 0;
    tap.frame = std::strtoull(text.substr(0, colon).c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    return Coordinate(text.substr(colon + 1, comma - colon - 1), tap.x) && Coordinate(text.substr(comma + 1), tap.y);
}

}  // namespace

std::string CheckGuiTap(const std::string& text) {
    Tap tap;
    return Parse(text, tap) ? std::string() : "takes FRAME:X,Y, such as 30:40,40 (not \"" + text + "\")";
}

bool InstallGuiTaps(orvel::Engine& engine, const std::vector<std::string>& taps, const std::string& dumpFile) {
    if (!dumpFile.empty() && !orvel::GUIPass::SetDumpFile(dumpFile)) return false;
    std::vector<Tap> parsed;
    for (const auto& text : taps) {
        Tap tap;
        // A text that does not parse is skipped without a message.
        if (Parse(text, tap)) parsed.push_back(tap);
    }
    if (parsed.empty()) return true;
    // The list is captured by copy because the hook runs after this function has returned.
    engine.AddFrameHook(orvel::FramePhase::BeforeUpdate, [parsed] {
        for (const Tap& tap : parsed)
            if (tap.frame == orvel::Time::frameCount()) orvel::GUIPass::Tap({tap.x, tap.y});
    });
    return true;
}
