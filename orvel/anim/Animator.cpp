/*
 * Plays the states of a controller: one current state and, during a transition, a second one
 * blending in. Update drives it each frame: it looks for a transition whose conditions hold, moves
 * the playing states on, sends their clips' events to the game object and swaps the states when
 * the blend is over. Game code steers through named parameters, Play and CrossFade. Parameter
 * values are kept here as doubles, index for index with the controller's list, and a negative
 * state index means none.
 */
#include "orvel/anim/Animator.h"

#include <cmath>

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Time.h"

namespace orvel {

// Starts over: parameters return to the new controller's defaults and a transition under way is
// dropped. With null, Update does nothing and parameters read as 0.
void Animator::SetController(AnimatorControllerPtr controller) {
    controller_ = std::move(controller);
    controllerName_ = controller_ ? controller_->name() : "";
    values_.clear();
    current_ = {};
    next_ = -1;
    if (!controller_) return;
    for (auto& p : controller_->parameters) values_.push_back(p.defaultValue);
    if (!controller_->states.empty()) current_.state = controller_->defaultState;
}

const std::vector<AnimatorControllerParameter>& Animator::parameters() const {
    static const std::vector<AnimatorControllerParameter> none;  // immutable
    return controller_ ? controller_->parameters : none;
}

// Null without a controller, for an unknown name or for another type, so SetFloat on an Int
// parameter changes nothing and GetFloat on it gives 0.
double* Animator::Value(std::string_view name, AnimatorParameterType type) {
    int i = controller_ ? controller_->FindParameter(name) : -1;
    return i >= 0 && controller_->parameters[size_t(i)].type == type ? &values_[size_t(i)] : nullptr;
}

double Animator::Read(std::string_view name, AnimatorParameterType type) const {
    const double* v = const_cast<Animator*>(this)->Value(name, type);
    return v ? *v : 0;
}

void Animator::Write(std::string_view name, AnimatorParameterType type, double value) {
    if (double* v = Value(name, type)) *v = value;
}

void Animator::SetBool(std::string_view name, bool value) { Write(name, AnimatorParameterType::Bool, value ? 1 : 0); }
bool Animator::GetBool(std::string_view name) const { return Read(name, AnimatorParameterType::Bool) != 0; }
void Animator::SetFloat(std::string_view name, float value) { Write(name, AnimatorParameterType::Float, value); }
float Animator::GetFloat(std::string_view name) const { return float(Read(name, AnimatorParameterType::Float)); }
void Animator::SetInteger(std::string_view name, int value) { Write(name, AnimatorParameterType::Int, value); }
int Animator::GetInteger(std::string_view name) const { return int(Read(name, AnimatorParameterType::Int)); }
// Stays set until Update takes a transition that has it as a condition, or until ResetTrigger or
// SetController replaces the value.
void Animator::SetTrigger(std::string_view name) { Write(name, AnimatorParameterType::Trigger, 1); }
void Animator::ResetTrigger(std::string_view name) { Write(name, AnimatorParameterType::Trigger, 0); }

// A state without a clip counts as one second long, so its exit times read as seconds.
float Animator::StateLength(int state) const {
    if (!controller_ || state < 0) return 0;
    auto& clip = controller_->states[size_t(state)].clip;
    return clip ? clip->length() : 1.0f;
}

AnimatorStateInfo Animator::Info(const Playing& p) const {
    if (!controller_ || p.state < 0) return {};
    float length = StateLength(p.state);
    return {controller_->states[size_t(p.state)].name, length, float(p.time / length)};
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const { return layer == 0 ? Info(current_) : AnimatorStateInfo{}; }
AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    return IsInTransition(layer) ? Info(nextPlaying_) : AnimatorStateInfo{};
}

std::vector<AnimatorClipInfo> Animator::GetCurrentAnimatorClipInfo(int layer) const {
    if (layer != 0 || !controller_ || current_.state < 0) return {};
    auto& clip = controller_->states[size_t(current_.state)].clip;
    if (!clip) return {};
    // The two weights add up to 1: 0.1 s into a 0.4 s blend this state has 0.75 and the next one
    // 0.25.
    float weight = next_ >= 0 && blendDuration_ > 0 ? float(1 - blend_ / blendDuration_) : 1.0f;
    return {{clip, weight}};
}

std::vector<AnimatorClipInfo> Animator::GetNextAnimatorClipInfo(int layer) const {
    if (!IsInTransition(layer)) return {};
    auto& clip = controller_->states[size_t(next_)].clip;
    if (!clip) return {};
    return {{clip, blendDuration_ > 0 ? float(blend_ / blendDuration_) : 1.0f}};
}

void Animator::Play(std::string_view stateName) {
    int s = controller_ ? controller_->FindState(stateName) : -1;
    if (s < 0) return;
    current_ = {s, 0, true};
    next_ = -1;
}

void Animator::CrossFade(std::string_view stateName, float duration) {
    int s = controller_ ? controller_->FindState(stateName) : -1;
    if (s >= 0) Begin(s, duration);
}

void Animator::Begin(int to, float duration) {
    next_ = to;
    nextPlaying_ = {to, 0, true};
    blend_ = 0;
    blendDuration_ = duration;
}

bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    for (auto& c : t.conditions) {
        double v = values_[size_t(c.parameter)];
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::If: ok = v != 0; break;
            case ConditionMode::IfNot: ok = v == 0; break;
            case ConditionMode::Greater: ok = v > c.threshold; break;
            case ConditionMode::Less: ok = v < c.threshold; break;
            case ConditionMode::Equals: ok = v == c.threshold; break;
            case ConditionMode::NotEqual: ok = v != c.threshold; break;
        }
        if (!ok) return false;
    }
    // The exit time is a fraction of the state's length and time isn't wrapped at loops: 0.9 with
    // a 2 s clip holds from 1.8 s on.
    if (t.exitTime && current_.time / StateLength(current_.state) < *t.exitTime) return false;
    return true;
}

