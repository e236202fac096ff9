/*
 * Serves memory for components from pools by size and passes their sequences and timed calls on to
 * the world. The pools belong to the whole process and share one mutex, so threads running
 * different engines can create and delete components at once. Enabling is handed to
 * World::OnActivated, while disabling is finished here. These methods act on CurrentWorld(), so
 * the component's own world must be the current one.
 */
#include "orvel/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <typeindex>
#include <typeinfo>

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/World.h"

namespace orvel {

namespace {
// Free lists and bump areas per 16-byte size class; the memory is kept for reuse. Under
// AddressSanitizer every component is its own allocation, so that misuse is still caught.
constexpr std::size_t kGranule = 16, kClasses = 64, kSlab = 64 * 1024;
struct Slabs {
    std::mutex mutex;
    void* freeList[kClasses] = {};
    char* next[kClasses] = {};
    char* end[kClasses] = {};
};
Slabs& TheSlabs() {
    static Slabs* slabs = new Slabs;  // never destroyed: components may outlive static teardown
    return *slabs;
}
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif
}  // namespace

void* Component::operator new(std::size_t size) {
    // Rounds up to whole 16-byte units: 40 bytes give (40 + 15) / 16 = 3, a 48-byte block. Class
    // 63, up to 1008 bytes, is the last one pooled.
    std::size_t k = (size + kGranule - 1) / kGranule;
    if (!kPooled || k >= kClasses) return ::operator new(size);
    Slabs& s = TheSlabs();
    std::lock_guard lock(s.mutex);
    if (void* p = s.freeList[k]) {
        s.freeList[k] = *static_cast<void**>(p);
        return p;
    }
    std::size_t bytes = k * kGranule;
    // A 65536-byte slab yields 1365 blocks of 48 bytes, with 16 bytes left over. A used-up slab
    // needs no record, because its blocks come back through the free list.
    if (!s.next[k] || std::size_t(s.end[k] - s.next[k]) < bytes) {
        s.next[k] = static_cast<char*>(::operator new(kSlab));
        s.end[k] = s.next[k] + kSlab;
    }
    void* p = s.next[k];
    s.next[k] += bytes;
    return p;
}

void Component::operator delete(void* p, std::size_t size) {
    if (!p) return;
    // Must give the same class as operator new did, or the block would join a list of another
    // size. The virtual destructor ensures that size is that of the complete object.
    std::size_t k = (size + kGranule - 1) / kGranule;
    if (!kPooled || k >= kClasses) return ::operator delete(p);
    Slabs& s = TheSlabs();
    std::lock_guard lock(s.mutex);
    *static_cast<void**>(p) = s.freeList[k];
    s.freeList[k] = p;
}

Component::Component() = default;
Component::~Component() = default;

Transform& Component::transform() const { return gameObject_->transform(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Here only the flag changes and no hook runs.
    if (!gameObject_ || !gameObject_->activeInHierarchy() || destroying_ || !created_) return;
    World& world = CurrentWorld();
    if (enabled) world.OnActivated(*this);
    else if (enabledCalled_) {
        // Both flags are settled before the hook, so OnDisable already sees a component that no
        // longer ticks. If OnEnable never ran, OnDisable is not called either.
        enabledCalled_ = false;
        UpdateTicking();
        OnDisable();
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroying_ && gameObject_ && gameObject_->activeInHierarchy();
}

const ComponentType* Component::type() const { return type_; }

std::string_view Component::typeName() const {
    if (type_) return type_->name;
    // Unregistered types are named by the compiler's name of their class, demangled once.
    static std::mutex mutex;
    // Entries are never erased and map nodes do not move, so the returned view stays valid after
    // the lock is released.
    static std::map<std::type_index, std::string> names;
    std::lock_guard lock(mutex);
    auto [it, inserted] = names.try_emplace(std::type_index(typeid(*this)));
    if (inserted) {
        int status = 0;
        char* plain = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
        it->second = status == 0 && plain ? plain : typeid(*this).name();
        std::free(plain);
    }
    return it->second;
}

uint64_t Component::StartSequence(Sequence sequence) { return CurrentWorld().StartSequence(*this, std::move(sequence)); }
void Component::StopSequence(uint64_t id) { CurrentWorld().StopSequence(id); }
void Component::StopAllSequences() { CurrentWorld().StopSequences(*this); }

uint64_t Component::CallAfter(double seconds, std::function<void()> fn) {
    // The interval of 0 makes the call run once.
    return CurrentWorld().AddCall(*this, seconds, 0, std::move(fn));
}
uint64_t Component::CallAfterEvenInactive(double seconds, std::function<void()> fn) {
    return CurrentWorld().AddCall(*this, seconds, 0, std::move(fn), true);
}
uint64_t Component::CallRepeating(double delay, double interval, std::function<void()> fn) {
    return CurrentWorld().AddCall(*this, delay, interval, std::move(fn));
}
void Component::CancelCall(uint64_t id) { CurrentWorld().CancelCall(id); }
void Component::CancelAllCalls() { CurrentWorld().CancelCalls(*this); }
bool Component::IsCallPending(uint64_t id) const { return CurrentWorld().IsCallPending(id); }

}  // namespace orvel
