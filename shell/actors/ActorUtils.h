#pragma once
// Operations the game scripts call on actor objects (characters, monsters, mounts): body-part
// models, shared skeletons, shadows, highlight colours, death motions, effects on the actor or a
// bone, homing projectiles, mounts, and hierarchy look-ups. Actors follow naming conventions:
// a part node holds PART_model (any depth) and PART_effect (direct child); the root holds
// "shadow", "Horse" (with "ride" somewhere below) and "Model". Replaced objects go back to their
// pools. A null actor is no error: the operation does nothing. Broken preconditions (an actor
// without a navigation agent for a death motion, a missing effect object) throw
// std::invalid_argument, which a script sees as a script error.
#include <string>
#include <vector>

#include "orvel/GameObject.h"
#include "orvel/Math.h"

namespace orvel {
class Animator;
class SkinnedMeshRenderer;
}

class ActorUtils {
public:
    static void SetLayer(orvel::GameObject* go, int layer);
    static orvel::GameObject* ChangePartModel(orvel::GameObject* actor, const std::string& partName,
                                              orvel::GameObject* objPrefab = nullptr);
    static void ShareSkeletonInstanceWith(orvel::SkinnedMeshRenderer* selfSkin, orvel::GameObject* target);
    static void SetShadow(orvel::GameObject* actor, int shadowType, float scale);
    static orvel::Color HighLight(orvel::GameObject* actor, const orvel::Color& color);
    static void SelectionColor(orvel::GameObject* actor, const orvel::Color& color);
    static void DeadFly(orvel::GameObject* actor, const orvel::Vector3& endPos, float time);
    static void DeadDown(orvel::GameObject* actor, const orvel::Vector3& endPos, float duration, float delay = 0);
    static void ClearDeadAnim(orvel::GameObject* actor);
    static orvel::GameObject* PlaySceneEffect(orvel::GameObject* effObj, const orvel::Vector3& pos, float scale,
                                              float _duration = -1);
    static orvel::GameObject* PlayEffect(orvel::GameObject* actor, orvel::GameObject* effObj, float scale, int type,
                                         float _duration = -1, bool syncRotation = false,
                                         orvel::Transform* targetTarsform = nullptr);
    static void StopEffect(orvel::GameObject* effObj, bool isFocre);
    static orvel::GameObject* PlayEffectOnBone(orvel::GameObject* actor, const std::string& partName,
                                               orvel::GameObject* effectObj, float scale, int type, float _duration = -1,
                                               bool syncRotation = false);
    static void TraceTarget(orvel::GameObject* effObj, orvel::GameObject* targetObj, float totalTime = 5);
    static void SetHorse(orvel::GameObject* actor, bool isMount);
    static void SetHorse(orvel::GameObject* actor, orvel::GameObject* horseObj = nullptr);
    static std::vector<std::string> getAnimatorParameters(orvel::Animator* anim);
    static orvel::Transform* FindChild(orvel::Transform* trNode, const std::string& nodeName, bool isRecursion = false);
    // Depth first, pre-order: a match deep in an earlier child wins over a later direct child;
    // the node itself never matches.
    static orvel::Transform* FindChildRecursion(orvel::Transform* t, const std::string& name);
};
