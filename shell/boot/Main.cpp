#include "shell/boot/Main.h"

#include <cstdint>
#include <memory>

#include "orvel/Application.h"
#include "orvel/Assets.h"
#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/native/JavaBridge.h"
#include "orvel/native/SimulatedDevice.h"
#include "shell/config/AppConst.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/platform/Notchfit.h"
#include "shell/resources/ResourceManager.h"
#include "shell/widgets/WidgetTypes.h"
#include "ui/Font.h"
#include "ui/Package.h"
#include "ui/Stage.h"

namespace {

struct MainStatics {
    orvel::Ref<Main> inst;
};

constexpr const char* kDefaultFonts = "arial, Droid Sans Fallback, LTHYSZK, Helvetica-Bold, Microsoft YaHei";

// The toolkit builds the item `item` of "buildin" as a T.
template <class T>
void Bind(const char* item) {
    ui::Packages::SetPackageItemExtension(ui::Packages::GetItemURL("buildin", item),
                                          [] { return std::make_shared<T>(); });
}

void AddUIPackage(const std::string& path) {
    ui::Packages::Add(path, &Main::LoadUIPackageAsset);
}

// The notch component's request for the screen's cut-out data; the answer comes back later as
// "OnScreenAdapation" to the object "Notchfit". A refusing native side does not stop the start.
void ObtainNotch() {
    try {
        Notchfit::inst()->obtainNotch();
    } catch (const orvel::native::JavaException& e) {
        orvel::Log::Warning(std::string("Notchfit.obtainNotch: ") + e.what());
    }
}

// The registry after the start-up, in the start-up's order: what runs from here on.
void LogManagers() {
    static constexpr const char* kNames[] = {
        ManagerName::Lua,        ManagerName::Panel,       ManagerName::Sound,      ManagerName::Timer,
        ManagerName::Network,    ManagerName::Resource,    ManagerName::Thread,     ManagerName::DownloadMgr,
        ManagerName::ObjectPool, ManagerName::Game,        ManagerName::BugReport};
    std::string names;
    int count = 0;
    for (const char* name : kNames)
        if (AppFacade::Instance().GetManager<orvel::Component>(name)) {
            names += (count++ ? ", " : "") + std::string(name);
        }
    orvel::Log::Info("Facade started: " + std::to_string(count) + " managers on \"GameManager\": " + names);
}

}  // namespace

Main* Main::inst() { return orvel::Engine::Current().Statics<MainStatics>().inst.Get(); }

std::optional<std::string> Main::LoadUIPackageAsset(const std::string& name, const std::string& extension) {
    auto asset = ResourceManager::LoadUIPackageAsset(name, extension, "TextAsset");
    auto text = std::dynamic_pointer_cast<orvel::TextAsset>(asset);
    if (!text) return std::nullopt;
    return text->bytes();
}

void Main::SetUpUI(int designWidth, int designHeight) {
    ui::Fonts::SetDefaultFont(kDefaultFonts);
    ui::Fonts::Register(ui::Fonts::Builtin("arial"), "arial");
    ui::Root::Instance().SetContentScaleFactor(designWidth, designHeight);

    ui::Packages::SetLoaderExtension([] { return std::make_shared<MyGLoader>(); });
    AddUIPackage("UI/buildin");
    Bind<TouchPadExtension>("TouchPadPanel");
    Bind<ModelPanelExtension>("ModelPanel");
    Bind<ModelPanelExtension3>("ModelPanel3");
    Bind<ModelPanelExtension2>("ModelPanel2");
    Bind<JoystickExtension>("Joystick");
    AddUIPackage("UI/Emoji");
    AddUIPackage("UI/EmitNumbers");
    // The loading screen that "GlobalGenerator" shows; it places items of "buildin".
    AddUIPackage("UI/Loading");
}

