/*
 * Runs the GUI once at the end of each frame and keeps the result for inspection. Injected events
 * wait in a queue and each pass takes at most one, so a press and its release are seen in
 * different frames. A pass resets the per-pass state, calls the drawers of active components, then
 * publishes the recorded widgets as the last frame and optionally dumps them as text.
 */
#include "orvel/gui/GUIPass.h"

#include <cinttypes>

#include "orvel/Component.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Time.h"
#include "orvel/gui/GUIState.h"

namespace orvel {

GUIState::GUIState() {
    for (const char* name : {"Box", "Button", "Label", "Toggle", "Window", "ScrollView"}) skin[name] = GUIStyle{name};
    skin["Label"].background = false;
    skin["ScrollView"].background = false;
    // The hook captures `this`, so the state must stay at its address for as long as the hook can
    // run.
    Engine::Current().AddFrameHook(FramePhase::EndOfFrame, [this] { RunPass(); });
}

GUIState::~GUIState() {
    if (dump) std::fclose(dump);
}

GUIState& GUIStateOfApp() { return Engine::Current().Statics<GUIState>(); }

void GUIState::RunPass() {
    event.reset();
    used = false;
    if (!queue.empty()) {
        event = queue.front();
        queue.pop_front();
        pointer = event->position;
    }
    // Restarting the counters gives controls and scroll views the same numbers in each pass, as
    // long as they are drawn in the same order.
    nextControl = 0;
    scrollViews = 0;
    color = {1, 1, 1, 1};
    widgets.clear();
    // Drawers added while drawing start next pass; a removed one is skipped.
    size_t count = drawers.size();
    for (size_t i = 0; i < count && i < drawers.size(); ++i) {
        Component* owner = drawers[i].owner.Get();
        if (!owner || !owner->isActiveAndEnabled() || owner->IsDestroying()) continue;
        // A copy, because a drawer that calls AddDrawer may reallocate the list while its own
        // function is running.
        auto draw = drawers[i].draw;
        // Starting clean for each drawer keeps an unclosed group, or one left by an exception,
        // from affecting the next.
        groups.clear();
        currentWindow = -1;
        try {
            draw();
        } catch (const std::exception& e) {
            Log::Exception(std::string("the GUI of ") + std::string(owner->typeName()) + " failed: " + e.what());
        }
    }
    std::erase_if(drawers, [](const Drawer& d) { return !d.owner.Get(); });
    groups.clear();
    // Done after the drawers ran, since they need both values to handle the release. Control
    // numbers start at 1, so 0 matches none.
    if (event && event->kind == PointerEventKind::Up) {
        hotControl = 0;
        draggingWindow = -1;
    }
    // Forgets the heights of views that were not opened in this pass.
    scrollContent.resize(scrollViews);
    // Swapped only once complete, so a drawer that reads lastFrame sees the previous pass, not a
    // partial one.
    last.swap(widgets);
    if (dump && !last.empty()) WriteDump();
}

void GUIState::WriteDump() {
    std::string text;
    if (last == dumped) {
        text = std::to_string(Time::frameCount()) + " unchanged\n";
    } else {
        for (const auto& w : last) text += GUIPass::DumpLine(Time::frameCount(), w) + '\n';
        dumped = last;
    }
    std::fwrite(text.data(), 1, text.size(), dump);
    std::fflush(dump);
}

uint64_t GUIPass::AddDrawer(Component& owner, std::function<void()> draw) {
    auto& s = GUIStateOfApp();
    uint64_t id = s.nextDrawerId++;
    s.drawers.push_back({id, Ref<Component>(&owner), std::move(draw)});
    return id;
}

void GUIPass::RemoveDrawer(uint64_t id) {
    // Components may be torn down when no engine is current; there is no list to change then.
    if (!Engine::HasCurrent()) return;
    // Cleared rather than erased: the pass may be walking the list.
    for (auto& d : GUIStateOfApp().drawers)
        if (d.id == id) d.owner = nullptr;
}

void GUIPass::Inject(PointerEvent event) { GUIStateOfApp().queue.push_back(event); }

// Takes two passes: a button under the position reports the click in the second.
void GUIPass::Tap(Vector2 position) {
    Inject({PointerEventKind::Down, position});
    Inject({PointerEventKind::Up, position});
}

// Dragging from (110,55) to (210,85) moves a window at (100,50) by its strip to (200,80), spread
// over three passes.
void GUIPass::Drag(Vector2 from, Vector2 to) {
    Inject({PointerEventKind::Down, from});
    Inject({PointerEventKind::Move, to});
    Inject({PointerEventKind::Up, to});
}

size_t GUIPass::pendingEvents() { return GUIStateOfApp().queue.size(); }

const std::vector<GUIWidget>& GUIPass::lastFrame() { return GUIStateOfApp().last; }

bool GUIPass::SetDumpFile(const std::string& path) {
    auto& s = GUIStateOfApp();
    if (s.dump) std::fclose(s.dump);
    s.dump = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
    // Makes the first dump to a new file a full one rather than "unchanged".
    s.dumped.clear();
    return path.empty() || s.dump;
}

// The text is joined outside the fixed buffers, so its length is not limited by them. A line looks
// like: 12 button "OK" 4,20 50x20 rgba(1,1,1,1) style=Button window=0
std::string GUIPass::DumpLine(uint64_t frame, const GUIWidget& w) {
    std::string text;
    for (char c : w.text) {
        if (c == '"' || c == '\\') text += '\\';
        if (c == '\n') text += "\\n";
        else if (c == '\r') text += "\\r";
        else text += c;
    }
    char head[160];
    std::snprintf(head, sizeof head, "%" PRIu64 " %s", frame, w.kind.c_str());
    char tail[256];
    std::snprintf(tail, sizeof tail, " %g,%g %gx%g rgba(%g,%g,%g,%g) style=%s window=%d", w.rect.x, w.rect.y, w.rect.width,
                  w.rect.height, w.color.r, w.color.g, w.color.b, w.color.a, w.style.c_str(), w.window);
    std::string line = std::string(head) + " \"" + text + "\"" + tail;
    if (w.kind == "toggle") line += w.on ? " on" : " off";
    if (w.clipped) line += " clipped";
    return line;
}

}  // namespace orvel
