#pragma once
// Hosts a 3D scene object hierarchy inside the UI: the content of a Graph. The host refers to
// the object weakly (a destroyed object is noticed, never touched), puts the hierarchy on the
// "UI" layer, and keeps the list of objects it renders, collected again on demand.
#include <memory>
#include <vector>

#include "orvel/GameObject.h"
#include "orvel/Object.h"

namespace ui {

class Element;

class ModelHost : public std::enable_shared_from_this<ModelHost> {
public:
    ModelHost();
    ModelHost(orvel::GameObject* target, bool cloneMaterial);
    virtual ~ModelHost();
    ModelHost(const ModelHost&) = delete;
    ModelHost& operator=(const ModelHost&) = delete;

    void SetWrapTarget(orvel::GameObject* target, bool cloneMaterial);
    orvel::GameObject* wrapTarget() const { return target_.Get(); }
    bool cloneMaterial() const { return cloneMaterial_; }
    void SetCloneMaterial(bool on) { cloneMaterial_ = on; }
    bool supportStencil() const { return supportStencil_; }
    void SetSupportStencil(bool on) { supportStencil_ = on; }

    // Collects the objects under the target (inactive ones too). Subclasses that keep per-object
    // render records override it and call the base.
    virtual void CacheRenderers();
    const std::vector<orvel::Ref<orvel::GameObject>>& renderers() const { return renderers_; }
    // Puts every object under the target on the UI layer.
    void ApplyLayer();
    int layer() const;
    void InvalidateBatchingState() { batchingDirty_ = true; }
    bool batchingDirty() const { return batchingDirty_; }
    void ClearBatchingDirty() { batchingDirty_ = false; }

    // Destroys the hosted object (unless the toolkit is shutting down, when the engine does it)
    // and forgets it. Overrides call the base.
    virtual void Dispose();
    bool isDisposed() const { return disposed_; }

    Element* owner() const { return owner_; }

private:
    friend class Graph;
    orvel::Ref<orvel::GameObject> target_;
    bool cloneMaterial_ = false;
    bool supportStencil_ = false;
    bool batchingDirty_ = false;
    bool disposed_ = false;
    std::vector<orvel::Ref<orvel::GameObject>> renderers_;
    Element* owner_ = nullptr;
};

}  // namespace ui
