// Script glue of the channel SDK bridges. Each class's `inst` is nil when the scene content
// carries no such bridge.
#include "lua/Class.h"
#include "shell/platform/IOSSDK.h"
#include "shell/platform/JuHeSDK.h"
#include "shell/platform/QuentaSdkProxy.h"
#include "shell/platform/SdkProxyScript.h"

namespace {

// Wraps T::inst() in a plain function, one per class, so that StaticProperty can take its address
// as a template argument. For SdkProxyScript the pointer comes from a slot of the current engine,
// so it is null before a bridge is created and again after that bridge is destroyed.
template <class T>
T* Inst() {
    return T::inst();
}

// Step and upgradeApp are overloaded members, so &S::Step alone does not tell which one is meant.
// Each overload gets a free function of its own; the second is called StepWithSub so that &Step
// below stays unambiguous.
void Step(SdkProxyScript& s, int step) { s.Step(step); }
void StepWithSub(SdkProxyScript& s, int step, int substep) { s.Step(step, substep); }
void UpgradeConfigured(SdkProxyScript& s) { s.upgradeApp(); }
// The three strings keep the order of the member's parameters: package, market package, web
// address. They share one type, so a swap would still compile.
void UpgradeTo(SdkProxyScript& s, const std::string& package, const std::string& market, const std::string& web) {
    s.upgradeApp(package, market, web);
}

}  // namespace

void LuaExport_SdkProxyScript(lua_State* L) {
    using S = SdkProxyScript;
    // Step and upgradeApp are each registered twice under one name, with different argument
    // counts: 1 or 2 for Step, 0 or 3 for upgradeApp. login returns nothing to the script; the
    // SDK's answer comes through Game.OnSdkMsg instead.
    lua::Class<S>(L, "SdkProxyScript")
        .Base<orvel::Component>()
        .Method<&S::GetGPS>("GetGPS")
        .Method<&S::checkApp>("checkApp")
        .Method<&UpgradeConfigured>("upgradeApp")
        .Method<&UpgradeTo>("upgradeApp")
        .Method<&S::checkSIM>("checkSIM")
        .Method<&S::login>("login")
        .Method<&S::reLogin>("reLogin")
        .Method<&Step>("Step")
        .Method<&StepWithSub>("Step")
        .Method<&S::OnLoaded>("OnLoaded")
        .Method<&S::ShiMing>("ShiMing")
        .Method<&S::Pay>("Pay")
        .Method<&S::PaySuc>("PaySuc")
        .Method<&S::PayPage>("PayPage")
        .Method<&S::OnCreateRole>("OnCreateRole")
        .Method<&S::OnSelectRole>("OnSelectRole")
        .Method<&S::OnStartGame>("OnStartGame")
        .Method<&S::GameMission>("GameMission")
        .Method<&S::SubmitExtraData>("SubmitExtraData")
        .Method<&S::Saved>("Saved")
        .Method<&S::Purchase>("Purchase")
        .Method<&S::Use>("Use")
        .Method<&S::Reward>("Reward")
        .Field<&S::latitude>("latitude")
        .Field<&S::longitude>("longitude")
        .StaticProperty<&Inst<S>>("inst")
        .Register();

    using Q = QuentaSdkProxy;
    // Lua names are case-sensitive: this class exports pay, while SdkProxyScript and JuHeSDK
    // export Pay.
    lua::Class<Q>(L, "QuentaSdkProxy")
        .Base<orvel::Component>()
        .Method<&Q::login>("login")
        .Method<&Q::pay>("pay")
        .Method<&Q::productPay>("productPay")
        .Method<&Q::switchAccount>("switchAccount")
        .Method<&Q::openPersonalCenter>("openPersonalCenter")
        .Method<&Q::share>("share")
        .StaticProperty<&Inst<Q>>("inst")
        .Register();

    using J = JuHeSDK;
    // GetAppInfo is bound with Static, so it needs no instance, unlike the methods around it.
    lua::Class<J>(L, "JuHeSDK")
        .Base<orvel::Component>()
        .Method<&J::Pay>("Pay")
        .Static<&J::GetAppInfo>("GetAppInfo")
        .Method<&J::login>("login")
        .Method<&J::logout>("logout")
        .Method<&J::SubmitExtraData>("SubmitExtraData")
        .Method<&J::StartOPPOGameCenter>("StartOPPOGameCenter")
        .Method<&J::IsFromOPPOGameCenter>("IsFromOPPOGameCenter")
        .Method<&J::OPPO_doGetForumUrl>("OPPO_doGetForumUrl")
        .Method<&J::OPPO_doReportUserGameInfoData>("OPPO_doReportUserGameInfoData")
        .Method<&J::GetRealnameInfo>("GetRealnameInfo")
        .StaticProperty<&Inst<J>>("inst")
        .Register();

    using I = IOSSDK;
    // The members are bound directly by address, which works only while none of them is
    // overloaded; a second overload would need a wrapper like those above.
    lua::Class<I>(L, "IOSSDK")
        .Base<orvel::Component>()
        .Method<&I::OnFinishLoaded>("OnFinishLoaded")
        .Method<&I::OnSelectRole>("OnSelectRole")
        .Method<&I::OnEnterLoginPage>("OnEnterLoginPage")
        .Method<&I::OnEnterChargePage>("OnEnterChargePage")
        .Method<&I::OnLoginSuccess>("OnLoginSuccess")
        .Method<&I::OnChargeCallBack>("OnChargeCallBack")
        .Method<&I::Saved>("Saved")
        .Method<&I::OnPurchase>("OnPurchase")
        .Method<&I::OnBeginPlay>("OnBeginPlay")
        .Method<&I::OnUse>("OnUse")
        .Method<&I::OnEvent>("OnEvent")
        .Method<&I::OnMissionCallBack>("OnMissionCallBack")
        .Method<&I::OnReward>("OnReward")
        .Method<&I::login>("login")
        .Method<&I::pay>("pay")
        .StaticProperty<&Inst<I>>("inst")
        .Register();
}
