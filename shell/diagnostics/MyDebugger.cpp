/*
 * Shows a debugging window over the running app: a frame-rate button that unfolds into tabbed
 * pages for logs, memory, system, screen, quality and environment. OnStart hooks the component to
 * the log event and to the GUI pass, and OnDestroy releases both. LogHandler fills a bounded list
 * of log entries with a count per kind, and OnUpdate measures the frame rate. OnGUI draws what
 * those two have gathered, choosing the page by _debugType. AllowDebugging gates collecting,
 * measuring and drawing alike.
 */
#include "shell/diagnostics/MyDebugger.h"

#include <ctime>

#include "orvel/Application.h"
#include "orvel/Assets.h"
#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/LogEvent.h"
#include "orvel/Time.h"
#include "orvel/gui/GUIPass.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/script/LuaManager.h"

namespace {

using orvel::GUI;
using orvel::GUILayout;
using orvel::LayoutSize;

// The neutral tint. GUI::SetColor stays in force for the controls that follow, so each method that
// tints something sets this colour again afterwards.
constexpr orvel::Color kWhite{1, 1, 1, 1};
constexpr orvel::Color kGrey{0.5f, 0.5f, 0.5f, 1};
constexpr orvel::Color kYellow{1, 1, 0, 1};
constexpr orvel::Color kRed{1, 0, 0, 1};

// Wall-clock time as HH:MM:SS, such as 23:59:59: eight characters and the terminator, well within
// the buffer. localtime_r fills the caller's own tm instead of the static one that localtime
// shares.
std::string LocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &tm);
    return text;
}

constexpr float kRowHeight = 20;  // a log row: a toggle and three labels of the default height
// In the order of DebugType's values: DrawTabs casts the index of a name straight to the enum.
constexpr const char* kTabNames[] = {"Console", "Memory", "System", "Screen", "Quality", "Environment"};

}  // namespace

void MyDebugger::RegisterType() {
    orvel::ComponentTypes::Register<MyDebugger>("MyDebugger").Field("AllowDebugging", &MyDebugger::AllowDebugging);
}

void MyDebugger::OnStart() {
    dpiScale = 1.5f;
    (void)orvel::Screen::dpi();  // read, as the console always did, but the scale stays fixed
    // Scales the rectangle in place, so a width of 100 becomes 150. A second run of OnStart would
    // enlarge it again.
    _windowRect.width *= dpiScale;
    _windowRect.height *= dpiScale;
    // The flag is read here once for the subscription. Switching AllowDebugging on later brings up
    // the window and the frame rate, but no log lines arrive.
    if (AllowDebugging)
        logSubscription_ = orvel::LogEvent::Subscribe(
            [this](const std::string& condition, const std::string& stackTrace, int type) { LogHandler(condition, stackTrace, type); });
    // Added whatever the flag says, since OnGUI tests AllowDebugging itself on every pass.
    drawer_ = orvel::GUIPass::AddDrawer(*this, [this] { OnGUI(); });
}

void MyDebugger::OnDestroy() {
    // Both callbacks capture this, so they have to be gone before the component is. A zero
    // subscription means OnStart never subscribed.
    if (logSubscription_) orvel::LogEvent::Unsubscribe(logSubscription_);
    logSubscription_ = 0;
    orvel::GUIPass::RemoveDrawer(drawer_);
}

// Keeps each counter equal to the number of held entries of its type: the evicted entry is
// subtracted by its stored text, the new one added by its numeric kind.
void MyDebugger::LogHandler(const std::string& condition, const std::string& stackTrace, int type) {
    if (!AllowDebugging) return;
    std::string time = LocalTime();
    // Tested before the new entry goes in, so the list settles at one more than _logMaxNum. With a
    // limit of 3, the fourth entry still fits, and the fifth pushes out the first.
    if (int(_logInformations.size()) > _logMaxNum) {
        const std::string& oldest = _logInformations.front().type;
        if (oldest == "Info") --_infoLogCount;
        else if (oldest == "Warning") --_warningLogCount;
        else if (oldest == "Error") --_errorLogCount;
        else if (oldest == "Fatal") --_fatalLogCount;
        // Only now may the entry go, because oldest refers to a string inside it.
        _logInformations.pop_front();
    }
    const char* stored = "";
    // Kinds 0 and 4 both become "Error" and share one counter. The texts must match those compared
    // in the eviction above and in DrawConsole.
    switch (type) {
        case 0: stored = "Error"; ++_errorLogCount; break;
        case 1: stored = "Fatal"; ++_fatalLogCount; break;
        case 2: stored = "Warning"; ++_warningLogCount; break;
        case 3: stored = "Info"; ++_infoLogCount; break;
        case 4: stored = "Error"; ++_errorLogCount; break;
        default: break;  // unknown kinds are kept, without a type or a count
    }
    _logInformations.push_back({std::move(time), stored, condition, stackTrace});
    // Red is tested last so that errors win over warnings. Nothing here turns the colour back to
    // white: it outlasts the eviction of the entry that caused it, until ClearLogs.
    if (_warningLogCount > 0) _fpsColor = kYellow;
    if (_errorLogCount > 0) _fpsColor = kRed;
}

