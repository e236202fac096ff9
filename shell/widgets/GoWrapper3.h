#pragma once
// The 3D wrapper of "ModelPanel3": on top of the toolkit's host it records each renderer's
// materials and sorting order as they were when collected, gives them back before collecting
// again, puts mesh materials in render queue 3000 and orders the renderers by sorting order.
// With cloning off (as "ModelPanel3" uses it) the queue change applies to the shared materials.
#include <unordered_map>
#include <vector>

#include "orvel/render/Material.h"
#include "orvel/render/Renderer.h"
#include "ui/ModelHost.h"

class GoWrapper3 : public ui::ModelHost {
public:
    static constexpr int kRenderQueue = 3000;

    GoWrapper3(orvel::GameObject* target, bool cloneMaterial);

    void CacheRenderers() override;
    void Dispose() override;

    // The collected renderers in ascending sorting order, and those orders.
    const std::vector<orvel::Ref<orvel::Renderer>>& meshRenderers() const { return renderers_; }
    const std::vector<int>& sortingOrders() const { return sortingOrders_; }
    const std::vector<orvel::MaterialPtr>& listedMaterials() const { return materials_; }

private:
    struct Record {
        std::vector<orvel::MaterialPtr> materials;
        int sortingOrder = 0;
    };
    void Restore();

    std::unordered_map<uint64_t, Record> records_;  // by the renderer's object id
    std::vector<orvel::Ref<orvel::Renderer>> renderers_;
    std::vector<orvel::MaterialPtr> materials_;
    std::vector<int> sortingOrders_;
};
