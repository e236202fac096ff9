/*
 * Runs value animations for the current engine. A Tween is a small handle of slot and generation;
 * the real state is a Data record in the engine's System, and handle methods look it up first and
 * do nothing once it is gone. Creation installs a frame hook that drives Update, which advances
 * the records, writes eased values through setters and completes finished tweens. Dead records
 * wait until no callback can be running, then their slots are compacted and reused. User callbacks
 * run under Guard, so one that throws costs its own tween, not the frame.
 */
#include "tween/Tween.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Time.h"

namespace tween {

// The pair is what identifies a tween: the slot finds the record, and the generation proves that
// the record still belongs to this handle.
struct TweenAccess {
    static Tween Make(uint32_t slot, uint32_t generation) {
        Tween t;
        t.slot_ = slot;
        t.generation_ = generation;
        return t;
    }
    static uint32_t Slot(const Tween& t) { return t.slot_; }
    static uint32_t Generation(const Tween& t) { return t.generation_; }
};

namespace {

using orvel::Color;
using orvel::Vector2;
using orvel::Vector3;

using Getter = std::variant<std::function<float()>, std::function<Vector2()>, std::function<Vector3()>,
                            std::function<Color()>>;
using Setter = std::variant<std::function<void(float)>, std::function<void(Vector2)>, std::function<void(Vector3)>,
                            std::function<void(Color)>>;

// The Store overloads flatten a value into up to four floats, so the interpolation works on plain
// arrays whatever the type. Component order must match the one used when Write rebuilds the value.
void Store(float v, float* o) { o[0] = v; }
void Store(const Vector2& v, float* o) { o[0] = v.x, o[1] = v.y; }
void Store(const Vector3& v, float* o) { o[0] = v.x, o[1] = v.y, o[2] = v.z; }
void Store(const Color& c, float* o) { o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = c.a; }

template <class T> constexpr int kDims = 0;
template <> constexpr int kDims<float> = 1;
template <> constexpr int kDims<Vector2> = 2;
template <> constexpr int kDims<Vector3> = 3;
template <> constexpr int kDims<Color> = 4;

enum class State : uint8_t { Free, Running, Dead };

// Handles of every app draw from one sequence, so a handle that outlived its app never matches
// a tween of a later one.
uint32_t NextGeneration() {
    static std::atomic<uint32_t> next{0};
    uint32_t g = ++next;
    // Zero marks a handle without a tween, so it is skipped when the counter wraps.
    return g ? g : ++next;
}

// One tween's full state. Records are reused, so Create resets the whole struct; a field added
// here needs a default initialiser to start clean.
struct Data {
    uint32_t generation = 0;
    uint32_t slot = 0;
    State state = State::Free;
    Ease ease = Ease::Unset;
    LoopType loopType = LoopType::Restart;
    bool paused = false;
    bool ignoreTimeScale = false;
    bool started = false;     // the start value is known
    bool begun = false;       // past its delay
    bool completing = false;  // writing its end value: no longer reachable through handles
    uint8_t dims = 1;
    int loops = 1;     // number of plays; negative: forever
    int64_t loop = 0;  // the play in progress, from 0
    double overshoot = kDefaultParam;
    double period = kDefaultParam;
    double delayLeft = 0;
    double duration = 0;
    double elapsed = 0;  // within the current play
    float from[4] = {};
    float to[4] = {};
    TargetKey target;
    Getter getter;
    Setter setter;
    std::function<void()> onComplete;

    void ReleaseCallbacks() {
        getter = Getter{};
        setter = Setter{};
        onComplete = nullptr;
    }
};

// Calls user code and logs what it throws. False tells the caller that the tween should be
// retired.
bool Guard(const char* what, const auto& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        orvel::Log::Error(std::string("Tween ") + what + " failed: " + e.what());
    } catch (...) {
        orvel::Log::Error(std::string("Tween ") + what + " failed");
    }
    return false;
}

class System {
public:
    uint64_t hook = 0;

    Data* Find(const Tween& t) {
        uint32_t slot = TweenAccess::Slot(t);
        uint32_t gen = TweenAccess::Generation(t);
        // The slot may come from another engine whose System had more records, so it is
        // range-checked before the lookup.
        if (gen == 0 || slot >= slotCount_) return nullptr;
        Data& d = At(slot);
        return d.generation == gen && d.state == State::Running && !d.completing ? &d : nullptr;
    }

