#pragma once
// The runner's scripted taps on the immediate-mode GUI (`--gui-tap FRAME:X,Y`), and its dump
// of every frame's widgets (`--gui-dump FILE`).
#include <string>
#include <vector>

namespace orvel {
class Engine;
}

// Parses "FRAME:X,Y"; an error text when it is not that.
std::string CheckGuiTap(const std::string& text);
// Taps at each given frame; true when `dumpFile` (if any) could be opened.
bool InstallGuiTaps(orvel::Engine& engine, const std::vector<std::string>& taps, const std::string& dumpFile);
