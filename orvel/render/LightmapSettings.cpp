/*
 * Keeps the lightmap mode and list in state owned by the current engine, which getters and setters
 * alike reach through State() on each call.
 */
#include "orvel/render/LightmapSettings.h"

#include "orvel/Engine.h"

namespace orvel {
namespace {
struct Lightmaps {
    LightmapsMode mode = LightmapsMode::NonDirectional;
    std::vector<LightmapData> maps;
};
Lightmaps& State() { return Engine::Current().Statics<Lightmaps>(); }
}  // namespace

LightmapsMode LightmapSettings::lightmapsMode() { return State().mode; }
void LightmapSettings::SetLightmapsMode(LightmapsMode mode) { State().mode = mode; }
const std::vector<LightmapData>& LightmapSettings::lightmaps() { return State().maps; }
// Replaces the whole list; references to elements of the old one become invalid.
void LightmapSettings::SetLightmaps(std::vector<LightmapData> lightmaps) { State().maps = std::move(lightmaps); }

}  // namespace orvel