    template <class T>
    Tween Create(std::function<T()> getter, std::function<void(T)> setter, const T* start, const T& end,
                 double duration) {
        // Reclaims dead slots before growing the storage, but not while busy, when a loop may be
        // indexing active_.
        if (needsCompact_ && freeSlots_.empty() && busy_ == 0) Compact();
        uint32_t slot;
        if (!freeSlots_.empty()) {
            slot = freeSlots_.back();
            freeSlots_.pop_back();
        } else {
            slot = slotCount_++;
            // Slots are handed out in sequence, so at most one chunk is missing: slot 256 gives
            // 256 >> 8 = 1 and adds the second.
            if ((slot >> kChunkBits) >= chunks_.size()) chunks_.push_back(std::make_unique<Data[]>(kChunkSize));
        }
        Data& d = At(slot);
        uint32_t gen = NextGeneration();
        d = Data{};
        d.generation = gen;
        d.slot = slot;
        d.state = State::Running;
        d.dims = kDims<T>;
        // A negative, zero, infinite or NaN duration becomes 0, which makes the tween complete on
        // its first step after the delay.
        d.duration = std::isfinite(duration) && duration > 0 ? duration : 0;
        if (start) {
            Store(*start, d.from);
            // With a given start value the getter is not needed, and Start will return at once.
            d.started = true;
        }
        Store(end, d.to);
        d.getter = std::move(getter);
        d.setter = std::move(setter);
        active_.push_back(slot);
        ++live_;
        return TweenAccess::Make(slot, gen);
    }

    // Completing needs a live target and a known start value, because the end of a Yoyo or
    // Incremental tween depends on it. If the getter fails in Start the tween is already dead, and
    // the Retire below does nothing.
    void Kill(Data& d, bool complete) {
        if (d.completing) return;
        Busy busy(*this);
        if (complete && TargetAlive(d) && Start(d)) Complete(d);
        else Retire(d);
    }

    // Kills the tweens bound to `target`, or every tween when `all`.
    int KillWhere(const TargetKey& target, bool all, bool complete) {
        // An empty key would otherwise equal the key of each tween that has no target and kill
        // them all.
        if (!all && target.empty()) return 0;
        Busy busy(*this);
        int count = 0;
        // Tweens that completion callbacks create are appended past `n` and survive.
        size_t n = active_.size();
        // Loops by index because a callback may create tweens, and growing active_ would
        // invalidate iterators. The Data reference stays valid since chunks do not move.
        for (size_t i = 0; i < n; ++i) {
            Data& d = At(active_[i]);
            if (d.state != State::Running || d.completing || (!all && d.target != target)) continue;
            Kill(d, complete);
            ++count;
        }
        return count;
    }

    int CountByTarget(const TargetKey& target) const {
        int count = 0;
        for (uint32_t slot : active_) {
            const Data& d = At(slot);
            if (d.state == State::Running && d.target == target) ++count;
        }
        return count;
    }

    size_t live() const { return live_; }

    void Update(double dt, double unscaledDt) {
        if (busy_ > 0) return;  // an update from inside a callback would advance tweens twice
        if (needsCompact_) Compact();
        dt = Sanitize(dt);
        unscaledDt = Sanitize(unscaledDt);
        {
            Busy busy(*this);
            // Taken before the loop, so a tween created by a callback is first advanced in the
            // next update, not with this frame's step.
            size_t n = active_.size();
            for (size_t i = 0; i < n; ++i) {
                Data& d = At(active_[i]);
                if (d.state != State::Running) continue;
                if (!TargetAlive(d)) Retire(d);  // paused ones too: they would hold their callbacks
                else if (!d.paused) Advance(d, d.ignoreTimeScale ? unscaledDt : dt);
            }
        }
        // Works here because the inner block has ended and the busy count is back to 0.
        if (needsCompact_) Compact();
    }

private:
    // While busy (advancing tweens or running their callbacks) a dead tween's callbacks are kept,
    // since one of them may be running; they are released when the outermost busy scope ends.
    struct Busy {
        System& s;
        // A counter, not a flag: Kill inside KillWhere nests two scopes, and the inner one must
        // not release anything yet.
        explicit Busy(System& sys) : s(sys) { ++s.busy_; }
        ~Busy() {
            if (--s.busy_ == 0) s.ReleaseDeferred();
        }
    };

    // Tweens live in fixed chunks that never move, so a callback may create tweens while the
    // tween that called it is still being advanced.
    static constexpr uint32_t kChunkBits = 8;
    static constexpr uint32_t kChunkSize = 1u << kChunkBits;
    std::vector<std::unique_ptr<Data[]>> chunks_;
    uint32_t slotCount_ = 0;
    // Upper bits pick the chunk, lower bits the record: slot 300 is chunk 1, record 44.
    Data& At(uint32_t slot) const { return chunks_[slot >> kChunkBits][slot & (kChunkSize - 1)]; }

