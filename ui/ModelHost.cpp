/*
 * Takes a scene object, lists it and everything under it as weak references, and moves those
 * objects to the UI layer. ApplyLayer works on the list CacheRenderers last collected, so children
 * added later need both calls again, in that order. Dispose takes effect once and destroys the
 * object.
 */
#include "ui/ModelHost.h"

#include <functional>

#include "orvel/Application.h"
#include "ui/Stage.h"

namespace ui {

ModelHost::ModelHost() = default;

ModelHost::ModelHost(orvel::GameObject* target, bool cloneMaterial) { SetWrapTarget(target, cloneMaterial); }

ModelHost::~ModelHost() = default;

void ModelHost::SetWrapTarget(orvel::GameObject* target, bool cloneMaterial) {
    target_ = target;
    cloneMaterial_ = cloneMaterial;
    CacheRenderers();
    ApplyLayer();
    InvalidateBatchingState();
}

void ModelHost::CacheRenderers() {
    renderers_.clear();
    auto* root = target_.Get();
    if (!root) return;
    std::function<void(orvel::Transform&)> walk = [&](orvel::Transform& t) {
        renderers_.emplace_back(&t.gameObject());
        for (auto* child : t.children()) walk(*child);
    };
    walk(root->transform());
}

int ModelHost::layer() const {
    int layer = orvel::LayerMask::NameToLayer("UI");
    return layer >= 0 ? layer : 5;
}

void ModelHost::ApplyLayer() {
    if (renderers_.empty()) return;
    int l = layer();
    for (auto& ref : renderers_)
        if (auto* go = ref.Get()) go->SetLayer(l);
}

void ModelHost::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    // The pointer is fetched before Reset, which would otherwise leave nothing to destroy.
    auto* go = target_.Get();
    target_.Reset();
    renderers_.clear();
    if (go && !Stage::isShuttingDown()) orvel::Destroy(go);
}

}  // namespace ui
