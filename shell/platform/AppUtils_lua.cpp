// Script glue of the device utilities: AppUtils, GameLib, Notchfit and GPS.
#include "lua/Class.h"
#include "lua/FunctionRef.h"
#include "shell/platform/AppUtils.h"
#include "shell/platform/GPS.h"
#include "shell/platform/GameLib.h"
#include "shell/platform/Notchfit.h"

namespace {

// AppUtils::RestartApp is overloaded, so its bare address would be ambiguous as a template
// argument; one plain function for each overload avoids that. UpgradeConfigured and UpgradeTo do
// the same for UpgradeApp.
void RestartNow() { AppUtils::RestartApp(); }
void RestartAfter(int delay) { AppUtils::RestartApp(delay); }
void UpgradeConfigured() { AppUtils::UpgradeApp(); }
void UpgradeTo(const std::string& package, const std::string& market, const std::string& web) {
    AppUtils::UpgradeApp(package, market, web);
}

// Getters behind the two inst properties below; they ask for the instance when called, so nothing
// is fixed at registration.
Notchfit* NotchInst() { return Notchfit::inst(); }
GPS* GpsInst() { return GPS::inst(); }
// The callback is taken and, as the stub does, never called.
void GetGPS(GPS& gps, lua::FunctionRef action) { gps.GetGPS(nullptr); }

}  // namespace

void LuaExport_AppUtils(lua_State* L) {
    using A = AppUtils;
    lua::Class<A>(L, "AppUtils")
        .New<>()
        .Static<&A::GetIDFA>("GetIDFA")
        .Static<&A::GetIDFV>("GetIDFV")
        .Static<&A::GetKeyChainIDFA>("GetKeyChainIDFA")
        .Static<&A::GetKeyChainIDFV>("GetKeyChainIDFV")
        .Static<&A::GetStringById>("GetStringById")
        .Static<&A::GetStepDeviceId>("GetStepDeviceId")
        .Static<&A::GetAndroidId>("GetAndroidId")
        .Static<&A::GetMac>("GetMac")
        .Static<&A::GetIMEI>("GetIMEI")
        .Static<&A::GetIMSI>("GetIMSI")
        .Static<&A::GetSN>("GetSN")
        .Static<&A::GetAvailMemory>("GetAvailMemory")
        .Static<&A::GetTotalMemory>("GetTotalMemory")
        .Static<&A::SetBrightness>("SetBrightness")
        .Static<&A::GetBrightness>("GetBrightness")
        .Static<&RestartNow>("RestartApp")
        .Static<&RestartAfter>("RestartApp")
        .Static<&A::CheckApp>("CheckApp")
        .Static<&UpgradeConfigured>("UpgradeApp")
        .Static<&UpgradeTo>("UpgradeApp")
        .Static<&A::CallThirdApp>("CallThirdApp")
        .Static<&A::CheckSIM>("CheckSIM")
        .Static<&A::CopyAssetsFile>("CopyAssetsFile")
        .Register();

    lua::Class<GameLib>(L, "GameLib")
        .New<>()
        .Static<&GameLib::CopyTextToClipboard>("CopyTextToClipboard")
        .Static<&GameLib::GetSystemMemorySize>("GetSystemMemorySize")
        .Register();

    lua::Class<Notchfit>(L, "Notchfit")
        .Base<orvel::Component>()
        .Method<&Notchfit::obtainNotch>("obtainNotch")
        .Method<&Notchfit::applyNotch>("applyNotch")
        .Field<&Notchfit::notchDataStr>("notchDataStr")
        .StaticProperty<&NotchInst>("inst")
        .Register();

    lua::Class<GPS>(L, "GPS")
        .Base<orvel::Component>()
        .Method<&GetGPS>("GetGPS")
        .StaticProperty<&GPS::latitude>("latitude")
        .StaticProperty<&GPS::longitude>("longitude")
        .StaticProperty<&GpsInst>("inst")
        .Register();
}
