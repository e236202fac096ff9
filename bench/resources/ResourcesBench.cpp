// Costs of the resource paths the game uses every frame: reading objects from an open bundle,
// cache hits through the ResourceManager, and spawning and returning pooled copies.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Prefab.h"
#include "orvel/bundle/BuiltinAssetKinds.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/bundle/BundleWriter.h"
#include "shell/resources/PoolManager.h"
#include "shell/resources/ResourceHooks.h"
#include "shell/resources/ResourceManager.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAssets = 512;

const char* kTemplate = R"({"name": "Fx", "children": [{"name": "Core"}, {"name": "Glow", "children": [{"name": "Spark"}]}]})";

struct Fixture {
    fs::path dir = fs::temp_directory_path() / ("bench-resources-" + std::to_string(::getpid()));
    std::unique_ptr<orvel::Engine> engine;

    Fixture() {
        orvel::Log::SetConsoleEnabled(false);
        orvel::RegisterBuiltinAssetKinds();
        fs::create_directories(dir / "fx");
        orvel::BundleWriter w("fx/effects.orvel3d");
        for (int i = 0; i < kAssets; ++i) w.AddAsset("Fx" + std::to_string(i) + ".prefab", kTemplate);
        std::string error;
        if (!w.Write((dir / "fx/effects.orvel3d").string(), error)) throw std::runtime_error(error);
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        engine = std::make_unique<orvel::Engine>(options);
        std::string data = dir.string() + "/";
        ResourceHooks::Get().dataPath = [data] { return data; };
    }
    ~Fixture() {
        engine.reset();
        fs::remove_all(dir);
    }
    std::string BundlePath() const { return (dir / "fx/effects.orvel3d").string(); }
};

// Opening the bundle: index check and header.
void BM_OpenBundle(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) benchmark::DoNotOptimize(orvel::AssetBundle::LoadFromFile(f.BundlePath()));
}
BENCHMARK(BM_OpenBundle);

// First read of an object: inflate the entry and parse the template.
void BM_LoadObjectFromOpenBundle(benchmark::State& state) {
    Fixture f;
    auto bundle = orvel::AssetBundle::LoadFromFile(f.BundlePath());
    int next = 0;
    for (auto _ : state) {
        if (next == kAssets) {
            state.PauseTiming();
            bundle = orvel::AssetBundle::LoadFromFile(f.BundlePath());  // fresh: no object read yet
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(bundle->LoadAsset("Fx" + std::to_string(next++)));
    }
}
BENCHMARK(BM_LoadObjectFromOpenBundle);

// A repeated request through the manager: cache probe, name lookup, the object already read.
void BM_ResourceManagerCachedLoad(benchmark::State& state) {
    Fixture f;
    auto* manager = orvel::GameObject::Create("GameManager")->AddComponent<ResourceManager>();
    manager->Initialize();
    manager->LoadAsset("fx/effects", "Fx7");
    for (auto _ : state) benchmark::DoNotOptimize(manager->LoadAsset("fx/effects", "Fx7"));
}
BENCHMARK(BM_ResourceManagerCachedLoad);

// Get + Put of a pooled copy with three descendants ("DeSpwan" broadcast included).
void BM_PoolSpawnAndReturn(benchmark::State& state) {
    Fixture f;
    orvel::NodeDesc root;
    std::string error;
    orvel::ParseNode(kTemplate, root, error);
    auto prefab = std::make_shared<orvel::Prefab>("Fx", root);
    PoolManager::AddPool("fx", prefab, 0, 64);
    PoolManager::Put(PoolManager::Get("fx", true));
    for (auto _ : state) {
        orvel::GameObject* copy = PoolManager::Get("fx", true);
        PoolManager::Put(copy);
    }
}
BENCHMARK(BM_PoolSpawnAndReturn);

// For comparison: what pooling saves, a fresh copy built from the template and destroyed.
void BM_InstantiateAndDestroy(benchmark::State& state) {
    Fixture f;
    orvel::NodeDesc root;
    std::string error;
    orvel::ParseNode(kTemplate, root, error);
    orvel::Prefab prefab("Fx", root);
    for (auto _ : state) orvel::DestroyImmediate(orvel::Instantiate(prefab));
}
BENCHMARK(BM_InstantiateAndDestroy);

}  // namespace

BENCHMARK_MAIN();
