#pragma once
// The scene's lightmaps: one colour texture per lightmap index, and how they are applied.
#include <memory>
#include <vector>

namespace orvel {

class Texture;

enum class LightmapsMode { NonDirectional = 0, CombinedDirectional = 1 };

struct LightmapData {
    std::shared_ptr<Texture> lightmapColor;
};

class LightmapSettings {
public:
    static LightmapsMode lightmapsMode();
    static void SetLightmapsMode(LightmapsMode mode);
    static const std::vector<LightmapData>& lightmaps();
    static void SetLightmaps(std::vector<LightmapData> lightmaps);
};

}  // namespace orvel
