#pragma once
// A material: a shader and named properties (colours, floats, vectors, textures with their
// offset and scale), a render queue and hide flags. Headless nothing is shaded, so a material
// is exactly its data: tests and tools read back what the code set.
//
// A property takes its kind from its first assignment; setting it later as another kind is an
// error (MaterialError), and reading it as another kind yields the default, as reading a
// missing one does.
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "orvel/Assets.h"
#include "orvel/Math.h"

namespace orvel {

class Shader;
class Texture;

struct MaterialError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct TextureSlot {
    std::shared_ptr<Texture> texture;
    Vector2 offset{0, 0};
    Vector2 scale{1, 1};
    bool operator==(const TextureSlot&) const = default;
};

using MaterialValue = std::variant<Color, float, Vector4, TextureSlot>;
using MaterialProperties = std::map<std::string, MaterialValue, std::less<>>;

// Hide flags of engine objects (bits).
enum HideFlags : int {
    kHideNone = 0,
    kHideInHierarchy = 1,
    kHideInInspector = 2,
    kDontSaveInEditor = 4,
    kNotEditable = 8,
    kDontSaveInBuild = 16,
    kDontUnloadUnusedAsset = 32,
    kDontSave = 52,
    kHideAndDontSave = 61,
};

class Material : public Asset {
public:
    // A material of `shader` (null gives a material without shader, which draws nothing).
    explicit Material(std::shared_ptr<Shader> shader);
    // A copy with the same shader and properties (a renderer's own instance).
    Material(const Material& other);
    std::string_view kind() const override { return "Material"; }

    const std::shared_ptr<Shader>& shader() const { return shader_; }
    void SetShader(std::shared_ptr<Shader> shader) { shader_ = std::move(shader); }
    // The shader's name, "" without one.
    std::string shaderName() const;

    void SetColor(std::string_view name, const Color& value);
    void SetFloat(std::string_view name, float value);
    void SetInt(std::string_view name, int value) { SetFloat(name, float(value)); }
    void SetVector(std::string_view name, const Vector4& value);
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
    void SetTextureOffset(std::string_view name, const Vector2& offset);
    void SetTextureScale(std::string_view name, const Vector2& scale);

    Color GetColor(std::string_view name) const;  // default (0, 0, 0, 0)
    float GetFloat(std::string_view name) const;  // default 0
    int GetInt(std::string_view name) const { return int(GetFloat(name)); }
    Vector4 GetVector(std::string_view name) const;  // default (0, 0, 0, 0)
    std::shared_ptr<Texture> GetTexture(std::string_view name) const;
    Vector2 GetTextureOffset(std::string_view name) const;
    Vector2 GetTextureScale(std::string_view name) const;
    bool HasProperty(std::string_view name) const;
    const MaterialProperties& properties() const { return properties_; }

    // The main colour and texture ("_Color", "_MainTex").
    Color color() const { return GetColor("_Color"); }
    void SetColor(const Color& value) { SetColor("_Color", value); }
    std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Texture> texture) { SetTexture("_MainTex", std::move(texture)); }

    // Draw order: 2000 is opaque geometry, 3000 transparent; -1 takes the shader's (2000 headless).
    int renderQueue() const { return renderQueue_ < 0 ? 2000 : renderQueue_; }
    void SetRenderQueue(int queue) { renderQueue_ = queue; }
    int hideFlags = kHideNone;

private:
    template <class V>
    void Set(std::string_view name, V value);
    template <class V>
    const V* Get(std::string_view name) const;
    TextureSlot& Slot(std::string_view name);

    std::shared_ptr<Shader> shader_;
    MaterialProperties properties_;
    int renderQueue_ = -1;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace orvel
