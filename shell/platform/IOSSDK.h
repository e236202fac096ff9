#pragma once
// The iOS bridge. This build has no iOS native side: every operation does nothing, and only
// the SDK's messages are passed on to the scripts.
#include <string>

#include "shell/platform/SdkBridge.h"

class IOSSDK : public SdkBridge<IOSSDK, false> {
public:
    static void RegisterType();

    void OnFinishLoaded() {}
    void OnSelectRole(const std::string& roleName, const std::string& gameServer) {}
    void OnEnterLoginPage() {}
    void OnEnterChargePage(const std::string& source) {}
    void OnLoginSuccess() {}
    void OnChargeCallBack(const std::string& orderId, const std::string& iapId, int currencyAmount,
                          const std::string& currencyType, int virtualCurrencyAmount, const std::string& paymentType,
                          int state) {}
    void Saved(int level) {}
    void OnPurchase(const std::string& itemName, int itemNumber, int priceInVirtualCurrency) {}
    void OnBeginPlay(const std::string& gameServer) {}
    void OnUse(const std::string& itemName, int itemNumber, int priceInVirtualCurrency) {}
    void OnEvent(const std::string& eventName, const std::string& jsonStr) {}
    void OnMissionCallBack(const std::string& taskId) {}
    void OnReward(int reward, const std::string& reason) {}
    void login() {}
    void pay(const std::string& payIdentifier, const std::string& notifyUrl, const std::string& opPrams) {}
};
