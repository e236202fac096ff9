// Pooled effects: the cost of frames in which 500 effects from one pool play and then all go
// back at once (spawn, play, follow their targets, despawn), against the same frames with the
// same particle systems driven bare; and spawn-and-return of one effect through the pool against
// building the same effect from its template and destroying it.
//   bench_actors [--effects N] [--frames N]
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/Bench.h"
#include "bench/common/Main.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Prefab.h"
#include "orvel/render/ParticleSystem.h"
#include "shell/actors/ActorTypes.h"
#include "shell/actors/ActorUtils.h"
#include "shell/actors/EffectCtrl.h"
#include "shell/resources/PoolManager.h"

namespace {

struct Options {
    int effects = 500;
    int frames = 10;  // frames of playing between the spawn frame and the despawn frame
};

Options Parse(const bench::Args& args) {
    Options o;
    o.effects = args.Int("--effects", o.effects);
    o.frames = args.Int("--frames", o.frames);
    return o;
}

// A typical hit effect: two particle systems, a trail and a late sub-object.
constexpr const char* kEffect = R"({"name": "Hit", "components": [{"type": "EffectCtrl"}], "children": [
    {"name": "core", "components": [{"type": "ParticleSystem", "fields": {"duration": 0.8, "emissionRate": 30}}]},
    {"name": "sparks", "components": [{"type": "ParticleSystem", "fields": {"duration": 0.5, "emissionRate": 60, "startLifetime": 0.3}}]},
    {"name": "trail", "components": [{"type": "TrailRenderer"}]},
    {"name": "late", "components": [{"type": "Delay", "fields": {"delayTime": 0.2}}]}]})";

std::shared_ptr<orvel::Prefab> EffectTemplate() {
    orvel::NodeDesc node;
    std::string error;
    if (!orvel::ParseNode(kEffect, node, error)) {
        std::fprintf(stderr, "bench_actors: %s\n", error.c_str());
        std::exit(1);
    }
    return std::make_shared<orvel::Prefab>("Hit", node);
}

std::unique_ptr<orvel::Engine> NewEngine() {
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 30;
    return std::make_unique<orvel::Engine>(options);
}

void FrameBench(const Options& o) {
    auto engine = NewEngine();
    auto templ = EffectTemplate();
    PoolManager::AddPool("fx", templ, o.effects, o.effects);
    engine->RunFrames(uint64_t(o.effects) + 2);  // the pool preloads one copy per frame
    std::vector<orvel::GameObject*> targets;
    for (int i = 0; i < o.effects; ++i) {
        auto* t = orvel::GameObject::Create("Mob");
        t->transform().SetPosition({float(i % 25), 0, float(i / 25)});
        targets.push_back(t);
    }
    // The same effects, built once and driven without pool or lifecycle.
    std::vector<orvel::GameObject*> bare;
    for (int i = 0; i < o.effects; ++i) bare.push_back(orvel::Instantiate(*templ));
    for (auto* b : bare) b->SetActive(false);

    std::vector<orvel::GameObject*> live(size_t(o.effects));
    bench::Timing t = bench::Compare(
        bench::Runs(15),
        [&] {
            for (int i = 0; i < o.effects; ++i) {
                live[size_t(i)] = PoolManager::Get("fx", true);
                ActorUtils::PlayEffect(targets[size_t(i)], live[size_t(i)], 1, 3);
            }
            engine->RunFrames(uint64_t(o.frames) + 1);
            for (auto* fx : live) ActorUtils::StopEffect(fx, true);
            engine->Step();
        },
        [&] {
            for (int i = 0; i < o.effects; ++i) {
                bare[size_t(i)]->SetActive(true);
                bare[size_t(i)]->transform().SetPosition(targets[size_t(i)]->transform().position());
                for (auto* ps : bare[size_t(i)]->GetComponentsInChildren<orvel::ParticleSystem>()) ps->Play(false);
            }
            engine->RunFrames(uint64_t(o.frames) + 1);
            for (auto* b : bare) {
                for (auto* ps : b->GetComponentsInChildren<orvel::ParticleSystem>())
                    ps->Stop(false, orvel::ParticleStopBehavior::StopEmittingAndClear);
                b->SetActive(false);
            }
            engine->Step();
        });
    double frames = o.frames + 2;
    bench::Report("actors.effects.frame", t, bench::Cost(1e6 / frames, "us"), bench::AtMost(2.0),
                  bench::Conditions()
                      .Add("effects", o.effects)
                      .Add("frames", int(frames))
                      .Add("work", "pool_spawn+play+follow+despawn_vs_bare_particle_systems"));
}

void SpawnBench() {
    auto engine = NewEngine();
    auto templ = EffectTemplate();
    PoolManager::AddPool("fx", templ, 0, 8);
    PoolManager::Put(PoolManager::Get("fx", true));
    constexpr int kPerRun = 200;
    bench::Timing t = bench::Compare(
        bench::Runs(21),
        [&] {
            for (int i = 0; i < kPerRun; ++i) {
                orvel::GameObject* fx = PoolManager::Get("fx", true);
                ActorUtils::PlaySceneEffect(fx, {1, 0, 1}, 1);
                ActorUtils::StopEffect(fx, true);
            }
            engine->Step();  // as a game would between batches: finished work is swept
        },
        [&] {
            for (int i = 0; i < kPerRun; ++i) {
                orvel::GameObject* fx = orvel::Instantiate(*templ);
                ActorUtils::PlaySceneEffect(fx, {1, 0, 1}, 1);
                orvel::DestroyImmediate(fx);
            }
            engine->Step();
        });
    bench::Report("actors.effects.spawn", t, bench::Cost(1e6 / kPerRun, "us"), bench::AtMost(0.7),
                  bench::Conditions().Add("work", "pool_get+play+return_vs_instantiate+play+destroy"));
}

}  // namespace

int main(int argc, char** argv) {
    return bench::Main("bench_actors", argc, argv, [](const bench::Args& args) {
        bench::StayOnOneCore();
        orvel::Log::SetConsoleEnabled(false);
        RegisterActorTypes();
        PoolManager::RegisterTypes();
        Options o = Parse(args);
        FrameBench(o);
        SpawnBench();
        return 0;
    });
}
