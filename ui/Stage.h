#pragma once
// The stage: the UI root (design resolution and content scale), touch input, per-frame timers
// and the per-frame drive. All of it is per app (orvel::Engine statics): a new engine starts
// with an empty root, no packages and no bindings.
//
//   ui::Install(engine);                          // once per app: ticks the stage every frame
//   ui::Root::Instance().SetContentScaleFactor(1280, 720);
//   ui::Stage::TouchBegin(0, 100, 200);           // input from the runner or a test
#include <cstdint>
#include <functional>
#include <memory>

#include "orvel/Math.h"
#include "ui/Component.h"

namespace orvel {
class Engine;
}

namespace ui {

class Graph;
class Window;

class Root : public Component {
public:
    static Root& Instance();
    static std::shared_ptr<Root> Shared();

    // The design resolution: the root's content is laid out in design units and scaled to the
    // screen by factor = min(screenWidth / designWidth, screenHeight / designHeight); the root's
    // size is the screen's size in design units.
    void SetContentScaleFactor(int designWidth, int designHeight);
    float contentScaleFactor() const { return scaleX(); }
    int designWidth() const { return designWidth_; }
    int designHeight() const { return designHeight_; }
    // A point of the engine's screen space (pixels, origin bottom-left) in root units.
    orvel::Vector2 ScreenToRoot(orvel::Vector2 screenPoint) const;
    // Re-reads the screen size (the stage does it every frame).
    void ApplyScreenSize(int screenWidth, int screenHeight);

    void ShowWindow(const std::shared_ptr<Window>& window);
    void HideWindowImmediately(const std::shared_ptr<Window>& window);
    bool hasModalWindow() const;
    // The layer under the topmost modal window (on the root while one shows).
    const std::shared_ptr<Graph>& modalLayer();

    Root();

private:
    void AdjustModalLayer();
    int designWidth_ = 0, designHeight_ = 0;
    int screenWidth_ = 0, screenHeight_ = 0;
    std::shared_ptr<Graph> modalLayer_;
};

class Stage {
public:
    // Touch input in stage coordinates (screen pixels, origin top-left, y down). A touch begins
    // on the element under it; moves and the end go to that element (bubbling) and stage-wide;
    // the end clicks the element when it ends over it without having strayed far.
    static void TouchBegin(int touchId, float x, float y);
    static void TouchMove(int touchId, float x, float y);
    static void TouchEnd(int touchId, float x, float y);
    // Every touch, wherever it is (joysticks follow a finger outside themselves).
    static Event& TouchBegan();
    static Event& TouchMoved();
    static Event& TouchEnded();
    static bool GetTouchPosition(int touchId, orvel::Vector2& position);
    static int touchCount();
    // A touch that moves farther than this from where it began clicks nothing.
    static constexpr float kClickDrift = 50;

    // One frame: the root follows the screen size, timers advance by `deltaTime` seconds.
    static void Tick(double deltaTime);
    static bool isInstalled();
    // True from the app's quit on: disposal should only forget engine objects, not destroy them.
    static bool isShuttingDown();
};

// Timers of the UI, advanced by the stage each frame with the frame's time.
class Timers {
public:
    // Calls `fn` every `interval` seconds, `repeat` times (0: until removed). At most one call
    // per frame. With an owner, the timer ends once the owner is gone.
    static uint64_t Add(double interval, int repeat, std::function<void()> fn, std::weak_ptr<const void> owner = {});
    // Calls `fn(deltaTime)` every frame until removed.
    static uint64_t AddUpdate(std::function<void(double)> fn, std::weak_ptr<const void> owner = {});
    // Once, on the next frame.
    static uint64_t CallLater(std::function<void()> fn, std::weak_ptr<const void> owner = {});
    static void Remove(uint64_t id);
    static bool Exists(uint64_t id);
    static size_t count();
};

// Hooks the stage into the engine's frame loop (Update phase) and its quit. Once per engine;
// later calls do nothing.
void Install(orvel::Engine& engine);

}  // namespace ui
