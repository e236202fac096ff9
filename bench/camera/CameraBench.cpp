// Cameras: projecting world points to the screen (what head bars and picking do for every actor,
// every frame) against the same projection through glm view and projection matrices; and the cost a main
// rig with colour grading and a radial blur adds to a frame, for information.
//   bench_camera [--points N] [--frames N]
#include <cstdlib>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <memory>
#include <random>
#include <vector>

#include "bench/common/Bench.h"
#include "bench/common/Main.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/render/Camera.h"
#include "shell/camera/CameraTypes.h"
#include "shell/camera/ColorGrading.h"
#include "shell/camera/MainCamera.h"
#include "shell/camera/RadialBlurEffect1.h"

namespace {

struct Options {
    int points = 10000;
    int frames = 100;
};

Options Parse(const bench::Args& args) {
    Options o;
    o.points = args.Int("--points", o.points);
    o.frames = args.Int("--frames", o.frames);
    return o;
}

void ProjectBench(const Options& o) {
    orvel::Engine engine;
    // A camera two levels down, as a rig's eye is.
    auto* root = orvel::GameObject::Create("Rig");
    root->transform().SetPosition({10, 0, 10});
    auto* eye = orvel::GameObject::Create("eye", &orvel::GameObject::Create("look", &root->transform())->transform());
    eye->transform().SetLocalPosition({0, 8, -9.5f});
    eye->transform().LookAt({10, 1, 10});
    auto* cam = eye->AddComponent<orvel::Camera>();

    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-30, 30);
    std::vector<orvel::Vector3> points(size_t(o.points));
    for (auto& p : points) p = {10 + spread(random), 0, 10 + spread(random)};

    // The reference does what a call needs done the usual way: the camera's pose and the screen
    // size read, a view and a projection matrix built, one multiply and divide.
    auto viewProjection = [&] {
        const float w = float(cam->pixelWidth()), h = float(cam->pixelHeight());
        glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1), eye->transform().position()) *
                                      glm::mat4_cast(eye->transform().rotation()));
        return glm::perspectiveLH_NO(glm::radians(cam->fieldOfView), w / h, cam->nearClipPlane, cam->farClipPlane) * view;
    };
    const float w = float(cam->pixelWidth());

    double sumOurs = 0, sumRef = 0;
    bench::Timing t = bench::Compare(
        bench::Runs(31),
        [&] {
            for (auto& p : points) sumOurs += cam->WorldToScreenPoint(p).x;
        },
        [&] {
            for (auto& p : points) {
                glm::vec4 c = viewProjection() * glm::vec4(p, 1);
                sumRef += (c.x / c.w + 1) * 0.5f * w;
            }
        });
    if (std::abs(sumOurs - sumRef) > 1e-3 * std::abs(sumRef) + 1)
        std::fprintf(stderr, "camera.project: the two sides disagree (%g vs %g)\n", sumOurs, sumRef);
    bench::Report("camera.project", t, bench::Cost(1e9 / o.points, "ns"), bench::AtMost(1.0),
                  bench::Conditions()
                      .Add("points", o.points)
                      .Add("camera_depth", 3)
                      .Add("work", "WorldToScreenPoint_vs_view_projection_matrix_per_call"));
}

void FrameBench(const Options& o) {
    orvel::Log::SetConsoleEnabled(false);
    // Each side has its own engine, made current while it steps.
    auto makeEngine = [&](bool withRig) {
        orvel::EngineOptions options;
        options.fixedDelta = 1.0 / 30;
        auto engine = std::make_unique<orvel::Engine>(options);
        orvel::Engine::Scope current(*engine);
        RegisterCameraTypes();
        if (withRig) {
            auto* rig = orvel::GameObject::Create("Main");
            orvel::GameObject::Create("look", &rig->transform());
            auto* eye = orvel::GameObject::Create("eye", &rig->transform());
            eye->SetTag("MainCamera");
            eye->AddComponent<orvel::Camera>();
            eye->AddComponent<ColorGrading>();
            eye->AddComponent<RadialBlurEffect1>();
            rig->AddComponent<MainCamera>();
        }
        return engine;
    };
    auto rigged = makeEngine(true), empty = makeEngine(false);
    auto frames = [&](orvel::Engine& engine) {
        orvel::Engine::Scope current(engine);
        for (int f = 0; f < o.frames; ++f) engine.Step();
    };
    bench::Timing t = bench::Compare(bench::Runs(21), [&] { frames(*rigged); }, [&] { frames(*empty); });
    bench::Report("camera.frame", t, bench::Cost(1e6 / o.frames, "us"), bench::ForInformation(),
                  bench::Conditions()
                      .Add("work", "main_rig+ColorGrading+RadialBlurEffect1_vs_empty_frame")
                      .Add("screen", "1280x720")
                      .Add("frames/run", o.frames));
}

}  // namespace

int main(int argc, char** argv) {
    return bench::Main("bench_camera", argc, argv, [](const bench::Args& args) {
        bench::StayOnOneCore();
        Options o = Parse(args);
        ProjectBench(o);
        FrameBench(o);
        return 0;
    });
}
