#pragma once
// The tween facility: animates a number, a 2D or 3D vector or a colour from its current (or a given)
// value to an end value over a duration, writing each step through a setter.
//
//   auto t = tween::Animate([&] { return obj.x; }, [&](float v) { obj.x = v; }, 10.0f, 0.5)
//                .SetEase(tween::Ease::OutBack)
//                .SetDelay(0.2)
//                .SetLoops(2, tween::LoopType::Yoyo)
//                .SetTarget(transform)                  // kill it with KillByTarget(transform)
//                .OnComplete([] { ... });
//
// Tweens advance in scaled game time once per frame (see Install) or by an explicit Update(dt).
// The running tweens are per-app state of the current orvel::Engine. A Tween is a small handle:
// once its tween has completed or been killed, every call on it does nothing.
#include <cstdint>
#include <functional>
#include <type_traits>

#include "orvel/Math.h"
#include "orvel/Object.h"
#include "tween/Ease.h"

namespace orvel {
class Engine;
class Transform;
}

namespace tween {

// What happens at the end of each loop: play again from the start, play backwards, or play again
// from where the last loop ended (each loop adds end - start once more).
enum class LoopType : uint8_t { Restart = 0, Yoyo = 1, Incremental = 2 };

// The loop type with this number; unknown numbers give Restart.
LoopType LoopTypeFromNumber(int number);

// What a tween is bound to, so that all tweens of one thing can be killed together. An engine
// object is keyed by its id, and its tweens die with it (they never write to a destroyed object);
// a transform stands for its scene object; any other pointer is only a key.
class TargetKey {
public:
    TargetKey() = default;
    TargetKey(std::nullptr_t) {}
    TargetKey(const orvel::Object* object) : TargetKey(object ? object->id() : orvel::ObjectId{}) {}
    TargetKey(orvel::ObjectId id);
    template <class T>
    TargetKey(const orvel::Ref<T>& ref) : TargetKey(ref.id()) {}
    TargetKey(const orvel::Transform* transform);
    TargetKey(const void* pointer);
    // Engine objects must not fall back to a plain key because their class was only declared,
    // so a pointer of any other type needs its complete type here.
    template <class T>
        requires(!std::is_void_v<T> && !std::is_same_v<std::remove_cv_t<T>, orvel::Transform> &&
                 !std::is_base_of_v<orvel::Object, T>)
    TargetKey(const T* pointer) : TargetKey(static_cast<const void*>(pointer)) {}

    bool empty() const { return kind_ == Kind::None; }
    bool IsObject() const { return kind_ == Kind::Object; }
    orvel::ObjectId objectId() const;
    bool operator==(const TargetKey&) const = default;

private:
    enum class Kind : uint8_t { None, Object, Pointer };
    Kind kind_ = Kind::None;
    uint64_t value_ = 0;
};

class Tween {
public:
    Tween() = default;

    // Still running (waiting for its delay, playing or paused): not completed, not killed.
    bool IsActive() const;
    bool IsPaused() const;

    Tween& SetEase(Ease ease, double overshoot = kDefaultParam, double period = kDefaultParam);
    // Time before the tween starts; its start value is read when the delay is over.
    Tween& SetDelay(double seconds);
    // Number of plays; 0 and 1 play once, -1 (any negative number) loops forever.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& SetTarget(TargetKey target);
    // Advance in unscaled time (keeps running while the game is slowed or paused).
    Tween& SetIgnoreTimeScale(bool ignore = true);
    // Called once when the tween completes (naturally or killed with completion); replaces any
    // earlier completion callback.
    Tween& OnComplete(std::function<void()> callback);
    Tween& Pause();
    Tween& Play();

    // Stops the tween. With `complete`, it first jumps to its end value and calls its completion
    // callback (an endless loop jumps to the end of its current loop).
    void Kill(bool complete = false);
    void Complete() { Kill(true); }

    TargetKey target() const;
    double duration() const;

    bool operator==(const Tween&) const = default;

private:
    friend struct TweenAccess;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;  // 0: no tween
};

// From the value the getter reads when the tween starts to `end` over `duration` seconds.
Tween Animate(std::function<float()> getter, std::function<void(float)> setter, float end, double duration);
Tween Animate(std::function<orvel::Vector2()> getter, std::function<void(orvel::Vector2)> setter, orvel::Vector2 end,
              double duration);
Tween Animate(std::function<orvel::Vector3()> getter, std::function<void(orvel::Vector3)> setter, orvel::Vector3 end,
              double duration);
Tween Animate(std::function<orvel::Color()> getter, std::function<void(orvel::Color)> setter, orvel::Color end,
              double duration);

// From `start` to `end`; the setter alone receives the values.
Tween Between(float start, float end, double duration, std::function<void(float)> setter);
Tween Between(orvel::Vector2 start, orvel::Vector2 end, double duration, std::function<void(orvel::Vector2)> setter);
Tween Between(orvel::Vector3 start, orvel::Vector3 end, double duration, std::function<void(orvel::Vector3)> setter);
Tween Between(orvel::Color start, orvel::Color end, double duration, std::function<void(orvel::Color)> setter);

// Kills every running tween bound to `target`; returns how many. With `complete`, each first
// jumps to its end value and calls its completion callback, in the order the tweens were made;
// the tweens of a destroyed object die without writing anything. No target kills nothing.
int KillByTarget(TargetKey target, bool complete = false);
int KillAll(bool complete = false);
int CountByTarget(TargetKey target);
// Running tweens of the current app.
size_t ActiveCount();

// Advances every tween: `dt` for scaled tweens, `unscaledDt` for those that ignore the time
// scale. Tweens made during an update start advancing with the next one.
void Update(double dt, double unscaledDt);
inline void Update(double dt) { Update(dt, dt); }

// Advances the tweens once per frame, after the components' updates, by the frame's delta times.
// Idempotent; the first tween made on an engine installs it as well.
void Install(orvel::Engine& engine);

}  // namespace tween
