/*
 * Stores named material properties in one map from name to variant and enforces that a property
 * keeps the kind it was first given. Colour, float and vector setters go through Set, and the
 * three texture setters through Slot, so texture, offset and scale share one entry. Getters use
 * Get, which reports a missing name and a wrong kind alike as null, and then supply their own
 * default.
 */
#include "orvel/render/Material.h"

#include "orvel/assets/Shader.h"
#include "orvel/assets/Texture.h"

namespace orvel {
namespace {
// The cases follow the order of alternatives in MaterialValue; reordering the variant without this
// switch gives wrong error texts.
const char* KindName(const MaterialValue& v) {
    switch (v.index()) {
        case 0: return "a color";
        case 1: return "a float";
        case 2: return "a vector";
        default: return "a texture";
    }
}
}  // namespace

Material::Material(std::shared_ptr<Shader> shader) : shader_(std::move(shader)) {
    SetName(shader_ ? shader_->shaderName() : "Material");
}

// The Asset base starts fresh, so hide flags and name are carried over by hand. Shader and
// textures stay shared with the original, while property values are separate. Copying "A" gives "A
// (Instance)", and copying that adds the suffix again.
Material::Material(const Material& other)
    : Asset(), shader_(other.shader_), properties_(other.properties_), renderQueue_(other.renderQueue_) {
    hideFlags = other.hideFlags;
    SetName(other.name() + " (Instance)");
}

std::string Material::shaderName() const { return shader_ ? shader_->shaderName() : ""; }

template <class V>
void Material::Set(std::string_view name, V value) {
    auto it = properties_.find(name);
    if (it == properties_.end()) {
        properties_.emplace(std::string(name), std::move(value));
        return;
    }
    // The check comes before the assignment, which would otherwise silently switch the variant to
    // the new kind. On a throw the old value stays.
    if (!std::holds_alternative<V>(it->second))
        throw MaterialError("material \"" + this->name() + "\": property " + std::string(name) + " is " +
                            KindName(it->second) + ", not " + KindName(MaterialValue(value)));
    it->second = std::move(value);
}

template <class V>
const V* Material::Get(std::string_view name) const {
    // The map's transparent comparator lets a string_view be looked up without building a string.
    auto it = properties_.find(name);
    return it == properties_.end() ? nullptr : std::get_if<V>(&it->second);
}

TextureSlot& Material::Slot(std::string_view name) {
    auto it = properties_.find(name);
    // Creates the entry with offset 0 and scale 1, so offset or scale can be set before any
    // texture, and HasProperty is true from then on.
    if (it == properties_.end()) it = properties_.emplace(std::string(name), TextureSlot{}).first;
    if (auto* slot = std::get_if<TextureSlot>(&it->second)) return *slot;
    throw MaterialError("material \"" + this->name() + "\": property " + std::string(name) + " is " +
                        KindName(it->second) + ", not a texture");
}

void Material::SetColor(std::string_view name, const Color& value) { Set(name, value); }
void Material::SetFloat(std::string_view name, float value) { Set(name, value); }
void Material::SetVector(std::string_view name, const Vector4& value) { Set(name, value); }
// Only the texture member changes; an offset or scale set earlier stays. A null texture keeps the
// entry.
void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) { Slot(name).texture = std::move(texture); }
void Material::SetTextureOffset(std::string_view name, const Vector2& offset) { Slot(name).offset = offset; }
void Material::SetTextureScale(std::string_view name, const Vector2& scale) { Slot(name).scale = scale; }

Color Material::GetColor(std::string_view name) const {
    auto* v = Get<Color>(name);
    return v ? *v : Color{0, 0, 0, 0};
}
float Material::GetFloat(std::string_view name) const {
    auto* v = Get<float>(name);
    return v ? *v : 0.0f;
}
Vector4 Material::GetVector(std::string_view name) const {
    auto* v = Get<Vector4>(name);
    return v ? *v : Vector4(0);
}
std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
    auto* v = Get<TextureSlot>(name);
    return v ? v->texture : nullptr;
}
Vector2 Material::GetTextureOffset(std::string_view name) const {
    auto* v = Get<TextureSlot>(name);
    return v ? v->offset : Vector2(0);
}
Vector2 Material::GetTextureScale(std::string_view name) const {
    auto* v = Get<TextureSlot>(name);
    // The default scale is 1, not 0, matching a fresh TextureSlot.
    return v ? v->scale : Vector2(1);
}
bool Material::HasProperty(std::string_view name) const { return properties_.find(name) != properties_.end(); }

}  // namespace orvel