    std::vector<uint32_t> active_;  // in creation order; dead ones until the next compaction
    std::vector<uint32_t> freeSlots_;
    std::vector<uint32_t> deferred_;
    size_t live_ = 0;
    int busy_ = 0;
    bool needsCompact_ = false;

    static double Sanitize(double dt) { return std::isfinite(dt) && dt > 0 ? dt : 0; }

    static bool TargetAlive(const Data& d) {
        // Pointer targets and empty keys count as alive, as there is no registry to ask. Tweens
        // bound to a plain pointer have to be killed by the pointer's owner.
        return !d.target.IsObject() || orvel::Object::Find(d.target.objectId()) != nullptr;
    }

    // Ends a tween without writing or notifying. A second call has no effect, which keeps live_
    // right when a callback kills the tween that is calling it. The slot stays in active_ until
    // Compact.
    void Retire(Data& d) {
        if (d.state != State::Running) return;
        d.state = State::Dead;
        --live_;
        needsCompact_ = true;
        if (busy_ == 0) d.ReleaseCallbacks();
        else deferred_.push_back(d.slot);
    }

    void ReleaseDeferred() {
        for (uint32_t slot : deferred_) {
            Data& d = At(slot);
            if (d.state == State::Dead) d.ReleaseCallbacks();
        }
        deferred_.clear();
    }

    // The place where dead slots become free, so a slot cannot be reused while a loop or callback
    // still holds its record. Erasing keeps the creation order of the others.
    void Compact() {
        if (busy_ > 0) return;
        ReleaseDeferred();
        std::erase_if(active_, [this](uint32_t slot) {
            Data& d = At(slot);
            if (d.state != State::Dead) return false;
            d.ReleaseCallbacks();
            d.state = State::Free;
            freeSlots_.push_back(slot);
            return true;
        });
        needsCompact_ = false;
    }

    // Reads the start value when the tween begins. False if the getter failed (the tween is dead).
    bool Start(Data& d) {
        if (d.started) return true;
        // Set before the getter runs, so a getter is called at most once per tween.
        d.started = true;
        bool ok = Guard("getter", [&] {
            std::visit(
                [&](auto& get) {
                    if (get) Store(get(), d.from);
                },
                d.getter);
        });
        if (!ok) Retire(d);
        // The getter itself may have killed this tween, so success alone is not enough.
        return ok && d.state == State::Running;
    }

    // Computes and writes the value at fraction f of the given play. Yoyo runs odd plays
    // backwards. Incremental shifts both ends by the full change per play: from 0 to 10 in play 2
    // goes from 20 to 30, so an eased value of 0.5 writes 25.
    void Write(Data& d, int64_t loop, double f) {
        bool backwards = d.loopType == LoopType::Yoyo && (loop & 1) != 0;
        // The fraction is reversed before easing, so the way back retraces the same curve.
        double e = Evaluate(d.ease, backwards ? 1 - f : f, d.overshoot, d.period);
        float v[4];
        for (int i = 0; i < d.dims; ++i) {
            double a = d.from[i], b = d.to[i];
            if (d.loopType == LoopType::Incremental && loop > 0) {
                double change = b - a;
                a += change * static_cast<double>(loop);
                b += change * static_cast<double>(loop);
            }
            v[i] = static_cast<float>((1 - e) * a + e * b);  // exact at both ends
        }
        bool ok = Guard("setter", [&] {
            // The index follows the order of types in the Setter variant; a new type has to be
            // added in both places. An empty setter is skipped.
            switch (d.setter.index()) {
                case 0: if (auto& s = std::get<0>(d.setter)) s(v[0]); break;
                case 1: if (auto& s = std::get<1>(d.setter)) s(Vector2{v[0], v[1]}); break;
                case 2: if (auto& s = std::get<2>(d.setter)) s(Vector3{v[0], v[1], v[2]}); break;
                case 3: if (auto& s = std::get<3>(d.setter)) s(Color{v[0], v[1], v[2], v[3]}); break;
            }
        });
        // A throwing setter ends its tween, or the same error would be logged in each frame.
        if (!ok) Retire(d);
    }

    // The play whose end is the final value. Loop counts 0 and 1 both mean a single play. A Yoyo
    // tween with 2 loops ends in play 1, which runs backwards, so its final value is the start
    // value. An endless one stops at the end of its current play.
    int64_t LastLoop(const Data& d) const {
        if (d.loops < 0) return d.loop;
        return std::max(d.loops, 1) - 1;
    }

