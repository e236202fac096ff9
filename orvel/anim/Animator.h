#pragma once
// An animator runs its controller's layer 0: the current state's clip advances with the frame
// clock (times its speed and the state's), transitions whose conditions hold blend into the next
// state over their duration, and the events of every playing clip fire as its time passes them.
// Content names the controller by name (AnimatorController::Find).
#include <string>
#include <vector>

#include "orvel/Component.h"
#include "orvel/anim/AnimatorController.h"

namespace orvel {

struct AnimatorStateInfo {
    std::string name;        // "" when there is no such state
    float length = 0;        // seconds of the state's clip
    float normalizedTime = 0;  // whole loops plus the fraction of the current one
    bool IsName(std::string_view n) const { return !name.empty() && name == n; }
};

struct AnimatorClipInfo {
    AnimationClipPtr clip;
    float weight = 1;
};

class Animator : public Component {
public:
    float speed = 1;

    const AnimatorControllerPtr& runtimeAnimatorController() const { return controller_; }
    // Starts over in the controller's default state with its parameters' defaults.
    void SetController(AnimatorControllerPtr controller);

    int parameterCount() const { return controller_ ? int(controller_->parameters.size()) : 0; }
    const std::vector<AnimatorControllerParameter>& parameters() const;
    // Unknown names are ignored (reads give 0 / false).
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);

    // Layer 0 only; other layers have no states.
    bool IsInTransition(int layer) const { return layer == 0 && next_ >= 0; }
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    std::vector<AnimatorClipInfo> GetCurrentAnimatorClipInfo(int layer) const;
    std::vector<AnimatorClipInfo> GetNextAnimatorClipInfo(int layer) const;
    // Jumps to a state (no blend); CrossFade blends into it over `duration` seconds.
    void Play(std::string_view stateName);
    void CrossFade(std::string_view stateName, float duration);

    // Advances by `deltaTime` seconds (the frame does it with the frame time).
    void Update(double deltaTime);
    void OnUpdate() override;
    static void RegisterType();

private:
    struct Playing {
        int state = -1;
        double time = 0;        // seconds into the state
        bool fresh = true;      // events at time 0 are still due
    };
    float StateLength(int state) const;
    AnimatorStateInfo Info(const Playing& p) const;
    void Advance(Playing& p, double dt);
    bool ConditionsHold(const AnimatorTransition& t) const;
    void Begin(int to, float duration);
    double* Value(std::string_view name, AnimatorParameterType type);
    double Read(std::string_view name, AnimatorParameterType type) const;
    void Write(std::string_view name, AnimatorParameterType type, double value);

    AnimatorControllerPtr controller_;
    std::string controllerName_;
    std::vector<double> values_;
    Playing current_;
    Playing nextPlaying_;
    int next_ = -1;  // the state being blended into, -1 when none
    double blend_ = 0, blendDuration_ = 0;
};

}  // namespace orvel
