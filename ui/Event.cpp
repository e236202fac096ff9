#include "ui/Event.h"

#include <algorithm>

namespace ui {

uint64_t Event::Add(Handler handler, std::weak_ptr<const void> owner) {
    if (!handler) return 0;
    // weak_ptr has no "was it ever set" query; an owner_before test against an empty one tells.
    std::weak_ptr<const void> none;
    bool owned = owner.owner_before(none) || none.owner_before(owner);
    auto entry = std::make_shared<Entry>(Entry{nextId_++, std::move(handler), std::move(owner), owned});
    entries_.push_back(entry);
    return entry->id;
}

uint64_t Event::AddData(std::function<void(const std::any&)> handler, std::weak_ptr<const void> owner) {
    if (!handler) return 0;
    return Add([h = std::move(handler)](EventContext& context) { h(context.data); }, std::move(owner));
}

void Event::Remove(uint64_t id) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](auto& e) { return e->id == id; });
    if (it == entries_.end()) return;
    (*it)->removed = true;
    entries_.erase(it);
}

void Event::Clear() {
    for (auto& e : entries_) e->removed = true;
    entries_.clear();
}

bool Event::empty() const { return entries_.empty(); }
size_t Event::size() const { return entries_.size(); }

bool Event::Call(std::any data, Element* sender) {
    EventContext context;
    context.type = name_;
    context.sender = sender;
    context.initiator = sender;
    context.data = std::move(data);
    return Dispatch(context);
}

bool Event::Dispatch(EventContext& context) {
    if (entries_.empty()) return false;
    auto snapshot = entries_;  // handlers may change the list while we call it
    bool called = false;
    for (auto& entry : snapshot) {
        if (entry->removed) continue;
        if (entry->owned && entry->owner.expired()) {
            Remove(entry->id);
            continue;
        }
        called = true;
        entry->handler(context);
    }
    return called;
}

}  // namespace ui
