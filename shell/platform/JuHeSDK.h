#pragma once
// The bridge of the aggregate-channel build (platform value "juhe").
#include <optional>
#include <string>

#include "shell/platform/SdkBridge.h"

class JuHeSDK : public SdkBridge<JuHeSDK> {
public:
    static void RegisterType();

    void login();
    void logout();
    void Pay(const std::string& productName, const std::string& productId, int productCount, int price,
             const std::string& notifyUrl, const std::string& oparams, const std::string& jsonData);
    // The channel's app information, a JSON object (its "CurrChannel" decides the notch rule).
    // Asks the current activity anew, bridge or not; a failure is logged, not reported. "" when
    // unavailable, none when the SDK answers null.
    static std::optional<std::string> GetAppInfo();
    void SubmitExtraData(int dataType, const std::string& jsonStr);
    void StartOPPOGameCenter();
    bool IsFromOPPOGameCenter();
    void OPPO_doGetForumUrl();
    void OPPO_doReportUserGameInfoData(const std::string& gameId, const std::string& role, int grade,
                                       const std::string& realmId, const std::string& service,
                                       const std::string& chapter, const std::string& extStr);
    void GetRealnameInfo();
};
