#pragma once
// Events of UI elements and of the stage: named lists of handlers that receive one context with
// one optional data value. Handlers may add or remove handlers (their own included) while the
// event is being called; removals take effect at once, additions from the next call on.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Element;

// Names of the built-in events.
namespace events {
inline constexpr std::string_view TouchBegin = "touchBegin";
inline constexpr std::string_view TouchMove = "touchMove";
inline constexpr std::string_view TouchEnd = "touchEnd";
inline constexpr std::string_view Click = "click";
inline constexpr std::string_view AddedToStage = "addedToStage";
inline constexpr std::string_view RemovedFromStage = "removedFromStage";
inline constexpr std::string_view Changed = "changed";
inline constexpr std::string_view Scroll = "scroll";
inline constexpr std::string_view ClickItem = "clickItem";
inline constexpr std::string_view Shown = "shown";
inline constexpr std::string_view Hidden = "hidden";
}  // namespace events

// The finger (or mouse) behind a touch event. Positions are stage coordinates: screen pixels,
// origin top-left, y down.
struct TouchInfo {
    int touchId = -1;
    float x = 0;
    float y = 0;
};

struct EventContext {
    std::string_view type;
    Element* sender = nullptr;     // the element whose event is being called (null: the stage)
    Element* initiator = nullptr;  // where a bubbling event started
    std::any data;
    TouchInfo touch;               // touch and click events only
    bool propagationStopped = false;

    // Bubbling events (touches, clicks) stop at the current element.
    void StopPropagation() { propagationStopped = true; }
};

class Event {
public:
    using Handler = std::function<void(EventContext&)>;

    explicit Event(std::string name = {}) : name_(std::move(name)) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    const std::string& name() const { return name_; }

    // With an owner, the handler is dropped (never called) once the owner is gone, so objects
    // that forget to unsubscribe from long-lived events (the stage's) cannot be called dangling.
    uint64_t Add(Handler handler, std::weak_ptr<const void> owner = {});
    // Convenience for handlers that only want the data value.
    uint64_t AddData(std::function<void(const std::any&)> handler, std::weak_ptr<const void> owner = {});
    // One handler per key (a widget subscribing its handler each time it is shown subscribes it
    // once): replaces the handler already under `key`, keeping its place. Returns its id.
    uint64_t Subscribe(const void* key, Handler handler, std::weak_ptr<const void> owner = {});
    void Unsubscribe(const void* key);
    bool IsSubscribed(const void* key) const;
    void Remove(uint64_t id);
    void Clear();
    bool empty() const;
    size_t size() const;

    // Calls every handler with a fresh context carrying `data`; returns whether any was called.
    bool Call(std::any data = {}, Element* sender = nullptr);
    // Calls every handler with the given context (touch events, bubbling).
    bool Dispatch(EventContext& context);

private:
    struct Entry {
        uint64_t id;
        Handler handler;
        std::weak_ptr<const void> owner;
        bool owned;
        const void* key = nullptr;
        bool removed = false;
    };
    std::string name_;
    std::vector<std::shared_ptr<Entry>> entries_;
    uint64_t nextId_ = 1;
};

}  // namespace ui
