// What the debug console costs a frame when a tester opens it on a full log: 3001 entries on
// the Console tab, every row laid out and recorded, against a frame's 1 ms share of a 30 fps
// budget that the console may take.
#include <string>
#include <vector>

#include "bench/common/Bench.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/gui/GUIPass.h"
#include "shell/diagnostics/MyDebugger.h"

int main() {
    bench::StayOnOneCore();
    orvel::Log::SetConsoleEnabled(false);
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 30;
    orvel::Engine engine(options);
    auto* debugger = orvel::GameObject::Create("Debugger")->AddComponent<MyDebugger>();
    engine.Step();
    for (int i = 0; i < 3001; ++i)
        debugger->LogHandler("Demo: message number " + std::to_string(i), "", i % 7 == 0 ? 2 : 3);
    orvel::GUIPass::Tap({64, 42});  // the frame-rate button: the console opens
    engine.RunFrames(3);
    int runs = bench::Runs(21), frames = 20;
    std::vector<double> samples;
    for (int r = 0; r < runs; ++r) {
        double start = bench::Now();
        engine.RunFrames(frames);
        samples.push_back((bench::Now() - start) / frames);
    }
    bench::Report("diagnostics.console.frame", {bench::Median(samples) * 1e3, "ms"}, bench::Figure{1, "ms"}, bench::AtMost(1),
                  bench::Conditions()
                      .Add("entries", debugger->logInformations().size())
                      .Add("widgets", orvel::GUIPass::lastFrame().size())
                      .Add("reference", "frame_budget_share")
                      .Add("runs", runs)
                      .Spread(bench::SpreadPercent(samples)));
    return 0;
}
