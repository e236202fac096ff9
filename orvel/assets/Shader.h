#pragma once
// Shaders are known by name; headless, a shader is its name and whether this device supports it.
// A shader variant collection lists variants to compile ahead of play; WarmUp records that it ran.
#include <memory>
#include <string>
#include <vector>

#include "orvel/Assets.h"
#include "orvel/Math.h"

namespace orvel {

class Texture;

class Shader : public Asset {
public:
    Shader(std::string assetName, std::string shaderName, bool supported)
        : shaderName_(std::move(shaderName)), supported_(supported) { SetName(std::move(assetName)); }
    std::string_view kind() const override { return "Shader"; }
    const std::string& shaderName() const { return shaderName_; }  // "Custom/Outline"
    bool isSupported() const { return supported_; }

    // By shader name: those loaded so far (from bundles or built-in resources), else the app's
    // built-in shaders (resources/shaders/*.shader); null if none.
    static std::shared_ptr<Shader> Find(const std::string& shaderName);

    // Values every shader sees (fog parameters and the like); unset ones read as zero.
    static void SetGlobalVector(const std::string& name, const Vector4& value);
    static void SetGlobalColor(const std::string& name, const Color& value);
    static void SetGlobalFloat(const std::string& name, float value);
    static void SetGlobalTexture(const std::string& name, std::shared_ptr<Texture> texture);
    static Vector4 GetGlobalVector(const std::string& name);
    static Color GetGlobalColor(const std::string& name);
    static float GetGlobalFloat(const std::string& name);
    static std::shared_ptr<Texture> GetGlobalTexture(const std::string& name);
    static void Remember(const std::shared_ptr<Shader>& shader);

private:
    std::string shaderName_;
    bool supported_;
};

class ShaderVariantCollection : public Asset {
public:
    struct Variant {
        std::string shader;
        std::vector<std::string> keywords;
    };
    ShaderVariantCollection(std::string name, std::vector<Variant> variants) : variants_(std::move(variants)) {
        SetName(std::move(name));
    }
    std::string_view kind() const override { return "ShaderVariantCollection"; }
    const std::vector<Variant>& variants() const { return variants_; }
    int variantCount() const { return int(variants_.size()); }
    bool isWarmedUp() const { return warmedUp_; }
    // Compiles every variant now (headless: records it and logs the count once).
    void WarmUp();

private:
    std::vector<Variant> variants_;
    bool warmedUp_ = false;
};

}  // namespace orvel
