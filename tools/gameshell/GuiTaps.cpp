/*
 * Replays taps given as text on the immediate-mode GUI and opens its dump file. Entries are parsed
 * once at installation, and a hook before each update then fires those whose frame has come.
 */
#include "tools/gameshell/GuiTaps.h"

#include <cstdio>

#include "orvel/Engine.h"
#include "orvel/Time.h"
#include "orvel/gui/GUIPass.h"

namespace {

struct Tap {
    unsigned long long frame;
    float x, y;
};

bool Parse(const std::string& text, Tap& tap) {
    int used = 0;
    // %n stores how many characters were read without adding to the result of 3. Comparing it with
    // the length rejects trailing text: "30:40,40x" stops after 8 of 9 characters.
    return std::sscanf(text.c_str(), "%llu:%f,%f%n", &tap.frame, &tap.x, &tap.y, &used) == 3 && used == int(text.size());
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
        // Malformed entries are dropped without a message, so callers should run CheckGuiTap
        // first.
        if (Parse(text, tap)) parsed.push_back(tap);
    }
    if (parsed.empty()) return true;
    engine.AddFrameHook(orvel::FramePhase::BeforeUpdate, [parsed] {
        for (const Tap& tap : parsed)
            if (tap.frame == orvel::Time::frameCount()) orvel::GUIPass::Tap({tap.x, tap.y});
    });
    return true;
}
