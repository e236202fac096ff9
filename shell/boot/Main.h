#pragma once
// The entry component of the scene "main": fixes the display, sets up the UI toolkit and starts
// the facade. It also lowers the render resolution on screens larger than the UI design and
// applies it again whenever the app comes back from the background.
#include <optional>
#include <string>

#include "orvel/Component.h"

class Main : public orvel::Component {
public:
    int designWidth = 1280;
    int designHeight = 720;
    // The lowered render resolution; 0 x 0 while none is in force.
    int scaleWidth = 0;
    int scaleHeight = 0;

    // The live entry component of this app; null before the scene "main" ran.
    static Main* inst();

    void OnCreate() override;
    void OnStart() override;
    void OnAppPause(bool paused) override;

    // Chooses the render resolution (first call) and applies it, moving the width by one pixel
    // on every application.
    void setDesignContentScale();
    // The brightness of the app's window on Android (the value goes unchanged to the window).
    void SetApplicationBrightnessTo(float Brightness);

    // Reads a built-in UI package file through the resource manager's package loader: the bytes
    // of the built-in text resource `name`.
    static std::optional<std::string> LoadUIPackageAsset(const std::string& name, const std::string& extension);

    // The UI toolkit as the app's scripts find it: default fonts, the design resolution, the image
    // loader type, the built-in UI packages and the custom widget types bound to their items.
    // OnCreate does it; the script harness too, where no scene "main" runs.
    static void SetUpUI(int designWidth, int designHeight);

    static void RegisterType();

private:
    bool duplicate_ = false;
};
