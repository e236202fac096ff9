#pragma once
// The general Android bridge to the channel SDK: login, payment, real-name check, role and
// purchase reports, and the start-up progress steps of the update flow. The scene content
// decides whether a build carries it; the shell reaches it only through inst() and skips the
// call when there is none. Every operation returns its default without an activity (off
// Android) or when the Java call throws; a failure is reported unless the build is "moravy".
#include <string>

#include "shell/platform/SdkBridge.h"

class SdkProxyScript : public SdkBridge<SdkProxyScript> {
public:
    static void RegisterType();

    // Location as text; nothing in the shell fills them.
    std::string latitude;
    std::string longitude;

    void OnAppQuit() override;

    void login();
    void reLogin();
    // Start-up progress steps reported to the SDK.
    void Step(int step);
    void Step(int step, int substep);
    void OnLoaded(int durrtion);
    void ShiMing();
    void Pay(const std::string& productName, const std::string& productId, int productCount, const std::string& orderId,
             int amount, const std::string& notifyUrl, const std::string& oparams);
    void PaySuc(const std::string& orderId, const std::string& iapId, int currencyAmount,
                const std::string& currencyType, float vcAmount, const std::string& paymentType, int state,
                const std::string& gameServer, int level);
    void PayPage(const std::string& eventSource);
    void OnCreateRole(const std::string& serverId, const std::string& roleName);
    void OnSelectRole(const std::string& serverId, const std::string& roleName);
    void OnStartGame(const std::string& serverId, int level);
    void GameMission(const std::string& gameServer, const std::string& taskId);
    void SubmitExtraData(const std::string& eventId, const std::string& jsonStr);
    void Saved(const std::string& uName, int level, int gender, int age, const std::string& gameServer);
    void Purchase(const std::string& itemId, int itemNumber, double totalPrice, const std::string& gameServer, int level);
    void Use(const std::string& itemId, int itemNumber, double totalPrice, const std::string& gameServer, int level);
    void Reward(int vcAmount, const std::string& reason, const std::string& gameServer, int level);
    bool checkApp(const std::string& packName);
    // With the package and market of the runtime configuration.
    void upgradeApp();
    void upgradeApp(const std::string& packageName, const std::string& marketPackageName, const std::string& marketWeburl);
    std::string checkSIM();
    // A location stub: does nothing.
    void GetGPS() {}
};