// Moves a state's time on and fires the events its clip passes, loop by loop.
void Animator::Advance(Playing& p, double dt) {
    auto& state = controller_->states[size_t(p.state)];
    double from = p.time, to = p.time + dt * state.speed;
    bool fresh = p.fresh;
    // Written before any event is sent: a receiver may call Play and restart p, and storing the
    // old time afterwards would misplace the new state.
    p.time = to;
    p.fresh = false;
    if (!state.clip || state.clip->events().empty() || to <= from) return;
    // Copies: a receiver may add events to the shared clip or change this animator.
    AnimationClipPtr clip = state.clip;
    auto events = clip->events();
    double length = clip->length();
    Ref<GameObject> self = &gameObject();
    // Loop numbers stay doubles: a tiny clip length or a huge speed makes them far larger than
    // any integer, and infinite when time runs out of range. At most 1000 loops a step.
    double firstLoop = std::floor(from / length);
    double lastLoop = clip->isLooping() ? std::floor(to / length) : 0;
    if (std::isnan(firstLoop) || std::isnan(lastLoop)) return;
    for (int i = 0; i < 1000 && firstLoop + i <= lastLoop; ++i)
        for (auto& e : events) {
            double at = (firstLoop + i) * length + e.time;
            // The step excludes its start and includes its end, so an event on the border of two
            // steps fires once; a fresh state includes its start too, or an event at 0 would be
            // missed. For a looping 1 s clip with an event at 0.2, a step from 0.9 to 1.3 skips
            // 0.2 in loop 0 and fires 1.2 in loop 1.
            bool due = (at > from || (fresh && at >= from)) && at <= to;
            if (!due) continue;
            if (!self) return;
            self->SendMessage(e.functionName, std::any(e.stringParameter));
        }
}

void Animator::Update(double dt) {
    if (!controller_ || current_.state < 0 || dt <= 0) return;
    dt *= speed;
    if (next_ < 0) {
        // The first match in list order wins, and only its triggers are used up. A negative `from`
        // means any state, except when the target is already playing.
        for (auto& t : controller_->transitions)
            if ((t.from < 0 ? t.to != current_.state : t.from == current_.state) && ConditionsHold(t)) {
                for (auto& c : t.conditions)
                    if (controller_->parameters[size_t(c.parameter)].type == AnimatorParameterType::Trigger)
                        values_[size_t(c.parameter)] = 0;
                Begin(t.to, t.duration);
                break;
            }
    }
    Advance(current_, dt);
    // Tested again because a receiver called during the step above may have ended the transition
    // with Play or removed the controller.
    if (next_ >= 0 && controller_) {
        Advance(nextPlaying_, dt);
        blend_ += dt;
        // With steps of 0.1 s, a 0.25 s blend ends on the third and a blend of 0 on the first. The
        // new state keeps the time it gained while blending in.
        if (blend_ >= blendDuration_) {
            current_ = nextPlaying_;
            next_ = -1;
        }
    }
}

void Animator::OnUpdate() { Update(Time::deltaTime()); }

void Animator::RegisterType() {
    ComponentTypes::Register<Animator>("Animator")
        .Field("speed", &Animator::speed)
        .Field(FieldInfo{"controller", FieldKind::String,
                         [](const Component& c) { return FieldValue(static_cast<const Animator&>(c).controllerName_); },
                         [](Component& c, const FieldValue& v) {
                             auto& a = static_cast<Animator&>(c);
                             const auto& name = std::get<std::string>(v);
                             auto found = AnimatorController::Find(name);
                             if (!found && !name.empty()) Log::Warning("Animator: no controller named " + name);
                             a.SetController(found);
                             // Has to follow SetController, which overwrites the name. A name that
                             // wasn't found is thus still what the field reads back.
                             a.controllerName_ = name;
                         }});
}

}  // namespace orvel
