#pragma once
// The general Android bridge to the channel SDK. The scene content decides whether a build
// carries it; the shell reaches it only through inst() and skips the call when there is none.
#include <string>

#include "orvel/Component.h"
#include "orvel/native/JavaBridge.h"

class SdkProxyScript : public orvel::Component {
public:
    // The single live bridge, or null.
    static SdkProxyScript* inst();
    static void RegisterType();

    std::string latitude;
    std::string longitude;

    void OnCreate() override;
    void OnDestroy() override;

    // Start-up progress steps reported to the SDK.
    void Step(int step);
    void Step(int step, int substep);

private:
    orvel::native::JavaObjectPtr activity;
};
