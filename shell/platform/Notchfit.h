#pragma once
// The screen's cut-out ("notch") and landscape turns, reported to the scripts. The native side
// answers obtainNotch() later with "OnScreenAdapation" to the object "Notchfit".
#include <any>
#include <string>
#include <string_view>

#include "orvel/Application.h"
#include "shell/platform/SingleInstance.h"

class Notchfit : public SingleInstance<Notchfit> {
public:
    // The live instance; on first read with none, an object "Notchfit" carrying it is created
    // far out of view.
    static Notchfit* inst();
    static void RegisterType();

    // The last notch data passed to the scripts ("false|0|0": cut-out or not, two numbers).
    std::string notchDataStr;
    // The last reported device orientation.
    orvel::DeviceOrientation orientation = orvel::DeviceOrientation::Unknown;

    // Asks the native side for the notch data; Java failures reach the caller.
    void obtainNotch();
    void applyNotch(bool applyEnable);
    // The native side's answer: passed to "Game.OnScreenAdapation", except on the channel
    // whose app information says "CurrChannel" "411", which always gets "false|0|0".
    void OnScreenAdapation(const std::string& notchData);

    void OnStart() override;
    void OnUpdate() override;
    bool ReceiveMessage(std::string_view message, const std::any& arg) override;

protected:
    void OnBecameInstance() override;

private:
    bool ChannelWithoutNotch();
};