    // Writes the end value, then calls the completion callback once.
    void Complete(Data& d) {
        // Hides the tween from handles and from Kill while the setter runs, so the setter cannot
        // complete it a second time.
        d.completing = true;
        Write(d, LastLoop(d), 1);
        if (d.state != State::Running) return;  // the setter failed
        // Moved out and retired before the call, so the callback sees the tween as finished, may
        // start a new one for the same target, and does not depend on the record.
        auto callback = std::move(d.onComplete);
        d.onComplete = nullptr;
        Retire(d);
        if (callback) Guard("completion callback", callback);
    }

    void Advance(Data& d, double step) {
        if (!d.begun) {
            d.delayLeft -= step;
            if (d.delayLeft > 0) return;
            // Time left over after the delay counts towards the first play: a delay of 0.1 with a
            // step of 0.25 plays 0.15.
            step = -d.delayLeft;
            d.delayLeft = 0;
            d.begun = true;
        }
        // Comes after the delay, so the start value is the one at the moment the motion begins,
        // not at creation.
        if (!Start(d)) return;
        d.elapsed += step;
        bool finished = d.duration <= 0;
        if (!finished && d.elapsed >= d.duration) {
            // One long step can span several plays. With duration 1 and elapsed 2.3 in play 0, two
            // plays are over: 2 loops finish here, 3 loops go on in play 2 at 0.3.
            double plays = std::floor(d.elapsed / d.duration);
            // Limited before the cast, because a quotient too large for int64_t would make the
            // conversion undefined.
            int64_t n = plays < 1e15 ? static_cast<int64_t>(plays) : int64_t(1e15);
            if (d.loops >= 0 && d.loop + n >= std::max(d.loops, 1)) {
                finished = true;
            } else {
                d.loop += n;
                // An endless tween stepped absurdly far keeps its direction without overflowing.
                constexpr int64_t kMaxLoop = int64_t(1) << 52;
                if (d.loop > kMaxLoop) d.loop = kMaxLoop + (d.loop & 1);
                d.elapsed = std::fmod(d.elapsed, d.duration);
            }
        }
        if (finished) {
            Complete(d);
            return;
        }
        Write(d, d.loop, d.elapsed / d.duration);
    }
};

// Null when no engine is current; callers then behave as if there were no tweens, so handles can
// still be used at that point.
System* Current() {
    return orvel::Engine::HasCurrent() ? &orvel::Engine::Current().Statics<System>() : nullptr;
}

Data* Find(const Tween& t) {
    System* s = Current();
    return s ? s->Find(t) : nullptr;
}

template <class T>
Tween Make(std::function<T()> getter, std::function<void(T)> setter, const T* start, const T& end, double duration) {
    // Creation needs a current engine, unlike the handle methods. Installing here on each call
    // spares callers a separate setup step.
    auto& engine = orvel::Engine::Current();
    Install(engine);
    return engine.Statics<System>().Create<T>(std::move(getter), std::move(setter), start, end, duration);
}

}  // namespace

LoopType LoopTypeFromNumber(int number) {
    switch (number) {
        case 1: return LoopType::Yoyo;
        case 2: return LoopType::Incremental;
        default: return LoopType::Restart;
    }
}

// ---- TargetKey

TargetKey::TargetKey(orvel::ObjectId id) {
    if (id.generation == 0) return;
    kind_ = Kind::Object;
    // Slot in the high half, generation in the low half: slot 3 with generation 7 becomes
    // 0x300000007. objectId() undoes this.
    value_ = (static_cast<uint64_t>(id.slot) << 32) | id.generation;
}

// Uses the game object's id, so a transform and its object give the same key; a null transform
// gives an empty one.
TargetKey::TargetKey(const orvel::Transform* transform)
    : TargetKey(transform ? transform->gameObject().id() : orvel::ObjectId{}) {}

TargetKey::TargetKey(const void* pointer) {
    if (!pointer) return;
    kind_ = Kind::Pointer;
    // The address serves as identity for comparing and is not dereferenced.
    value_ = reinterpret_cast<uintptr_t>(pointer);
}

orvel::ObjectId TargetKey::objectId() const {
    if (kind_ != Kind::Object) return {};
    return {static_cast<uint32_t>(value_ >> 32), static_cast<uint32_t>(value_)};
}

// ---- Tween

bool Tween::IsActive() const { return Find(*this) != nullptr; }

