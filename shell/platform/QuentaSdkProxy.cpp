/*
 * Forwards login, payment and account requests to Java methods of the same names on the stored
 * activity, all through Invoke. SdkBridge::OnStart fills that activity, so requests made earlier
 * are dropped. Pause changes go to MTAProxy instead and need no activity.
 */
#include "shell/platform/QuentaSdkProxy.h"

#include "orvel/ComponentTypes.h"
#include "shell/platform/MTAProxy.h"
#include "shell/platform/MTAType.h"

void QuentaSdkProxy::RegisterType() { orvel::ComponentTypes::Register<QuentaSdkProxy>("QuentaSdkProxy"); }

// The payload is an empty data object serialised: the empty string, not "{}".
void QuentaSdkProxy::OnAppPause(bool paused) {
    MTAProxy::SubmitMTAEvent(paused ? MTAType::MTA_TYPE_APP_BACKGROUND : MTAType::MTA_TYPE_APP_FOREGROUND, "");
}

// Calls the activity directly rather than through SdkBridge::CallActivity, which would swallow a
// Java exception. Without an activity the request ends silently.
void QuentaSdkProxy::Invoke(const char* method, orvel::native::JavaArgs args) {
    if (activity) activity->Call(method, std::move(args));
}

void QuentaSdkProxy::login() { Invoke("login"); }

// Java receives nine strings and then one 32-bit integer, in this order; roleLevel travels as
// text, payType as a number.
void QuentaSdkProxy::pay(const std::string& productId, const std::string& payload, const std::string& server_id,
                         const std::string& server_name, const std::string& region_id, const std::string& region_name,
                         const std::string& roleId, const std::string& roleName, const std::string& roleLevel,
                         int payType) {
    Invoke("pay", {productId, payload, server_id, server_name, region_id, region_name, roleId, roleName, roleLevel,
                   int32_t(payType)});
}

// The price is the seventh of nine arguments, between region_name and currency, and the only one
// that is not a string.
void QuentaSdkProxy::productPay(const std::string& productId, const std::string& payload,
                                const std::string& server_id, const std::string& server_name,
                                const std::string& region_id, const std::string& region_name, int price,
                                const std::string& currency, const std::string& productName) {
    Invoke("productPay", {productId, payload, server_id, server_name, region_id, region_name, int32_t(price), currency,
                          productName});
}

void QuentaSdkProxy::switchAccount() { Invoke("switchAccount"); }

void QuentaSdkProxy::openPersonalCenter() { Invoke("openPersonalCenter"); }

void QuentaSdkProxy::share() { Invoke("share"); }