void Main::OnCreate() {
    auto& statics = orvel::Engine::Current().Statics<MainStatics>();
    if (statics.inst) {
        // The scene "main" loaded again: the running app keeps its entry component.
        duplicate_ = true;
        orvel::Destroy(&gameObject());
        return;
    }
    statics.inst = this;

    AppConst& app = AppConst::Current();
    app.screenWidth = orvel::Screen::width();
    app.screenHeight = orvel::Screen::height();
    app.screenDpi = orvel::Screen::dpi();

    orvel::Screen::SetSleepTimeout(orvel::Screen::kNeverSleep);
    orvel::Screen::SetOrientation(orvel::ScreenOrientation::LandscapeLeft);
    auto rotation = orvel::Screen::autorotation();
    rotation.landscapeLeft = true;
    rotation.landscapeRight = true;
    orvel::Screen::SetAutorotation(rotation);

    // The design as the scene configured it; the scale pass widens it later.
    SetUpUI(designWidth, designHeight);

    // HTTPS requests validate the server's certificate chain and host name for the whole
    // process: nothing in the shell relaxes the web requests' verification.
}

void Main::OnStart() {
    if (duplicate_) return;
    orvel::Screen::SetOrientation(orvel::ScreenOrientation::AutoRotation);
    orvel::Screen::SetAutorotation(
        {.landscapeLeft = true, .landscapeRight = true, .portrait = false, .portraitUpsideDown = false});

    AppFacade::Instance().StartUp();
    LogManagers();

    orvel::QualitySettings::SetQualityLevel(3, true);
    setDesignContentScale();
    ObtainNotch();
}

void Main::OnAppPause(bool paused) {
    if (!paused && !duplicate_) setDesignContentScale();
}

void Main::setDesignContentScale() {
    if (scaleWidth == 0) {
        if (scaleHeight != 0) return;
        const orvel::Resolution screen = orvel::Screen::currentResolution();
        if (screen.width <= 0 || screen.height <= 0 || designWidth <= 0 || designHeight <= 0) return;
        // Aspects compared and scaled exactly (integers): the floor of the exact product, free of
        // the rounding a float ratio brings (2340 / 1080 x 720 is 1560, not 1559).
        const int64_t W = screen.width, H = screen.height;
        const int64_t designAspect = int64_t(designWidth) * H, screenAspect = W * int64_t(designHeight);
        if (designAspect < screenAspect)
            designWidth = int(W * designHeight / H);
        else if (designAspect > screenAspect)
            designHeight = int(int64_t(designWidth) * H / W);
        if (designWidth >= screen.width) return;  // the screen is no larger than the design
        scaleWidth = designWidth;
        scaleHeight = designHeight;
    }
    if (scaleWidth > 0 && scaleHeight > 0) {
        // Alternate between two widths one pixel apart, so every application is a real change.
        scaleWidth += scaleWidth % 2 == 0 ? 1 : -1;
        orvel::Screen::SetResolution(scaleWidth, scaleHeight, true);
    }
}

void Main::SetApplicationBrightnessTo(float Brightness) {
    if (orvel::Application::platform() != orvel::RuntimePlatform::Android) return;
    auto activity = orvel::native::JavaBridge::Current().CurrentActivity();
    if (!activity) return;
    activity->RunOnUiThread([activity, Brightness] {
        try {
            auto window = activity->Call<orvel::native::JavaObjectPtr>("getWindow");
            auto attributes = window ? window->Call<orvel::native::JavaObjectPtr>("getAttributes") : nullptr;
            if (!attributes) {
                orvel::Log::Warning("SetApplicationBrightnessTo: the activity has no window attributes");
                return;
            }
            attributes->Set("screenBrightness", Brightness);
            window->Call("setAttributes", {attributes});
        } catch (const orvel::native::JavaException& e) {
            orvel::Log::Warning(std::string("SetApplicationBrightnessTo: ") + e.javaClass() + ": " + e.what());
        }
    });
}

void Main::RegisterType() {
    orvel::ComponentTypes::Register<Main>("Main")
        .Field("designWidth", &Main::designWidth)
        .Field("designHeight", &Main::designHeight)
        .Field("scaleWidth", &Main::scaleWidth)
        .Field("scaleHeight", &Main::scaleHeight);
}
