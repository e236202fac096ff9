/*
 * Forwards notch requests to a Java helper class and passes its answers, plus landscape turns, to
 * the scripts. OnStart sends the first request through obtainNotch; the answer comes back as a
 * message that ReceiveMessage unpacks for OnScreenAdapation. OnUpdate separately compares the
 * device orientation with the last one kept, so the two paths share only the component itself.
 */
#include "shell/platform/Notchfit.h"

#include <nlohmann/json.hpp>

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"
#include "orvel/native/JavaBridge.h"
#include "shell/config/AppConst.h"
#include "shell/platform/JuHeSDK.h"
#include "shell/platform/NativeCall.h"
#include "shell/platform/PlatformHooks.h"

namespace {

constexpr const char* kUtils = "com.tidewell.gamelib.NotchfitUtils";

// The current activity is inserted before the caller's arguments, so applyNotch(true) reaches Java
// as applyNotch(activity, true). Off Android it returns before touching the Java bridge.
void CallNotchUtils(const char* method, orvel::native::JavaArgs args) {
    if (!native_call::OnAndroid()) return;
    auto& java = orvel::native::JavaBridge::Current();
    auto utils = java.New(kUtils);
    args.insert(args.begin(), java.CurrentActivity());
    utils->CallStatic(method, std::move(args));
}

bool IsLandscape(orvel::DeviceOrientation o) {
    return o == orvel::DeviceOrientation::LandscapeLeft || o == orvel::DeviceOrientation::LandscapeRight;
}

}  // namespace

// The object must carry this exact name because the native answer is addressed to it. The second
// lookup returns whatever OnCreate put in the shared slot.
Notchfit* Notchfit::inst() {
    if (Notchfit* live = SingleInstance<Notchfit>::inst()) return live;
    auto* go = orvel::GameObject::Create("Notchfit");
    go->transform().SetPosition({-9999, -9999, -9999});
    go->AddComponent<Notchfit>();
    return SingleInstance<Notchfit>::inst();
}

void Notchfit::RegisterType() {
    orvel::ComponentTypes::Register<Notchfit>("Notchfit").Field("notchDataStr", &Notchfit::notchDataStr);
}

// Taking the current orientation as the baseline keeps the first OnUpdate from reporting a
// landscape side the device already had.
void Notchfit::OnBecameInstance() { orientation = orvel::Device::orientation(); }

void Notchfit::OnStart() { obtainNotch(); }

void Notchfit::obtainNotch() { CallNotchUtils("obtainNotch", {}); }

void Notchfit::applyNotch(bool applyEnable) { CallNotchUtils("applyNotch", {applyEnable}); }

// Only turns between the two landscape sides are reported; any other orientation is ignored.
void Notchfit::OnUpdate() {
    // Portrait is not stored, so LandscapeLeft, Portrait, LandscapeLeft reports nothing, while
    // ending on LandscapeRight reports once. An app started in Portrait also reports its first
    // landscape side.
    orvel::DeviceOrientation now = orvel::Device::orientation();
    if (now == orientation || !IsLandscape(now)) return;
    orientation = now;
    PlatformHooks::CallScript("Game.OnDeviceOrientation", {int(now)});
}

bool Notchfit::ReceiveMessage(std::string_view message, const std::any& arg) {
    if (message != "OnScreenAdapation") return false;
    // The pointer form of any_cast gives null for any other payload type, which then counts as
    // empty notch data instead of throwing.
    auto* text = std::any_cast<std::string>(&arg);
    OnScreenAdapation(text ? *text : std::string());
    return true;
}

void Notchfit::OnScreenAdapation(const std::string& notchData) {
    if (AppConst::Current().plantform == "juhe") {
        std::optional<std::string> info = JuHeSDK::GetAppInfo();
        // Without app information the answer is dropped: notchDataStr keeps its old value and the
        // scripts are not called.
        if (!info) return;
        // A text that is no JSON object, or lacks the key, takes the general path.
        auto json = nlohmann::json::parse(*info, nullptr, false);
        // Parsing with exceptions off yields a discarded value for bad text, which fails
        // is_object().
        if (json.is_object() && json.contains("CurrChannel")) {
            const auto& channel = json["CurrChannel"];
            // Both the string "411" and the number 411 end up as the text 411, since dump() writes
            // a number without quotes.
            std::string text = channel.is_string() ? channel.get<std::string>() : channel.dump();
            if (text == "411") {
                notchDataStr = "false|0|0";
                PlatformHooks::CallScript("Game.OnScreenAdapation", {notchDataStr});
                return;
            }
        }
    }
    notchDataStr = notchData;
    PlatformHooks::CallScript("Game.OnScreenAdapation", {notchDataStr});
}
