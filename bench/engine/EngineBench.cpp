// The engine's frame loop and object lifecycle against plain heap objects behind a virtual call.
//   bench_engine [--components N] [--frames N]
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/common/Bench.h"
#include "bench/common/Main.h"
#include "bench/engine/PlainLoop.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"

namespace {

class Spinner : public orvel::Component {
public:
    bench::Work work;
    void OnUpdate() override { work.Step(); }
};

class PlainSpinner : public bench::Updatable {
public:
    bench::Work work;
    void Update() override { work.Step(); }
};

struct Options {
    int components = 10000;
    int frames = 100;  // frames per timed run
};

Options Parse(const bench::Args& args) {
    Options o;
    o.components = args.Int("--components", o.components);
    o.frames = args.Int("--frames", o.frames);
    return o;
}

// One engine frame with N active components against one pass of the plain loop over N objects.
void FrameBench(const Options& o) {
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 60;
    orvel::Engine engine(options);
    std::vector<Spinner*> spinners;
    for (int i = 0; i < o.components; ++i)
        spinners.push_back(orvel::GameObject::Create("Spinner")->AddComponent<Spinner>());
    engine.Step();  // every component has started

    std::vector<std::unique_ptr<bench::Updatable>> plain;
    for (int i = 0; i < o.components; ++i) plain.push_back(std::make_unique<PlainSpinner>());

    int runs = bench::Runs(51);
    bench::Timing t = bench::Compare(
        runs, [&] { for (int f = 0; f < o.frames; ++f) engine.Step(); },
        [&] { for (int f = 0; f < o.frames; ++f) bench::RunPlainFrame(plain); });

    // Both sides did the work every frame.
    uint32_t expected = spinners.front()->work.ticks - 1;  // the engine ran one frame more
    if (static_cast<PlainSpinner&>(*plain.front()).work.ticks != expected)
        std::fprintf(stderr, "engine.frame: the two sides did not run the same number of frames\n");

    bench::Report("engine.frame", t, bench::Cost(1e6 / o.frames, "us"), bench::AtMost(1.5),
                  bench::Conditions()
                      .Add("components", o.components)
                      .Add("work", "OnUpdate_vs_virtual_Update")
                      .Add("bytes/component", sizeof(Spinner))
                      .Add("bytes/plain", sizeof(PlainSpinner))
                      .Add("fixedDelta", "1/60")
                      .Add("frames/run", o.frames));
}

// Creating and destroying N objects with one component each, for information.
void LifecycleBench(const Options& o) {
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 60;
    orvel::Engine engine(options);
    std::vector<orvel::GameObject*> objects(o.components);
    std::vector<std::unique_ptr<bench::Updatable>> plain;
    plain.reserve(o.components);

    int runs = bench::Runs(11);
    bench::Timing t = bench::Compare(
        runs,
        [&] {
            for (auto*& go : objects) {
                go = orvel::GameObject::Create("Spinner");
                go->AddComponent<Spinner>();
            }
            engine.Step();  // OnStart and the first OnUpdate
            for (auto* go : objects) orvel::Destroy(go);
            engine.Step();  // the deferred destruction
        },
        [&] {
            for (int i = 0; i < o.components; ++i) plain.push_back(std::make_unique<PlainSpinner>());
            bench::RunPlainFrame(plain);
            plain.clear();
        });

    bench::Report("engine.lifecycle", t, bench::Cost(1e3, "ms"), bench::ForInformation(),
                  bench::Conditions()
                      .Add("objects", o.components)
                      .Add("cycle", "Create+AddComponent+frame+Destroy+frame_vs_new+Update+delete"));
}

}  // namespace

int main(int argc, char** argv) {
    return bench::Main("bench_engine", argc, argv, [](const bench::Args& args) {
        bench::StayOnOneCore();
        Options o = Parse(args);
        FrameBench(o);
        LifecycleBench(o);
        return 0;
    });
}
