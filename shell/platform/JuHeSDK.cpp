/*
 * Forwards the channel SDK's operations to Java methods of the Android activity. Most go through
 * the inherited CallActivity with a context text and a Java method name; GetAppInfo is static and
 * fetches the activity itself, because it has its own rules for failure and null.
 */
#include "shell/platform/JuHeSDK.h"

#include "orvel/ComponentTypes.h"
#include "orvel/Log.h"

void JuHeSDK::RegisterType() { orvel::ComponentTypes::Register<JuHeSDK>("JuHeSDK"); }

void JuHeSDK::login() { CallActivity("JuHeSDK.login", "login"); }

void JuHeSDK::logout() { CallActivity("JuHeSDK.logout", "logout"); }

void JuHeSDK::Pay(const std::string& productName, const std::string& productId, int productCount, int price,
                  const std::string& notifyUrl, const std::string& oparams, const std::string& jsonData) {
    // The arguments are matched by position, so their order is part of the contract with the Java
    // side; the ints are made int32_t to fit a Java int.
    CallActivity("JuHeSDK.Pay", "Pay",
                 {productName, productId, int32_t(productCount), int32_t(price), notifyUrl, oparams, jsonData});
}

std::optional<std::string> JuHeSDK::GetAppInfo() {
    auto current = native_call::CurrentActivity();
    if (!current) return "";
    try {
        orvel::native::JavaValue info = current->Call("GetAppInfo");
        // Null is tested before the cast, so the SDK's null answer stays distinct from the empty
        // string that stands for a failure.
        if (orvel::native::IsNull(info)) return std::nullopt;
        return orvel::native::JavaCast<std::string>(info);
    } catch (const std::exception& e) {
        // Logged, never reported: a warning stays below the crash reporter's automatic level.
        orvel::Log::Warning(std::string("JuHeSDK.GetAppInfo: ") + e.what());
        return "";
    }
}

void JuHeSDK::SubmitExtraData(int dataType, const std::string& jsonStr) {
    // Java method names are case-sensitive: this one starts in lower case, while "Pay" and
    // "GetAppInfo" do not.
    CallActivity("JuHeSDK.SubmitExtraData", "submitExtraData", {int32_t(dataType), jsonStr});
}

void JuHeSDK::StartOPPOGameCenter() { CallActivity("JuHeSDK.StartOppoGameCenter", "startOppoGameCenter"); }

bool JuHeSDK::IsFromOPPOGameCenter() {
    // The false is the fallback answer, so a failed query reads as a start from elsewhere.
    return CallActivity<bool>("JuHeSDK.IsFromOPPOGameCenter", false, "IsFromOPPOGameCenter");
}

void JuHeSDK::OPPO_doGetForumUrl() { CallActivity("JuHeSDK.OPPO_doGetForumUrl", "OPPO_doGetForumUrl"); }

void JuHeSDK::OPPO_doReportUserGameInfoData(const std::string& gameId, const std::string& role, int grade,
                                            const std::string& realmId, const std::string& service,
                                            const std::string& chapter, const std::string& extStr) {
    CallActivity("JuHeSDK.OPPO_doReportUserGameInfoData", "OPPO_doReportUserGameInfoData",
                 {gameId, role, int32_t(grade), realmId, service, chapter, extStr});
}

void JuHeSDK::GetRealnameInfo() { CallActivity("JuHeSDK.GetRealnameInfo", "getRealnameInfo"); }
