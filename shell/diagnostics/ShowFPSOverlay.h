#pragma once
// A developer overlay: the frame rate over a measuring window, and on demand the memory figures
// (native heap and the scripts' heap) and the network manager's message counters.
#include <cstdint>
#include <string>

#include "orvel/gui/GUI.h"
#include "shell/platform/SingleInstance.h"

class ShowFPSOverlay : public SingleInstance<ShowFPSOverlay> {
public:
    float fpsMeasuringDelta = 2;
    bool ShowMemInfo = false;
    bool ShowMsgCount = false;
    bool ShowUIStats = false;  // kept for content that sets it; nothing reads it

    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;
    void OnGUI();

    float fps() const { return m_FPS; }
    const std::string& msgTotalCountText() const { return msgTotalCount; }
    const std::string& msgSendCountText() const { return msgSendCount; }
    const std::string& msgFiveSceoundPeakText() const { return msgFiveSceoundPeak; }
    const std::string& msgUnProcessedCountText() const { return msgUnProcessedCount; }
    const std::string& msgFramePeakText() const { return msgFramePeak; }
    const std::string& usedsizeText() const { return usedsizeStr; }
    const std::string& heapsizeText() const { return heapsizeStr; }
    const std::string& reservedsizeText() const { return reservedsizeStr; }
    const std::string& luasizeText() const { return luasizeStr; }

    static void RegisterType();

private:
    void RefreshMemory();
    void RefreshMessages();

    float timePassed = 0;
    int m_FrameCount = 0;
    float m_FPS = 0;
    orvel::GUIStyle bb;
    std::string msgTotalCount, msgSendCount, msgFiveSceoundPeak, msgUnProcessedCount, msgFramePeak;
    std::string usedsizeStr, heapsizeStr, reservedsizeStr, luasizeStr;
    int64_t usedsize = 0, heapsize = 0, reservedsize = 0;
    float lastTime = -1, msglastTime = -1;  // never refreshed yet
    uint64_t drawer_ = 0;
};