void MyDebugger::ClearLogs() {
    _logInformations.clear();
    _infoLogCount = _warningLogCount = _errorLogCount = _fatalLogCount = 0;
    // -1 selects no entry, which leaves the detail pane empty.
    _currentLogIndex = -1;
    _fpsColor = kWhite;
}

void MyDebugger::OnUpdate() {
    if (!AllowDebugging) return;
    ++_frameNumber;
    float now = float(orvel::Time::realtimeSinceStartup());
    float elapsed = now - _lastShowFPSTime;
    if (elapsed >= 1) {
        // Averages over the real time passed, which is at least a second, and drops the fraction:
        // 90 frames in 1.5 seconds give 60, while 61 in 1.02 seconds give 59.
        _fps = int(_frameNumber / elapsed);
        _frameNumber = 0;
        _lastShowFPSTime = now;
    }
}

void MyDebugger::OnGUI() {
    if (!AllowDebugging) return;
    orvel::Rect placed = GUI::Window(0, _windowRect, [this](int) {
        GUI::DragWindow({0, 0, S(10000), S(20)});
        if (!_expansion) {
            DrawFpsButton(S(80), S(30));
            return;
        }
        DrawTabs();
        // Chosen after DrawTabs, so a click on a tab already shows its page in the same pass.
        switch (_debugType) {
            case DebugType::Console: DrawConsole(); break;
            case DebugType::Memory: DrawMemory(); break;
            case DebugType::System: DrawSystem(); break;
            case DebugType::Screen: DrawScreen(); break;
            case DebugType::Quality: DrawQuality(); break;
            case DebugType::Environment: DrawEnvironment(); break;
        }
    }, "DEBUGGER");
    // The window keeps the place the GUI returns and the size its buttons asked for.
    _windowRect.x = placed.x;
    _windowRect.y = placed.y;
}

// Used both as the whole content of the folded window and as the first item of the tab row. A
// click flips _expansion and resizes the window; OnGUI picks the other layout on its next pass.
void MyDebugger::DrawFpsButton(float width, float height) {
    GUI::SetColor(_fpsColor);
    bool clicked = GUILayout::Button("FPS:" + std::to_string(_fps), {width, height});
    GUI::SetColor(kWhite);
    if (!clicked) return;
    _expansion = !_expansion;
    _windowRect.width = S(_expansion ? 600 : 100);
    _windowRect.height = S(_expansion ? 360 : 60);
}

void MyDebugger::DrawTabs() {
    GUILayout::BeginHorizontal();
    DrawFpsButton(0, S(30));
    for (int i = 0; i < 6; ++i) {
        GUI::SetColor(int(_debugType) == i ? kWhite : kGrey);
        if (GUILayout::Button(kTabNames[i], {0, S(30)})) _debugType = DebugType(i);
    }
    GUI::SetColor(kWhite);
    GUILayout::EndHorizontal();
}

void MyDebugger::DrawConsole() {
    GUILayout::BeginHorizontal();
    // Clearing comes before the list is drawn, so the rest of this pass works on an empty list and
    // no selection.
    if (GUILayout::Button("Clear", {0, S(20)})) ClearLogs();
    // Draws one filter with its count and stores the toggle's new state through the reference.
    // Grey marks a hidden kind, whose count is still shown.
    auto filter = [](bool& shown, const char* name, int count) {
        GUI::SetColor(shown ? kWhite : kGrey);
        shown = GUILayout::Toggle(shown, std::string(name) + " [" + std::to_string(count) + "]");
    };
    filter(_showInfoLog, "Info", _infoLogCount);
    filter(_showWarningLog, "Warning", _warningLogCount);
    filter(_showErrorLog, "Error", _errorLogCount);
    filter(_showFatalLog, "Fatal", _fatalLogCount);
    GUI::SetColor(kWhite);
    GUILayout::EndHorizontal();

    _scrollLogView = GUILayout::BeginScrollView(_scrollLogView, GUI::Style("Box"), {0, S(165)});
    for (int i = 0; i < int(_logInformations.size()); ++i) {
        const LogData& log = _logInformations[i];
        // An entry stored without a type matches none of the four filters, so it takes up a place
        // in the list but is never drawn.
        bool shown = (log.type == "Info" && _showInfoLog) || (log.type == "Warning" && _showWarningLog) ||
                     (log.type == "Error" && _showErrorLog) || (log.type == "Fatal" && _showFatalLog);
        if (!shown) continue;
        if (!GUILayout::Visible({0, kRowHeight})) {  // scrolled out of view: room only
            // The gap stands in for the row, keeping the content height and scroll position the
            // same as if it had been drawn.
            GUILayout::Space(kRowHeight);
            continue;
        }
        GUILayout::BeginHorizontal();
        // Works like a radio button: only a true result is stored, so clicking the selected row
        // again leaves it selected.
        if (GUILayout::Toggle(_currentLogIndex == i, "")) _currentLogIndex = i;
        GUI::SetColor(log.type == "Fatal" || log.type == "Error" ? kRed : log.type == "Warning" ? kYellow : kWhite);
        GUILayout::Label("[" + log.time + "] ");
        GUILayout::Label("[" + log.type + "] ");
        GUILayout::Label(log.message);
        GUI::SetColor(kWhite);
        GUILayout::EndHorizontal();
    }
    GUILayout::EndScrollView();

    _scrollCurrentLogView = GUILayout::BeginScrollView(_scrollCurrentLogView, GUI::Style("Box"), {0, S(100)});
    // The selection is an index into the unfiltered list, so the details stay up even when a
    // filter hides the row.
    if (_currentLogIndex >= 0 && _currentLogIndex < int(_logInformations.size())) {
        const LogData& log = _logInformations[_currentLogIndex];
        GUILayout::Label(log.message + "\r\n\r\n" + log.stackTrace);
    }
    GUILayout::EndScrollView();
}

