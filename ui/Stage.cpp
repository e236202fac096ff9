/*
 * Runs the UI inside the engine's frame loop: Install hooks Tick into the Update phase, and a tick
 * fits the root to the screen before it advances the timers. Touches come in through the Stage
 * calls, go to the element hit when the touch began and then to a stage-wide event, and may end as
 * a click. The root, touch table, timers and shutdown flag live together in one state object held
 * by the engine.
 */
#include "ui/Stage.h"

#include <algorithm>
#include <cmath>

#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/Time.h"
#include "ui/Graph.h"
#include "ui/ScreenPanel.h"
#include "ui/ToolkitState.h"
#include "ui/Window.h"

namespace ui {

namespace detail {

// The current engine's stage, without making one: null before it exists and while it is torn down.
State* liveState() {
    orvel::Engine* engine = orvel::Engine::CurrentOrNull();
    return engine ? engine->FindStatics<State>() : nullptr;
}

State::State() {
    root = std::make_shared<Root>();
    root->SetName("Root");
}

State::~State() {
    // Raised before the clearing, so whatever the released timers and touches run can already read
    // it.
    shuttingDown = true;
    // Elements release each other through their shared pointers; nothing here reaches back
    // into the engine, which is being torn down.
    timers.clear();
    touches.clear();
}

State& state() { return orvel::Engine::Current().Statics<State>(); }

}  // namespace detail

using detail::state;

// ---- Root ----

Root::Root() {
    SetOpaque(false);
    SetOnStage(true);  // the root is the stage's top: everything under it is on stage
}

Root& Root::Instance() { return *state().root; }
std::shared_ptr<Root> Root::Shared() { return state().root; }

void Root::SetContentScaleFactor(int designWidth, int designHeight) {
    designWidth_ = std::max(0, designWidth);
    designHeight_ = std::max(0, designHeight);
    // Before the first layout the stored size is 0 and the engine's screen size is used instead.
    // The members are overwritten because ApplyScreenSize returns early on an unchanged size,
    // which would leave the old factor in place.
    int w = screenWidth_, h = screenHeight_;
    screenWidth_ = screenHeight_ = -1;  // force the re-layout
    ApplyScreenSize(w > 0 ? w : orvel::Screen::width(), h > 0 ? h : orvel::Screen::height());
}

void Root::ApplyScreenSize(int screenWidth, int screenHeight) {
    if (screenWidth == screenWidth_ && screenHeight == screenHeight_) return;
    screenWidth_ = screenWidth;
    screenHeight_ = screenHeight;
    // The smaller ratio wins so the whole design area fits. A 1280x720 design on a 1920x1200
    // screen gives 1.5 and 1.67, so the factor is 1.5 and the root becomes 1280x800 units. Without
    // a design size, or with an empty screen, the factor stays 1.
    float factor = 1;
    if (designWidth_ > 0 && designHeight_ > 0 && screenWidth > 0 && screenHeight > 0)
        factor = std::min(float(screenWidth) / float(designWidth_), float(screenHeight) / float(designHeight_));
    SetScale(factor, factor);
    SetSize(std::floor(float(screenWidth) / factor + 0.5f), std::floor(float(screenHeight) / factor + 0.5f));
    if (modalLayer_) modalLayer_->DrawRect(width(), height(), modalLayer_->color());
}

orvel::Vector2 Root::ScreenToRoot(orvel::Vector2 screenPoint) const {
    // Stage y runs down from the top, so y is flipped with the last applied height: 100 on a 720
    // pixel high screen becomes 620.
    return GlobalToLocal({screenPoint.x, float(screenHeight_) - screenPoint.y});
}

const std::shared_ptr<Graph>& Root::modalLayer() {
    // Built on first use but not added to the root here; AdjustModalLayer decides when and where
    // it shows.
    if (!modalLayer_) {
        modalLayer_ = std::make_shared<Graph>();
        modalLayer_->SetName("ModalLayer");
        modalLayer_->DrawRect(width(), height(), {0, 0, 0, 0.4f});
    }
    return modalLayer_;
}

bool Root::hasModalWindow() const {
    for (auto& child : children())
        if (auto* w = dynamic_cast<Window*>(child.get()); w && w->modal()) return true;
    return false;
}

void Root::ShowWindow(const std::shared_ptr<Window>& window) {
    if (!window || window->isDisposed()) return;
    AddChild(window);  // also brings a shown window to the front
    AdjustModalLayer();
}

void Root::HideWindowImmediately(const std::shared_ptr<Window>& window) {
    if (!window || window->parent() != this) return;
    RemoveChild(window.get());
    AdjustModalLayer();
}

// Puts the layer directly beneath the frontmost modal window, so it covers what lies behind that
// window, or takes it off the root when no modal window is left. Call it after the set or order of
// windows changes.
void Root::AdjustModalLayer() {
    auto& layer = modalLayer();
    int top = -1;
    for (size_t i = numChildren(); i-- > 0;)
        if (auto* w = dynamic_cast<Window*>(GetChildAt(i).get()); w && w->modal()) {
            top = int(i);
            break;
        }
    if (top < 0) {
        if (layer->parent() == this) RemoveChild(layer.get());
        return;
    }
    layer->DrawRect(width(), height(), layer->color());
    // With children [A, layer, M], M is at 2 and the layer at 1, so the target becomes 1 and the
    // order is kept. With [M, layer] the target stays 0 and the layer moves below M.
    int at = GetChildIndex(layer.get());
    if (at >= 0 && at < top) top -= 1;  // removing it first shifts the window down
    AddChildAt(layer, size_t(top));
}

// ---- Stage ----

namespace {
// The element's bubbling event comes before the stage-wide one. A null target skips the first but
// still raises the second, so stage listeners hear touches that hit nothing.
void DispatchTouch(std::string_view type, Element* target, int touchId, orvel::Vector2 p, Event& stageEvent) {
    EventContext context;
    context.touch = {touchId, p.x, p.y};
    if (target) target->BubbleEvent(type, context);
    EventContext stageContext;
    stageContext.type = stageEvent.name();
    stageContext.touch = {touchId, p.x, p.y};
    stageContext.initiator = target;
    stageEvent.Dispatch(stageContext);
}

bool IsWithin(const Element* e, const Element* ancestor) {
    for (; e; e = e->parent())
        if (e == ancestor) return true;
    return false;
}
}  // namespace

void Stage::TouchBegin(int touchId, float x, float y) {
    auto& s = state();
    orvel::Vector2 p{x, y};
    auto root = s.root;
    Element* hit = root->HitTest(p);
    detail::Touch touch;
    touch.start = touch.position = p;
    // Held weakly: a touch in progress does not keep its element alive, and later calls must lock
    // and check it.
    if (hit) touch.target = hit->weak_from_this();
    // Stored before dispatch so handlers can already query the position. Reusing an id that is
    // still down replaces the earlier touch.
    s.touches[touchId] = touch;
    DispatchTouch(events::TouchBegin, hit, touchId, p, s.touchBegan);
}

void Stage::TouchMove(int touchId, float x, float y) {
    auto& s = state();
    orvel::Vector2 p{x, y};
    auto it = s.touches.find(touchId);
    std::shared_ptr<Element> target;
    if (it != s.touches.end()) {
        it->second.position = p;
        // The flag stays set: moving 60 pixels away and back still prevents the click, while
        // exactly 50 does not count as straying.
        if (glm::length(p - it->second.start) > kClickDrift) it->second.strayed = true;
        target = it->second.target.lock();
        if (target && (target->isDisposed() || !target->onStage())) target.reset();
    }
    DispatchTouch(events::TouchMove, target.get(), touchId, p, s.touchMoved);
}

void Stage::TouchEnd(int touchId, float x, float y) {
    auto& s = state();
    orvel::Vector2 p{x, y};
    std::shared_ptr<Element> target;
    bool strayed = true;
    if (auto it = s.touches.find(touchId); it != s.touches.end()) {
        target = it->second.target.lock();
        // The end point is measured too, because a touch can jump there without a move in between.
        strayed = it->second.strayed || glm::length(p - it->second.start) > kClickDrift;
        // Erased before dispatch, so end handlers no longer find this touch in touchCount or
        // GetTouchPosition.
        s.touches.erase(it);
    }
    if (target && (target->isDisposed() || !target->onStage())) target.reset();
    DispatchTouch(events::TouchEnd, target.get(), touchId, p, s.touchEnded);
    // Checked again because the end handlers may have disposed the target or taken it off the
    // stage.
    if (!target || strayed || target->isDisposed() || !target->onStage()) return;
    Element* hit = state().root->HitTest(p);
    // A hit on a descendant counts, so releasing over a label inside a button still clicks the
    // button.
    if (!hit || !IsWithin(hit, target.get())) return;
    EventContext click;
    click.touch = {touchId, p.x, p.y};
    target->BubbleEvent(events::Click, click);
}

Event& Stage::TouchBegan() { return state().touchBegan; }
Event& Stage::TouchMoved() { return state().touchMoved; }
Event& Stage::TouchEnded() { return state().touchEnded; }

bool Stage::GetTouchPosition(int touchId, orvel::Vector2& position) {
    auto& s = state();
    auto it = s.touches.find(touchId);
    if (it == s.touches.end()) return false;
    position = it->second.position;
    return true;
}

int Stage::touchCount() { return int(state().touches.size()); }

bool Stage::isInstalled() { return state().installed; }
bool Stage::isShuttingDown() {
    auto* live = detail::liveState();
    // Having no live state counts as shutting down too, which lets late disposal ask without
    // creating a stage.
    return !live || live->shuttingDown;
}

void Stage::Tick(double deltaTime) {
    auto& s = state();
    s.root->ApplyScreenSize(orvel::Screen::width(), orvel::Screen::height());
    // Callbacks may add or remove timers, which would invalidate iteration over the live list. The
    // copy also keeps each timer alive while its function runs, and timers added meanwhile wait
    // for the next tick.
    auto snapshot = s.timers;
    for (auto& t : snapshot) {
        // Catches a timer that an earlier callback of this same tick removed.
        if (t->removed) continue;
        // An empty weak pointer also reports expired, so the owned flag is what tells an ownerless
        // timer from one whose owner is gone.
        if (t->owned && t->owner.expired()) {
            Timers::Remove(t->id);
            continue;
        }
        // A negative interval marks a per-frame update; Add clamps its interval to 0 or more, so
        // the two kinds cannot mix.
        if (t->interval < 0) {
            t->update(deltaTime);
            continue;
        }
        t->elapsed += deltaTime;
        // The tolerance absorbs rounding: ten steps of 0.1 add up to slightly less than 1.0 and
        // still fire a one second timer.
        if (t->elapsed + 1e-9 < t->interval) continue;
        // Surplus time carries over. With an interval of 0.5 and a step of 1.2, it fires once,
        // keeps 0.7 and fires again next tick.
        t->elapsed = std::max(0.0, t->elapsed - t->interval);
        // A repeat of 0 matches neither test and so runs until removed. On the last call the timer
        // is removed first, so its function already sees it as gone.
        bool last = t->repeat == 1;
        if (t->repeat > 1) t->repeat -= 1;
        if (last) Timers::Remove(t->id);
        t->fn();
    }
}

void Install(orvel::Engine& engine) {
    auto& s = engine.Statics<detail::State>();
    // A second install would otherwise add a second frame hook and advance the timers twice per
    // frame.
    if (s.installed) return;
    s.installed = true;
    ScreenPanel::RegisterType();
    engine.AddFrameHook(orvel::FramePhase::Update, [] { Stage::Tick(orvel::Time::deltaTime()); });
    engine.AddQuitHook([] {
        auto& st = state();
        // Set before the children are removed, so clean-up code that asks isShuttingDown gets
        // true.
        st.shuttingDown = true;
        st.timers.clear();
        st.root->RemoveChildren(true);
    });
}

// ---- Timers ----

namespace {
// Tells an owner that was never given from one that has expired: only the former is equivalent to
// an empty pointer in owner order. A timer added with an already dead owner is therefore dropped
// at the next tick without running.
bool HasOwner(const std::weak_ptr<const void>& owner) {
    std::weak_ptr<const void> none;
    return owner.owner_before(none) || none.owner_before(owner);
}

uint64_t AddTimer(std::shared_ptr<detail::Timer> timer) {
    auto& s = state();
    timer->id = s.nextTimerId++;
    timer->owned = HasOwner(timer->owner);
    s.timers.push_back(timer);
    return timer->id;
}
}  // namespace

uint64_t Timers::Add(double interval, int repeat, std::function<void()> fn, std::weak_ptr<const void> owner) {
    if (!fn) return 0;
    auto t = std::make_shared<detail::Timer>();
    t->interval = std::max(0.0, interval);
    t->repeat = std::max(0, repeat);
    t->fn = std::move(fn);
    t->owner = std::move(owner);
    return AddTimer(std::move(t));
}

uint64_t Timers::AddUpdate(std::function<void(double)> fn, std::weak_ptr<const void> owner) {
    if (!fn) return 0;
    auto t = std::make_shared<detail::Timer>();
    t->interval = -1;
    t->update = std::move(fn);
    t->owner = std::move(owner);
    return AddTimer(std::move(t));
}

uint64_t Timers::CallLater(std::function<void()> fn, std::weak_ptr<const void> owner) {
    return Add(0, 1, std::move(fn), std::move(owner));
}

// Marks the timer as well as erasing it, since a running Tick may still hold it in its copy of the
// list. Unknown ids are ignored.
void Timers::Remove(uint64_t id) {
    auto& timers = state().timers;
    auto it = std::find_if(timers.begin(), timers.end(), [id](auto& t) { return t->id == id; });
    if (it == timers.end()) return;
    (*it)->removed = true;
    timers.erase(it);
}

bool Timers::Exists(uint64_t id) {
    auto& timers = state().timers;
    return std::any_of(timers.begin(), timers.end(), [id](auto& t) { return t->id == id; });
}

size_t Timers::count() { return state().timers.size(); }

}  // namespace ui
