#pragma once
// The bridge of the publisher SDK build. Unlike the other bridges its Java failures are not
// caught: they reach the calling script. It also reports the app going to the background and
// coming back to analytics.
#include <string>

#include "shell/platform/SdkBridge.h"

class QuentaSdkProxy : public SdkBridge<QuentaSdkProxy> {
public:
    static void RegisterType();

    void OnAppPause(bool paused) override;

    void login();
    void pay(const std::string& productId, const std::string& payload, const std::string& server_id,
             const std::string& server_name, const std::string& region_id, const std::string& region_name,
             const std::string& roleId, const std::string& roleName, const std::string& roleLevel, int payType);
    void productPay(const std::string& productId, const std::string& payload, const std::string& server_id,
                    const std::string& server_name, const std::string& region_id, const std::string& region_name,
                    int price, const std::string& currency, const std::string& productName);
    void switchAccount();
    void openPersonalCenter();
    void share();

private:
    void Invoke(const char* method, orvel::native::JavaArgs args = {});
};
