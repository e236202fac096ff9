/*
 * Draws a stack of text labels over the game: the frame rate first, then optional memory and
 * message figures. OnUpdate does the frame counting, while OnGUI, run by the GUI pass through the
 * drawer that OnStart registers, does the printing. The figures are kept as ready-made strings,
 * which OnGUI has rebuilt by RefreshMemory and RefreshMessages at most about once a second, so
 * most draws only reuse them.
 */
#include "shell/diagnostics/ShowFPSOverlay.h"

#include <cstdio>

#include "orvel/Application.h"
#include "orvel/ComponentTypes.h"
#include "orvel/Time.h"
#include "orvel/gui/GUIPass.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/diagnostics/HeapFigures.h"
#include "shell/net/NetworkManager.h"
#include "shell/script/LuaManager.h"

namespace {

// Divides by 1024 twice and keeps up to six significant digits, without trailing zeros: 1572864
// bytes give "1.5".
std::string Megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", bytes / 1024 / 1024);
    return text;
}

}  // namespace

void ShowFPSOverlay::RegisterType() {
    orvel::ComponentTypes::Register<ShowFPSOverlay>("ShowFPSOverlay")
        .Field("fpsMeasuringDelta", &ShowFPSOverlay::fpsMeasuringDelta)
        .Field("ShowMemInfo", &ShowFPSOverlay::ShowMemInfo)
        .Field("ShowMsgCount", &ShowFPSOverlay::ShowMsgCount)
        .Field("ShowUIStats", &ShowFPSOverlay::ShowUIStats);
}

void ShowFPSOverlay::OnStart() {
    if (inst() != this) return;  // a second overlay, on its way out
    timePassed = 0;
    bb = orvel::GUI::Style("Label");
    bb.background = false;
    bb.textColor = {1, 0.5f, 0, 1};
    bb.fontSize = 40;
    drawer_ = orvel::GUIPass::AddDrawer(*this, [this] { OnGUI(); });
}

void ShowFPSOverlay::OnDestroy() {
    // The drawer's callback holds a bare pointer to this object, so it has to be gone before the
    // object is.
    orvel::GUIPass::RemoveDrawer(drawer_);
    SingleInstance::OnDestroy();
}

void ShowFPSOverlay::OnUpdate() {
    ++m_FrameCount;
    timePassed += float(orvel::Time::deltaTime());
    // The rate is an average over the whole window: with the default 2 seconds, frames of 0.3 s
    // close it at the seventh, after 2.1 s, giving about 3.33. Until the first window closes the
    // label shows 0.
    if (timePassed > fpsMeasuringDelta) {
        m_FPS = m_FrameCount / timePassed;
        m_FrameCount = 0;
        timePassed = 0;
    }
}

void ShowFPSOverlay::OnGUI() {
    using orvel::GUI;
    char fps[32];
    std::snprintf(fps, sizeof fps, "%g", m_FPS);
    float x = orvel::Screen::width() / 2.0f - 40;
    GUI::Label({x, 0, 200, 200}, std::string("FPS: ") + fps, bb);
    float y = 50;
    // Captures y by reference, so each call moves the next line down by 50. With both sections on,
    // memory takes 50 to 200 and the messages start at 250.
    auto line = [&](const std::string& text) {
        GUI::Label({x, y, 600, 50}, text, bb);
        y += 50;
    };
    if (ShowMemInfo) {
        float now = float(orvel::Time::time());
        // The negative start value forces a refresh at the first draw, so the strings are never
        // shown empty.
        if (lastTime < 0 || now - lastTime >= 1) {
            lastTime = now;
            RefreshMemory();
        }
        for (const auto* text : {&usedsizeStr, &heapsizeStr, &reservedsizeStr, &luasizeStr}) line(*text);
    }
    if (ShowMsgCount) {
        float now = float(orvel::Time::time());
        if (msglastTime < 0 || now - msglastTime >= 1) {
            msglastTime = now;
            RefreshMessages();
        }
        for (const auto* text : {&msgTotalCount, &msgSendCount, &msgFiveSceoundPeak, &msgUnProcessedCount, &msgFramePeak})
            line(*text);
    }
}

void ShowFPSOverlay::RefreshMemory() {
    // The native heap stands for the collector's: in use, and all the allocator holds (the
    // process's figures, taken once a second for all its engines).
    HeapFigures heap = ProcessHeapFigures();
    usedsize = heap.used;
    heapsize = heap.held;
    // What the allocator holds but the program does not use at the moment.
    reservedsize = heapsize - usedsize;
    usedsizeStr = "使用内存=" + Megabytes(double(usedsize)) + "M";
    reservedsizeStr = "剩余内存=" + Megabytes(double(reservedsize)) + "M";
    heapsizeStr = "托管堆内存=" + Megabytes(double(heapsize)) + "M";
    double kilobytes = 0;
    if (auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua); lua && lua->lua()) {
        try {
            if (auto result = lua->CallFunction("collectgarbage", {"count"}); result && !result->empty())
                kilobytes = result->front().toNumber();
        } catch (const std::exception&) {
            // a script that replaced collectgarbage badly: the figure stays 0
        }
    }
    // Lua reports its count in kilobytes, so one division is enough: 2048 becomes "2M".
    char lua[48];
    std::snprintf(lua, sizeof lua, "lua内存=%gM", kilobytes / 1024);
    luasizeStr = lua;
}

void ShowFPSOverlay::RefreshMessages() {
    // Read once, so that the total and the unprocessed count derived from it agree: 500 received
    // and 480 processed show 20 waiting.
    int64_t total = NetworkManager::totalCount();
    msgTotalCount = "收消息总数:" + std::to_string(total);
    msgSendCount = "发消息总数:" + std::to_string(NetworkManager::sendCount());
    msgFiveSceoundPeak = "收消息峰值:" + std::to_string(NetworkManager::fiveSceoundPeak());
    msgUnProcessedCount = "未处理数量:" + std::to_string(total - NetworkManager::processedCount());
    msgFramePeak = "每帧处理峰值:" + std::to_string(NetworkManager::framePeak());
}
