/*
 * The mask is built as a chain of blits. OnEnable prepares the painting material and picks up the
 * renderer's material, OnStart takes a first render target, and Paint then draws the previous mask
 * plus one pattern into a new target that replaces it. Pattern loads the images and keeps them in
 * patternDictionary for objects with the same key. PrefabLightmapData works apart from this: it
 * copies its stored values to the renderer once and removes itself.
 */
#include "shell/actors/CreateMask.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/assets/Shader.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/render/Graphics.h"
#include "orvel/render/LightmapSettings.h"
#include "orvel/render/Renderer.h"

namespace {
constexpr int kMaskSize = 1024;
}

std::string CreateMask::PatternKey(const std::string& objectName) {
    std::vector<std::string> parts;
    size_t from = 0;
    // Empty parts count as well: "a__b" splits into "a", "" and "b" and gives "a__b_mask".
    for (size_t at; (at = objectName.find('_', from)) != std::string::npos; from = at + 1)
        parts.push_back(objectName.substr(from, at - from));
    parts.push_back(objectName.substr(from));
    if (parts.size() < 3) return "";
    return parts[0] + "_" + parts[1] + "_" + parts[2] + "_mask";
}

void CreateMask::OnEnable() {
    auto shader = _Shader ? _Shader : orvel::Shader::Find("Hidden/Painter");
    // The material is this component's own, since Paint overwrites its properties for every stamp.
    _Material = std::make_shared<orvel::Material>(shader);
    _Material->hideFlags = orvel::kDontSave;
    if (auto* r = gameObject().GetComponent<orvel::Renderer>()) terrainMaterial = r->sharedMaterial();
}

std::shared_ptr<orvel::Texture2D> CreateMask::Pattern(const std::string& key) {
    // Only decoded textures are stored, so a missing or unreadable file is tried again for the
    // next object with that key.
    if (auto it = patternDictionary.find(key); it != patternDictionary.end()) return it->second;
    // The key comes from scene object names: it may name a file of the folder, nothing else.
    if (key.find_first_of("/\\") != std::string::npos || key.find("..") != std::string::npos) return nullptr;
    const std::string& app = orvel::Engine::Current().options().appPackagePath;
    if (app.empty()) return nullptr;
    auto path = std::filesystem::path(app) / "resources" / m_PatternFolder / (key + ".png");
    std::ifstream in(path, std::ios::binary);
    // A missing file is passed over silently, while one that fails to decode is logged below.
    if (!in) return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), error;
    auto texture = orvel::Texture2D::DecodePng(key, bytes, error);
    if (!texture) {
        orvel::Log::Warning("CreateMask: " + path.string() + ": " + error);
        return nullptr;
    }
    patternDictionary[key] = texture;
    return texture;
}

void CreateMask::Paint(orvel::GameObject& object) {
    auto& t = object.transform();
    // Position becomes a fraction of the terrain size and the yaw becomes radians: with a width of
    // 60, x = 15 gives 0.25, and 90 degrees gives about 1.57.
    orvel::Vector4 data(t.position().x / m_Width, t.position().z / m_Height,
                        t.localEulerAngles().y / 180 * std::numbers::pi_v<float>, t.localScale().x);
    std::string key = PatternKey(object.name());
    if (key.empty()) return;
    auto pattern = Pattern(key);
    if (!pattern || !_Material) return;
    // Each stamp needs a fresh target because a blit cannot read and write the same texture. The
    // old mask is released only after it has been copied.
    auto next = orvel::RenderTexture::GetTemporary(kMaskSize, kMaskSize);
    _Material->SetVector("_ObjData", data);
    _Material->SetTexture("_PatternTex", pattern);
    // With the defaults this is 0.2 / 60 * 10, about 0.033.
    _Material->SetFloat("_PatternSize", m_PatternSize / m_Width * 10);
    orvel::Graphics::Blit(m_MaskTexture.get(), next.get(), *_Material);
    if (m_MaskTexture) orvel::RenderTexture::ReleaseTemporary(m_MaskTexture);
    m_MaskTexture = next;
    if (terrainMaterial) terrainMaterial->SetTexture("_Mask", m_MaskTexture);
}

void CreateMask::OnStart() {
    // The first Paint needs a source to blit from. If no object paints, this target is never
    // handed to the terrain material.
    m_MaskTexture = orvel::RenderTexture::GetTemporary(kMaskSize, kMaskSize);
    for (auto* object : orvel::GameObject::FindGameObjectsWithTag(m_Tag)) Paint(*object);
}

void CreateMask::OnDestroy() {
    // Paint has already released the earlier masks, so just the latest one is left to give back.
    if (m_MaskTexture) orvel::RenderTexture::ReleaseTemporary(m_MaskTexture);
    m_MaskTexture.reset();
}

void PrefabLightmapData::OnStart() {
    // The engine has no terrain type: the renderer is the only holder of a lightmap here.
    if (auto* r = gameObject().GetComponent<orvel::Renderer>()) {
        r->lightmapIndex = rendererInfo.lightmapIndex;
        r->lightmapScaleOffset = rendererInfo.lightmapOffsetScale;
    }
    // The values now live in the renderer, so the component removes itself and leaves the object
    // in place.
    orvel::Destroy(this);
}

void PrefabLightmapData::LoadLightmap() {
    // An empty list keeps the scene's current lightmaps instead of clearing them.
    if (lightmapTexs.empty()) return;
    orvel::LightmapSettings::SetLightmapsMode(orvel::LightmapsMode::NonDirectional);
    std::vector<orvel::LightmapData> maps;
    for (auto& texture : lightmapTexs) maps.push_back({texture});
    orvel::LightmapSettings::SetLightmaps(std::move(maps));
}

void PrefabLightmapData::RegisterType() {
    using orvel::FieldInfo, orvel::FieldKind, orvel::FieldValue;
    // Both values sit inside the nested rendererInfo, which a plain member pointer cannot reach,
    // so each field brings its own getter and setter. The limits of lightmapIndex are those of the
    // 32-bit int it is cast to.
    orvel::ComponentTypes::Register<PrefabLightmapData>("PrefabLightmapData")
        .Field(FieldInfo{"lightmapIndex", FieldKind::Int,
                         [](const orvel::Component& c) {
                             return FieldValue(int64_t(static_cast<const PrefabLightmapData&>(c).rendererInfo.lightmapIndex));
                         },
                         [](orvel::Component& c, const FieldValue& v) {
                             static_cast<PrefabLightmapData&>(c).rendererInfo.lightmapIndex = int(std::get<int64_t>(v));
                         },
                         -2147483648.0, 2147483647.0})
        .Field(FieldInfo{"lightmapOffsetScale", FieldKind::FloatList,
                         [](const orvel::Component& c) {
                             auto& v = static_cast<const PrefabLightmapData&>(c).rendererInfo.lightmapOffsetScale;
                             return FieldValue(std::vector<double>{v.x, v.y, v.z, v.w});
                         },
                         [](orvel::Component& c, const FieldValue& v) {
                             auto& n = std::get<std::vector<double>>(v);
                             auto& out = static_cast<PrefabLightmapData&>(c).rendererInfo.lightmapOffsetScale;
                             // A short list changes just the leading components: {2, 2} over the
                             // default gives {2, 2, 0, 0}. Values after the fourth are ignored.
                             for (size_t i = 0; i < 4 && i < n.size(); ++i) out[int(i)] = float(n[i]);
                         }});
}
