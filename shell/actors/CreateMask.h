#pragma once
// Paints a terrain mask from the objects tagged `m_Tag`: each object stamps the pattern named by
// the first three parts of its name ("rock_big_01_x" -> "rock_big_01_mask.png", read from the
// pattern folder) into a 1024 x 1024 render target, which becomes the terrain material's "_Mask".
// PrefabLightmapData hands a template's stored lightmap assignment to its renderer.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvel/Component.h"
#include "orvel/Math.h"
#include "orvel/render/Material.h"
#include "orvel/render/RenderTexture.h"

namespace orvel {
class Shader;
class Texture;
class Texture2D;
}

class CreateMask : public orvel::Component {
public:
    std::string m_Tag = "building";
    float m_Width = 60;
    float m_Height = 60;
    float m_PatternSize = 0.2f;
    // Where the pattern images are: a folder of the app package's resources.
    std::string m_PatternFolder = "TerrainTextures";
    orvel::RenderTexturePtr m_MaskTexture;
    orvel::MaterialPtr _Material;
    std::shared_ptr<orvel::Shader> _Shader;
    orvel::MaterialPtr terrainMaterial;
    std::map<std::string, std::shared_ptr<orvel::Texture2D>> patternDictionary;

    void OnEnable() override;
    void OnDisable() override { _Material.reset(); }
    void OnStart() override;
    void OnDestroy() override;
    // The name's pattern key, "" when the name has fewer than three parts.
    static std::string PatternKey(const std::string& objectName);

private:
    std::shared_ptr<orvel::Texture2D> Pattern(const std::string& key);
    void Paint(orvel::GameObject& object);
};

class PrefabLightmapData : public orvel::Component {
public:
    std::vector<std::shared_ptr<orvel::Texture>> lightmapTexs;
    struct RendererInfo {
        int lightmapIndex = -1;
        orvel::Vector4 lightmapOffsetScale{1, 1, 0, 0};
    } rendererInfo;

    void OnStart() override;
    // Replaces the scene's lightmaps by these textures (non-directional).
    void LoadLightmap();
    static void RegisterType();
};
