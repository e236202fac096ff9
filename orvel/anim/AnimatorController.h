#pragma once
// An animator controller: the clips, parameters, layer-0 states and transitions an Animator
// runs. Source form (a ".controller" file, docs/content-formats.md):
//   { "clips": [{"name": "Run", "length": 0.8, "loop": true,
//                "events": [{"time": 0.4, "function": "Step", "text": "left"}]}],
//     "parameters": [{"name": "run", "type": "bool", "default": false}],
//     "states": [{"name": "Run", "clip": "Run", "speed": 1}], "default": "Idle",
//     "transitions": [{"from": "Idle", "to": "Run", "duration": 0.2,
//                      "conditions": [{"parameter": "run", "mode": "if"}]}] }
// Loaded controllers are found by name (the file name without extension).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvel/Assets.h"
#include "orvel/anim/AnimationClip.h"

namespace orvel {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorControllerParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    double defaultValue = 0;  // bools and triggers: 0 or 1
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    int parameter = 0;  // index into the parameters
    ConditionMode mode = ConditionMode::If;
    double threshold = 0;
};

struct AnimatorState {
    std::string name;
    AnimationClipPtr clip;  // may be null: the state lasts one second and fires nothing
    float speed = 1;
};

struct AnimatorTransition {
    int from = -1;  // state index; -1: from any state
    int to = 0;
    float duration = 0.25f;          // seconds of blending
    std::optional<float> exitTime;   // normalized time of `from` it waits for, if any
    std::vector<AnimatorCondition> conditions;
};

class AnimatorController : public Asset {
public:
    std::string_view kind() const override { return "AnimatorController"; }
    std::vector<AnimationClipPtr> animationClips;
    std::vector<AnimatorControllerParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    int defaultState = 0;

    int FindState(std::string_view name) const;      // -1 when none
    int FindParameter(std::string_view name) const;  // -1 when none

    // Parses the source form; null with `error` set on bad content.
    static std::shared_ptr<AnimatorController> Parse(const std::string& name, std::string_view json, std::string& error);
    // Loaded so far (from bundles), else the app's built-in "resources/animators/NAME.controller";
    // null when none.
    static std::shared_ptr<AnimatorController> Find(const std::string& name);
    static void Remember(const std::shared_ptr<AnimatorController>& controller);
};

using AnimatorControllerPtr = std::shared_ptr<AnimatorController>;

}  // namespace orvel
