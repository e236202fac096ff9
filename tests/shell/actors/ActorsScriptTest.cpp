// The actor utilities, floating numbers, head bars and weapon spin as the scripts see them:
// optional arguments, the two SetHorse forms, and script errors for broken preconditions.
#include "tests/shell/actors/ActorTestSupport.h"

namespace {

class ActorsScriptTest : public actortest::ActorTest {};

// The script joins its thirteen results with spaces, so one string comparison checks them by
// position. Flags such as mounted and kept are taken between the SetHorse calls, because each
// later call changes what they describe. The "false 1" pair shows that OnDisable hides the bar's
// UI while the view layer still holds it.
TEST_F(ActorsScriptTest, ScriptsPlaceEffectsMountHorsesAndReadHeadBars) {
    // The hand sits two levels down, below body, so FindChild with the third argument true finds
    // it and the plain call returns nil.
    Build(R"({"name": "Hero", "children": [{"name": "Model"}, {"name": "body", "children": [{"name": "hand"}]}]})");
    Build(R"({"name": "Horse2", "children": [{"name": "ride", "position": [0, 2, 0]}]})");
    Build(actortest::EffectJson("Spark", 2));
    EXPECT_EQ(Eval(R"(
        local hero = OrvelEngine.GameObject.Find("Hero")
        local fx = ActorUtils.PlayEffectOnBone(hero, "hand", OrvelEngine.GameObject.Find("Spark"), 1, 1, -1, true)
        local horse = OrvelEngine.GameObject.Find("Horse2")
        ActorUtils.SetHorse(hero, horse)
        local mounted = hero:GetComponent("HorseCtrl").enabled
        ActorUtils.SetHorse(hero, false)
        local off = not hero:GetComponent("HorseCtrl").enabled
        local kept = ActorUtils.FindChild(hero.transform, "Horse") ~= nil  -- dismounted, still there
        ActorUtils.SetHorse(hero)  -- the object form: the horse goes back to its pool
        local bar = hero:AddComponent("HeadBarCtrl")
        bar.nameHeight = 2.5
        bar.layer = 3
        bar:OnDisable()
        local c = ActorUtils.HighLight(hero, {r = 1, g = 0, b = 0, a = 1})
        return table.concat({fx.name, fx.transform.parent.name, tostring(mounted), tostring(off),
                             tostring(not hero:GetComponent("HorseCtrl").enabled), bar.nameHeight, bar.layer,
                             tostring(bar.ui.visible), HeadBarCtrl.viewLayer.numChildren, c.a,
                             ActorUtils.FindChild(hero.transform, "hand", true).name,
                             tostring(ActorUtils.FindChild(hero.transform, "hand")), tostring(kept)}, " ")
    )"),
              "hand_effect hand true true true 2.5 3 false 1 1 hand nil true");
    engine->Step();  // (the horse is destroyed at the end of the frame)
    // tostring turns a nil result into the text "nil", which Eval can hand back for comparison.
    EXPECT_EQ(Eval("return tostring(ActorUtils.FindChild(OrvelEngine.GameObject.Find('Hero').transform, 'Horse'))"), "nil");
}

TEST_F(ActorsScriptTest, NumbersAndWeaponsFromScriptsAndErrorsForBrokenPreconditions) {
    Build(R"({"name": "Mob", "components": [{"type": "GodWeaponRotate"}]})");
    // Two Emit calls leave a single child in the view. Adding 0.5 before math.floor rounds the
    // angle to the nearest degree, so a float result such as 89.99999 still reads as 90.
    EXPECT_EQ(Eval(R"(
        local mob = OrvelEngine.GameObject.Find("Mob")
        EmitManager.inst:Emit(mob.transform, -5, 2, "ui://f", "ui://s")
        EmitManager.inst:Emit(mob.transform, 5, 2, nil, "ui://s")
        mob:GetComponent("GodWeaponRotate"):SetModelAngle(1)
        return EmitManager.inst.view.numChildren .. " " .. math.floor(mob.transform.eulerAngles.z + 0.5)
    )"),
              "1 90");
    // Each call breaks one precondition on its own, and Eval reports the script error as text, so
    // the test looks for the word "error".
    for (const char* code : {R"(ActorUtils.DeadFly(OrvelEngine.GameObject.Find("Mob"), {x = 1, y = 0, z = 0}, 1))",
                             R"(ActorUtils.PlayEffect(OrvelEngine.GameObject.Find("Mob"), nil, 1, 1))",
                             R"(ActorUtils.FindChild(nil, "x"))"}) {
        EXPECT_NE(Eval(code).find("error"), std::string::npos) << code;
    }
    // A nil target returns nil without an error, even with a nil effect; the same call on a live
    // target, in the loop above, raises one.
    EXPECT_EQ(Eval(R"(return tostring(ActorUtils.PlayEffect(nil, nil, 1, 1)))"), "nil");
}

}  // namespace
