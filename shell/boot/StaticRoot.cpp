/*
 * Collects the game object of each started component in a list held per engine, which the static
 * accessor hands out by reference.
 */
#include "shell/boot/StaticRoot.h"

#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"

namespace {
struct StaticBatchState {
    std::vector<orvel::Ref<orvel::GameObject>> roots;
};
}  // namespace

void StaticBatches::Combine(orvel::GameObject& root) {
    // Nothing filters duplicates: a root combined twice is listed twice.
    orvel::Engine::Current().Statics<StaticBatchState>().roots.emplace_back(&root);
}

const std::vector<orvel::Ref<orvel::GameObject>>& StaticBatches::roots() {
    return orvel::Engine::Current().Statics<StaticBatchState>().roots;
}

void StaticRoot::OnStart() { StaticBatches::Combine(gameObject()); }

void StaticRoot::RegisterType() { orvel::ComponentTypes::Register<StaticRoot>("StaticRoot"); }