void MyDebugger::DrawMemory() {
    GUILayout::Label("Memory Information");
    GUILayout::Box("");
    if (GUILayout::Button("卸载未使用的资源", {0, S(20)})) orvel::Resources::UnloadUnusedAssets();
    // The scripts' heap is the app's one garbage-collected memory.
    if (GUILayout::Button("使用GC垃圾回收", {0, S(20)}))
        if (auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua)) lua->LuaGC();
}

void MyDebugger::DrawSystem() {
    using orvel::SystemInfo;
    GUILayout::Label("System Information");
    _scrollSystemView = GUILayout::BeginScrollView(_scrollSystemView, GUI::Style("Box"));
    GUILayout::Label("操作系统：" + SystemInfo::operatingSystem());
    GUILayout::Label("系统内存：" + std::to_string(SystemInfo::systemMemorySize()) + "MB");
    GUILayout::Label("处理器：" + SystemInfo::processorType());
    GUILayout::Label("处理器数量：" + std::to_string(SystemInfo::processorCount()));
    GUILayout::Label("显卡：" + SystemInfo::graphicsDeviceName());
    GUILayout::Label("显卡类型：" + SystemInfo::graphicsDeviceType());
    GUILayout::Label("显存：" + std::to_string(SystemInfo::graphicsMemorySize()) + "MB");
    GUILayout::Label("显卡标识：" + std::to_string(SystemInfo::graphicsDeviceID()));
    GUILayout::Label("显卡供应商：" + SystemInfo::graphicsDeviceVendor());
    GUILayout::Label("显卡供应商标识码：" + std::to_string(SystemInfo::graphicsDeviceVendorID()));
    GUILayout::Label("设备模式：" + SystemInfo::deviceModel());
    GUILayout::Label("设备名称：" + SystemInfo::deviceName());
    GUILayout::Label("设备类型：" + std::string(SystemInfo::DeviceTypeName(SystemInfo::deviceType())));
    GUILayout::Label("设备标识：" + SystemInfo::deviceUniqueIdentifier());
    GUILayout::EndScrollView();
}

void MyDebugger::DrawScreen() {
    using orvel::Screen;
    GUILayout::Label("Screen Information");
    orvel::Resolution current = Screen::currentResolution();
    std::string resolution = std::to_string(current.width) + " x " + std::to_string(current.height);
    char dpi[32];
    // %g drops trailing zeros: 96 prints as "96", where std::to_string would give "96.000000".
    std::snprintf(dpi, sizeof dpi, "%g", Screen::dpi());
    GUILayout::Box(std::string("DPI：") + dpi + "\n分辨率：" + resolution);
    // Keeps the current width and height and flips only the full-screen state.
    if (GUILayout::Button("全屏", {0, S(20)})) Screen::SetResolution(current.width, current.height, !Screen::fullScreen());
}

void MyDebugger::DrawQuality() {
    using orvel::QualitySettings;
    GUILayout::Label("Quality Information");
    int level = QualitySettings::GetQualityLevel();
    const auto& names = QualitySettings::names();
    // A level beyond the named ones is shown as its number. With six names, level 5 is the last to
    // have a name and gets the highest mark, and level 0 gets the lowest.
    std::string text = "图形质量：" + (level < int(names.size()) ? names[level] : std::to_string(level));
    if (level == 0) text += " [最低]";
    else if (level == int(names.size()) - 1) text += " [最高]";
    GUILayout::Box(text);
    if (GUILayout::Button("降低一级图形质量", {0, S(20)})) QualitySettings::SetQualityLevel(level - 1);
    if (GUILayout::Button("提升一级图形质量", {0, S(20)})) QualitySettings::SetQualityLevel(level + 1);
}

void MyDebugger::DrawEnvironment() {
    using orvel::Application;
    GUILayout::Label("Environment Information");
    GUILayout::Box("项目名称：" + Application::productName() + "\n项目版本：" + Application::version() + "\n" +
                   Application::engineName() + "版本：" + Application::engineVersion() + "\n公司名称：" +
                   Application::companyName());
    if (GUILayout::Button("退出程序", {0, S(60)})) Application::Quit();
}
