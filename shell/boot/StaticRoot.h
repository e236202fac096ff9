#pragma once
// Marks a scene object whose static meshes are combined into static batches when it first
// becomes active.
#include <vector>

#include "orvel/Component.h"
#include "orvel/GameObject.h"

class StaticRoot : public orvel::Component {
public:
    void OnStart() override;

    static void RegisterType();
};

// The engine's static batching service, headless: nothing is drawn, so combining a hierarchy
// only records that its root asked for it (per app).
class StaticBatches {
public:
    static void Combine(orvel::GameObject& root);
    // The roots that asked, in order; destroyed ones read as null.
    static const std::vector<orvel::Ref<orvel::GameObject>>& roots();
};
