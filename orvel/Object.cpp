/*
 * Keeps the process-wide table that turns an ObjectId into a live object. The constructor takes a
 * slot and the destructor gives it back, both under the registry's mutex, while Find reads atomics
 * only. A slot is reused, but with a new generation, so an id of its former occupant no longer
 * matches.
 */
#include "orvel/Object.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace orvel {
namespace {

// Slots live in fixed-size chunks that never move, so that look-ups need no lock while another
// thread (a background asset load) creates objects.
constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kMaxChunks = 4096;

struct Slot {
    std::atomic<Object*> object{nullptr};
    std::atomic<uint32_t> generation{0};
};

struct Registry {
    std::array<std::atomic<Slot*>, kMaxChunks> chunks{};
    std::mutex mutex;
    std::vector<uint32_t> freeSlots;
    uint32_t nextSlot = 0;
    std::atomic<size_t> live{0};

    Slot* At(uint32_t slot) {
        // The high bits pick the chunk and the low 12 the place in it: slot 5000 is entry 904 of
        // chunk 1. The slot must be below 4096 * 4096; a chunk not yet allocated gives null.
        Slot* chunk = chunks[slot >> kChunkBits].load(std::memory_order_acquire);
        return chunk ? &chunk[slot & (kChunkSize - 1)] : nullptr;
    }

    ObjectId Add(Object* object) {
        std::lock_guard lock(mutex);
        uint32_t slot;
        if (!freeSlots.empty()) {
            slot = freeSlots.back();
            freeSlots.pop_back();
        } else {
            slot = nextSlot++;
            uint32_t chunk = slot >> kChunkBits;
            if (chunk >= kMaxChunks) std::abort();
            // The release store pairs with the acquire load in At, so a reader that sees the chunk
            // also sees its slots constructed.
            if (!chunks[chunk].load()) chunks[chunk].store(new Slot[kChunkSize], std::memory_order_release);
        }
        Slot* s = At(slot);
        uint32_t gen = s->generation.load() + 1;
        // Generation 0 means "no object", so a counter that wraps skips it.
        if (gen == 0) gen = 1;
        s->generation.store(gen, std::memory_order_relaxed);
        // The generation is written first: a reader that acquires this pointer also sees the
        // generation that belongs to it.
        s->object.store(object, std::memory_order_release);
        live++;
        return {slot, gen};
    }

    void Remove(ObjectId id) {
        std::lock_guard lock(mutex);
        Slot* s = At(id.slot);
        if (!s || s->generation.load() != id.generation) return;
        s->object.store(nullptr, std::memory_order_release);
        freeSlots.push_back(id.slot);
        live--;
    }
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // never destroyed: objects may outlive static teardown
    return *registry;
}

}  // namespace

Object::Object() : id_(TheRegistry().Add(this)) {}

// The base destructor runs last, so the id still resolves while the destructors of derived classes
// execute.
Object::~Object() { TheRegistry().Remove(id_); }

Object* Object::Find(ObjectId id) {
    if (id.generation == 0) return nullptr;
    Slot* s = TheRegistry().At(id.slot);
    if (!s || s->generation.load(std::memory_order_acquire) != id.generation) return nullptr;
    return s->object.load(std::memory_order_acquire);
}

size_t Object::LiveCount() { return TheRegistry().live.load(); }

}  // namespace orvel
