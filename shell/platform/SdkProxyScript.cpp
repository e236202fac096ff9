/*
 * Turns each bridge operation into one call on the Android activity through
 * SdkBridge::CallActivity, which does nothing without an activity and absorbs Java failures. The
 * first string of each call is the context for failure reports and the second is the Java method
 * name, and the two can differ. Arguments are positional, so their order and number types must
 * match the Java side. SDK answers do not return here but arrive later through the inherited
 * OnSdkMessage.
 */
#include "shell/platform/SdkProxyScript.h"

#include "orvel/ComponentTypes.h"
#include "orvel/Log.h"
#include "shell/config/AppConst.h"

// These two names tie the registered fields to the members, so they must stay in step with the
// content that uses them.
void SdkProxyScript::RegisterType() {
    orvel::ComponentTypes::Register<SdkProxyScript>("SdkProxyScript")
        .Field("latitude", &SdkProxyScript::latitude)
        .Field("longitude", &SdkProxyScript::longitude);
}

// Goes straight to the scripts without using the activity, so it also works off Android.
void SdkProxyScript::OnAppQuit() { PlatformHooks::CallScript("Game.OnQuit"); }

void SdkProxyScript::login() { CallActivity("SdkProxyScript.login", "login"); }

void SdkProxyScript::reLogin() { CallActivity("SdkProxyScript.reLogin", "reLogin"); }

// The log line is written before the activity is checked, so the step shows in the log even when
// no SDK call follows.
void SdkProxyScript::Step(int step) {
    orvel::Log::Info("SDK step " + std::to_string(step));
    CallActivity("SdkProxyScript.Step", "step", {int32_t(step)});
}

// Step(3, 2) logs "SDK step 3.2" and calls the same Java name, "step", as the one-argument form,
// with two integers instead of one.
void SdkProxyScript::Step(int step, int substep) {
    orvel::Log::Info("SDK step " + std::to_string(step) + "." + std::to_string(substep));
    CallActivity("SdkProxyScript.Step", "step", {int32_t(step), int32_t(substep)});
}

void SdkProxyScript::OnLoaded(int durrtion) { CallActivity("SdkProxyScript.OnLoaded", "OnLoaded", {int32_t(durrtion)}); }

void SdkProxyScript::ShiMing() { CallActivity("SdkProxyScript.ShiMing", "ShiMing"); }

// The SDK's result is not returned; this call only hands over the order, with productCount and
// amount as 32-bit integers.
void SdkProxyScript::Pay(const std::string& productName, const std::string& productId, int productCount,
                         const std::string& orderId, int amount, const std::string& notifyUrl,
                         const std::string& oparams) {
    CallActivity("SdkProxyScript.Pay", "Pay",
                 {productName, productId, int32_t(productCount), orderId, int32_t(amount), notifyUrl, oparams});
}

// vcAmount is passed as a float, unlike the double totalPrice of Purchase and Use, so the Java
// parameter types differ too.
void SdkProxyScript::PaySuc(const std::string& orderId, const std::string& iapId, int currencyAmount,
                            const std::string& currencyType, float vcAmount, const std::string& paymentType, int state,
                            const std::string& gameServer, int level) {
    CallActivity("SdkProxyScript.PaySuc", "PaySuc",
                 {orderId, iapId, int32_t(currencyAmount), currencyType, vcAmount, paymentType, int32_t(state),
                  gameServer, int32_t(level)});
}

void SdkProxyScript::PayPage(const std::string& eventSource) {
    CallActivity("SdkProxyScript.PayPage", "PayPage", {eventSource});
}

// The Java name drops the "On" prefix while the failure context keeps it; OnSelectRole and
// OnStartGame follow the same pattern.
void SdkProxyScript::OnCreateRole(const std::string& serverId, const std::string& roleName) {
    CallActivity("SdkProxyScript.OnCreateRole", "CreateRole", {serverId, roleName});
}

void SdkProxyScript::OnSelectRole(const std::string& serverId, const std::string& roleName) {
    CallActivity("SdkProxyScript.OnSelectRole", "SelectRole", {serverId, roleName});
}

void SdkProxyScript::OnStartGame(const std::string& serverId, int level) {
    CallActivity("SdkProxyScript.OnStartGame", "StartGame", {serverId, int32_t(level)});
}

void SdkProxyScript::GameMission(const std::string& gameServer, const std::string& taskId) {
    CallActivity("SdkProxyScript.GameMission", "GameMission", {gameServer, taskId});
}

void SdkProxyScript::SubmitExtraData(const std::string& eventId, const std::string& jsonStr) {
    CallActivity("SdkProxyScript.SubmitExtraData", "SubmitExtraData", {eventId, jsonStr});
}

void SdkProxyScript::Saved(const std::string& uName, int level, int gender, int age, const std::string& gameServer) {
    CallActivity("SdkProxyScript.Saved", "Saved", {uName, int32_t(level), int32_t(gender), int32_t(age), gameServer});
}

// The total price stays a double between two 32-bit integers; Use sends the same argument layout
// under another Java name.
void SdkProxyScript::Purchase(const std::string& itemId, int itemNumber, double totalPrice, const std::string& gameServer,
                              int level) {
    CallActivity("SdkProxyScript.Purchase", "Purchase",
                 {itemId, int32_t(itemNumber), totalPrice, gameServer, int32_t(level)});
}

void SdkProxyScript::Use(const std::string& itemId, int itemNumber, double totalPrice, const std::string& gameServer,
                         int level) {
    CallActivity("SdkProxyScript.Use", "Use", {itemId, int32_t(itemNumber), totalPrice, gameServer, int32_t(level)});
}

void SdkProxyScript::Reward(int vcAmount, const std::string& reason, const std::string& gameServer, int level) {
    CallActivity("SdkProxyScript.Reward", "Reward", {int32_t(vcAmount), reason, gameServer, int32_t(level)});
}

// A false result is also the fallback when there is no activity or the Java call throws, so
// callers cannot tell these cases from a false given by Java.
bool SdkProxyScript::checkApp(const std::string& packName) {
    return CallActivity<bool>("SdkProxyScript.checkApp", false, "checkApp", {packName});
}

// Reads the configuration at the time of the call, so values changed since start-up are picked up.
// The Java method is upgradeApk, not upgradeApp.
void SdkProxyScript::upgradeApp() {
    const AppConst& app = AppConst::Current();
    CallActivity("SdkProxyScript.upgradeApp", "upgradeApk", {app.packageName, app.marketPackageName, app.marketWeburl});
}

// Calls the same Java method with the caller's values; its own context, ending in "upgradeApp3",
// separates its failure reports from those of the overload without arguments.
void SdkProxyScript::upgradeApp(const std::string& packageName, const std::string& marketPackageName,
                                const std::string& marketWeburl) {
    CallActivity("SdkProxyScript.upgradeApp3", "upgradeApk", {packageName, marketPackageName, marketWeburl});
}

// An empty string stands for no activity or a failed call, and may equally be Java's own answer.
std::string SdkProxyScript::checkSIM() {
    return CallActivity<std::string>("SdkProxyScript.checkSIM", std::string(), "CheckSIM");
}
