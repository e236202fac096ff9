#pragma once
// Renderers draw their object with materials. The shared materials are assets several renderers
// may use; materials() gives this renderer its own copies (made on first use, as instances of
// the shared ones), so that changing them changes this renderer only. Headless nothing is drawn:
// the picture backend and tests read the renderers' data.
#include <memory>
#include <vector>

#include "orvel/Component.h"
#include "orvel/GameObject.h"
#include "orvel/Math.h"
#include "orvel/render/Material.h"

namespace orvel {

class Renderer : public Component {
public:
    int sortingOrder = 0;
    bool castShadows = true;
    bool receiveShadows = true;
    int lightmapIndex = -1;  // -1: no lightmap
    Vector4 lightmapScaleOffset{1, 1, 0, 0};

    const std::vector<MaterialPtr>& sharedMaterials() const { return shared_; }
    void SetSharedMaterials(std::vector<MaterialPtr> materials);
    MaterialPtr sharedMaterial() const { return shared_.empty() ? nullptr : shared_[0]; }
    void SetSharedMaterial(MaterialPtr material);

    // This renderer's own materials: copies of the shared ones, made once and then kept.
    const std::vector<MaterialPtr>& materials();
    void SetMaterials(std::vector<MaterialPtr> materials);
    MaterialPtr material();
    void SetMaterial(MaterialPtr material);
    // Whether materials() made copies that are still in use.
    bool hasInstances() const { return instanced_; }

    static void RegisterTypes();  // "MeshRenderer", "SkinnedMeshRenderer"

protected:
    std::vector<MaterialPtr> shared_;
    bool instanced_ = false;
};

class MeshRenderer : public Renderer {};

// A renderer deformed by a skeleton: the bones are nodes of the actor's hierarchy.
class SkinnedMeshRenderer : public Renderer {
public:
    std::vector<Ref<GameObject>> bones;
    Ref<GameObject> rootBone;
};

}  // namespace orvel
