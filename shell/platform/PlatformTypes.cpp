/*
 * Runs each listed component's own RegisterType, which supplies its type name and any fields. A
 * new platform component needs its call added here.
 */
#include "shell/platform/PlatformTypes.h"

#include "shell/platform/GPS.h"
#include "shell/platform/IOSSDK.h"
#include "shell/platform/JuHeSDK.h"
#include "shell/platform/Notchfit.h"
#include "shell/platform/QuentaSdkProxy.h"
#include "shell/platform/SdkProxyScript.h"

void RegisterPlatformTypes() {
    SdkProxyScript::RegisterType();
    QuentaSdkProxy::RegisterType();
    JuHeSDK::RegisterType();
    IOSSDK::RegisterType();
    Notchfit::RegisterType();
    GPS::RegisterType();
}
