#pragma once
// The in-game debug console for testers: it captures every log message of the app, shows a
// frame-rate button coloured by the worst message seen, and, expanded, six tabs of log,
// memory, system, screen, quality and app information. Drawn with the engine's immediate-mode
// GUI; `AllowDebugging` switches all of it on or off.
#include <cstdint>
#include <string>
#include <deque>
#include <vector>

#include "orvel/Component.h"
#include "orvel/gui/GUI.h"

struct LogData {
    std::string time;  // local "HH:mm:ss"
    std::string type;  // "Info", "Warning", "Error" or "Fatal"
    std::string message;
    std::string stackTrace;
};

enum class DebugType { Console = 0, Memory = 1, System = 2, Screen = 3, Quality = 4, Environment = 5 };

class MyDebugger : public orvel::Component {
public:
    bool AllowDebugging = true;

    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // One message of the engine's log event; `type` is the engine's log type (Error 0, Assert 1,
    // Warning 2, Log 3, Exception 4).
    void LogHandler(const std::string& condition, const std::string& stackTrace, int type);
    // What "Clear" does.
    void ClearLogs();
    // Draws the window (the GUI pass calls it).
    void OnGUI();

    // What tests and the runner read.
    const std::deque<LogData>& logInformations() const { return _logInformations; }
    int infoLogCount() const { return _infoLogCount; }
    int warningLogCount() const { return _warningLogCount; }
    int errorLogCount() const { return _errorLogCount; }
    int fatalLogCount() const { return _fatalLogCount; }
    orvel::Color fpsColor() const { return _fpsColor; }
    int fps() const { return _fps; }
    bool expansion() const { return _expansion; }
    DebugType debugType() const { return _debugType; }
    int currentLogIndex() const { return _currentLogIndex; }
    const orvel::Rect& windowRect() const { return _windowRect; }
    float dpiScaleValue() const { return dpiScale; }
    static constexpr int kLogMaxNum = 3000;

    static void RegisterType();

private:
    void DrawFpsButton(float width, float height);
    void DrawTabs();
    void DrawConsole();
    void DrawMemory();
    void DrawSystem();
    void DrawScreen();
    void DrawQuality();
    void DrawEnvironment();
    float S(float size) const { return size * dpiScale; }

    DebugType _debugType = DebugType::Console;
    int _logMaxNum = kLogMaxNum;
    std::deque<LogData> _logInformations;
    int _currentLogIndex = -1;
    int _infoLogCount = 0, _warningLogCount = 0, _errorLogCount = 0, _fatalLogCount = 0;
    bool _showInfoLog = true, _showWarningLog = true, _showErrorLog = true, _showFatalLog = true;
    orvel::Vector2 _scrollLogView{0, 0}, _scrollCurrentLogView{0, 0}, _scrollSystemView{0, 0};
    bool _expansion = false;
    orvel::Rect _windowRect{0, 0, 100, 60};
    int _fps = 0;
    orvel::Color _fpsColor{1, 1, 1, 1};
    int _frameNumber = 0;
    float _lastShowFPSTime = 0;
    float dpiScale = 1;

    uint64_t logSubscription_ = 0;
    uint64_t drawer_ = 0;
};