bool Tween::IsPaused() const {
    Data* d = Find(*this);
    return d && d->paused;
}

// Takes effect at the next write, also in the middle of a play, where the value may jump to the
// new curve.
Tween& Tween::SetEase(Ease ease, double overshoot, double period) {
    if (Data* d = Find(*this)) {
        d->ease = ease;
        d->overshoot = overshoot;
        d->period = period;
    }
    return *this;
}

Tween& Tween::SetDelay(double seconds) {
    Data* d = Find(*this);
    // Once the tween has begun playing a delay no longer applies.
    if (d && !d->begun) d->delayLeft = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    if (Data* d = Find(*this)) {
        // Any negative count is stored as -1, meaning endless.
        d->loops = loops < 0 ? -1 : loops;
        d->loopType = type;
    }
    return *this;
}

Tween& Tween::SetTarget(TargetKey target) {
    if (Data* d = Find(*this)) d->target = target;
    return *this;
}

Tween& Tween::SetIgnoreTimeScale(bool ignore) {
    if (Data* d = Find(*this)) d->ignoreTimeScale = ignore;
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    // Replaces an earlier callback. On a handle that is no longer active the callback is dropped
    // without being called.
    if (Data* d = Find(*this)) d->onComplete = std::move(callback);
    return *this;
}

Tween& Tween::Pause() {
    if (Data* d = Find(*this)) d->paused = true;
    return *this;
}

Tween& Tween::Play() {
    if (Data* d = Find(*this)) d->paused = false;
    return *this;
}

void Tween::Kill(bool complete) {
    System* s = Current();
    if (Data* d = s ? s->Find(*this) : nullptr) s->Kill(*d, complete);
}

TargetKey Tween::target() const {
    Data* d = Find(*this);
    return d ? d->target : TargetKey{};
}

double Tween::duration() const {
    Data* d = Find(*this);
    return d ? d->duration : 0;
}

// ---- creation

Tween Animate(std::function<float()> getter, std::function<void(float)> setter, float end, double duration) {
    // The null start makes Start call the getter later, when the tween begins.
    return Make<float>(std::move(getter), std::move(setter), nullptr, end, duration);
}
Tween Animate(std::function<Vector2()> getter, std::function<void(Vector2)> setter, Vector2 end, double duration) {
    return Make<Vector2>(std::move(getter), std::move(setter), nullptr, end, duration);
}
Tween Animate(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 end, double duration) {
    return Make<Vector3>(std::move(getter), std::move(setter), nullptr, end, duration);
}
Tween Animate(std::function<Color()> getter, std::function<void(Color)> setter, Color end, double duration) {
    return Make<Color>(std::move(getter), std::move(setter), nullptr, end, duration);
}

Tween Between(float start, float end, double duration, std::function<void(float)> setter) {
    // The start value is copied into the record during creation, so passing the address of a
    // parameter is fine.
    return Make<float>(nullptr, std::move(setter), &start, end, duration);
}
Tween Between(Vector2 start, Vector2 end, double duration, std::function<void(Vector2)> setter) {
    return Make<Vector2>(nullptr, std::move(setter), &start, end, duration);
}
Tween Between(Vector3 start, Vector3 end, double duration, std::function<void(Vector3)> setter) {
    return Make<Vector3>(nullptr, std::move(setter), &start, end, duration);
}
Tween Between(Color start, Color end, double duration, std::function<void(Color)> setter) {
    return Make<Color>(nullptr, std::move(setter), &start, end, duration);
}

// ---- the running set

int KillByTarget(TargetKey target, bool complete) {
    System* s = Current();
    return s ? s->KillWhere(target, false, complete) : 0;
}

int KillAll(bool complete) {
    System* s = Current();
    return s ? s->KillWhere({}, true, complete) : 0;
}

int CountByTarget(TargetKey target) {
    System* s = Current();
    return s && !target.empty() ? s->CountByTarget(target) : 0;
}

size_t ActiveCount() {
    System* s = Current();
    return s ? s->live() : 0;
}

void Update(double dt, double unscaledDt) {
    if (System* s = Current()) s->Update(dt, unscaledDt);
}

void Install(orvel::Engine& engine) {
    auto& s = engine.Statics<System>();
    // A stored hook id means the engine is already driven; a second hook would advance the tweens
    // twice per frame.
    if (s.hook) return;
    s.hook = engine.AddFrameHook(orvel::FramePhase::Update, [] {
        tween::Update(orvel::Time::deltaTime(), orvel::Time::unscaledDeltaTime());
    });
}

}  // namespace tween
