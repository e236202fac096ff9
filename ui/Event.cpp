/*
 * Keeps handlers in the order they were added and calls them with a shared context. Entries are
 * shared objects: Dispatch walks a copy of the list, while changes go to the real one and mark
 * dropped entries as removed. That flag is how a call in progress learns of a removal.
 */
#include "ui/Event.h"

#include <algorithm>

namespace ui {

uint64_t Event::Add(Handler handler, std::weak_ptr<const void> owner) {
    // Ids start at 1, so 0 can mean that nothing was added.
    if (!handler) return 0;
    // weak_ptr has no "was it ever set" query; an owner_before test against an empty one tells.
    std::weak_ptr<const void> none;
    // An absent owner and a destroyed one both report expired(), so this flag records which case
    // it is.
    bool owned = owner.owner_before(none) || none.owner_before(owner);
    auto entry = std::make_shared<Entry>(Entry{nextId_++, std::move(handler), std::move(owner), owned});
    entries_.push_back(entry);
    return entry->id;
}

uint64_t Event::AddData(std::function<void(const std::any&)> handler, std::weak_ptr<const void> owner) {
    // Checked before wrapping: the lambda below would count as a valid handler even around an
    // empty function.
    if (!handler) return 0;
    return Add([h = std::move(handler)](EventContext& context) { h(context.data); }, std::move(owner));
}

uint64_t Event::Subscribe(const void* key, Handler handler, std::weak_ptr<const void> owner) {
    if (!handler) return 0;
    if (!key) return Add(std::move(handler), std::move(owner));
    for (auto& e : entries_)
        if (e->key == key) {
            // a fresh entry in the same place, so a call in progress keeps the old one intact
            uint64_t id = e->id;
            auto entry = std::make_shared<Entry>(*e);
            // A running call skips the old entry if it has not reached it yet, and the new one
            // waits for the next call.
            e->removed = true;
            entry->handler = std::move(handler);
            std::weak_ptr<const void> none;
            entry->owned = owner.owner_before(none) || none.owner_before(owner);
            entry->owner = std::move(owner);
            e = entry;
            return id;
        }
    uint64_t id = Add(std::move(handler), std::move(owner));
    entries_.back()->key = key;
    return id;
}

void Event::Unsubscribe(const void* key) {
    if (!key) return;
    // Returns straight after removing, because the erase invalidates the loop's iterators.
    for (auto& e : entries_)
        if (e->key == key) return Remove(e->id);
}

bool Event::IsSubscribed(const void* key) const {
    return key && std::any_of(entries_.begin(), entries_.end(), [key](auto& e) { return e->key == key; });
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
        // Expired owners are noticed only here, so until the next call their entries still count
        // in size().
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
