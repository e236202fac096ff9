/*
 * Collects the renderers under a wrapped object and remembers their original state, so that
 * collecting can be repeated. CacheRenderers first restores what the previous pass changed, then
 * records, adjusts and sorts the renderers afresh. The parallel lists renderers_ and
 * sortingOrders_ share one index; materials_ stays in the order found.
 */
#include "shell/widgets/GoWrapper3.h"

#include <algorithm>
#include <numeric>

namespace {
uint64_t KeyOf(const orvel::Object& object) {
    auto id = object.id();
    // The slot fills the upper half and the generation the lower: slot 5, generation 2 gives
    // 0x500000002.
    return uint64_t(id.slot) << 32 | id.generation;
}
}  // namespace

GoWrapper3::GoWrapper3(orvel::GameObject* target, bool cloneMaterial) {
    SetWrapTarget(target, cloneMaterial);
}

void GoWrapper3::Restore() {
    for (auto& ref : renderers_) {
        orvel::Renderer* renderer = ref.Get();
        // The renderer may have been destroyed since it was collected.
        if (!renderer) continue;
        auto it = records_.find(KeyOf(*renderer));
        if (it == records_.end()) continue;
        // Giving back the shared materials drops this renderer's copies.
        renderer->SetSharedMaterials(it->second.materials);
        renderer->sortingOrder = it->second.sortingOrder;
    }
    records_.clear();
}

void GoWrapper3::CacheRenderers() {
    // Must precede the clearing, since it walks renderers_, and the new recording, which would
    // otherwise store the changed state as the original.
    Restore();
    renderers_.clear();
    materials_.clear();
    sortingOrders_.clear();
    ui::ModelHost::CacheRenderers();
    orvel::GameObject* root = wrapTarget();
    if (!root) return;
    std::vector<orvel::Renderer*> found;
    for (orvel::Renderer* renderer : root->GetComponentsInChildren<orvel::Renderer>(true)) {
        if (renderer->sharedMaterials().empty() || !renderer->sharedMaterial()) continue;
        // Recorded before materials() below can give the renderer its own copies.
        records_[KeyOf(*renderer)] = {renderer->sharedMaterials(), renderer->sortingOrder};
        const auto& listed = cloneMaterial() ? renderer->materials() : renderer->sharedMaterials();
        bool mesh = dynamic_cast<orvel::MeshRenderer*>(renderer) || dynamic_cast<orvel::SkinnedMeshRenderer*>(renderer);
        for (auto& material : listed) {
            if (!material) continue;
            if (mesh) material->SetRenderQueue(kRenderQueue);
            materials_.push_back(material);
        }
        found.push_back(renderer);
    }
    // Stable, so equal orders keep the order found: 2, 0, 2 becomes 0, 2, 2 with the two 2s
    // unswapped.
    std::stable_sort(found.begin(), found.end(),
                     [](const orvel::Renderer* a, const orvel::Renderer* b) { return a->sortingOrder < b->sortingOrder; });
    for (orvel::Renderer* renderer : found) {
        renderers_.emplace_back(renderer);
        sortingOrders_.push_back(renderer->sortingOrder);
    }
}

void GoWrapper3::Dispose() {
    if (isDisposed()) return;
    ui::ModelHost::Dispose();
    records_.clear();
    renderers_.clear();
    materials_.clear();
}
