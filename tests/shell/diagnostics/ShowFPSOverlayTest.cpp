// The statistics overlay: frame rate, the network manager's counters and the memory figures.
#include "shell/diagnostics/ShowFPSOverlay.h"

#include <gtest/gtest.h>

#include "orvel/gui/GUIPass.h"
#include "tests/shell/net/NetScriptApp.h"

namespace {

class ShowFPSOverlayTest : public nettest::NetScriptApp {
protected:
    // The base fixture is constructed first, so its engine exists when this object is created.
    ShowFPSOverlay* overlay = orvel::GameObject::Create("Overlay")->AddComponent<ShowFPSOverlay>();

    // Compares the whole text of labels in the last drawn frame, so the number has to match as
    // well.
    bool Shows(std::string_view text) {
        for (const auto& w : orvel::GUIPass::lastFrame())
            if (w.kind == "label" && w.text == text) return true;
        return false;
    }
};

TEST_F(ShowFPSOverlayTest, ShowsTheNetworkManagersCounters) {
    overlay->ShowMsgCount = true;
    net->SetEnabled(false);  // what arrives now stays unprocessed
    auto events = NetworkManager::Events();
    for (int i = 0; i < 3; ++i) events->AddEvent(1002, std::make_shared<ByteBuffer>());
    // Handles all three queued events in one go, which makes the peak per frame 3.
    events->Dispatch([](const NetEvent&) {});
    // Nothing dispatches these two, so the total is 3 + 2 = 5 and 2 remain unprocessed.
    for (int i = 0; i < 2; ++i) events->AddEvent(1002, std::make_shared<ByteBuffer>());
    events->CountSend();
    engine->Step();
    EXPECT_EQ(overlay->msgTotalCountText(), "收消息总数:5");
    EXPECT_EQ(overlay->msgSendCountText(), "发消息总数:1");
    // Compared with the manager's own value and not with a fixed number.
    EXPECT_EQ(overlay->msgFiveSceoundPeakText(), "收消息峰值:" + std::to_string(NetworkManager::fiveSceoundPeak()));
    EXPECT_EQ(overlay->msgUnProcessedCountText(), "未处理数量:2");
    EXPECT_EQ(overlay->msgFramePeakText(), "每帧处理峰值:3");
    EXPECT_TRUE(Shows("收消息总数:5"));

    // Refreshed at most once a second of game time.
    events->CountSend();
    // Ten frames are a third of a second, so the old text stays. With the next 25 more than a
    // second has passed and the second send appears.
    engine->RunFrames(10);
    EXPECT_EQ(overlay->msgSendCountText(), "发消息总数:1");
    engine->RunFrames(25);
    EXPECT_EQ(overlay->msgSendCountText(), "发消息总数:2");
}

TEST_F(ShowFPSOverlayTest, MeasuresTheFrameRateAndReadsTheScriptsMemory) {
    overlay->ShowMemInfo = true;
    // 70 frames take about 2.33 seconds, enough to complete one measurement.
    engine->RunFrames(70);  // 30 frames a second, measured over 2 seconds
    EXPECT_NEAR(overlay->fps(), 30, 0.5);
    ASSERT_FALSE(orvel::GUIPass::lastFrame().empty());
    const auto& fps = orvel::GUIPass::lastFrame().front();
    // rfind from position 0 tests for a prefix; the rate after it is not fixed.
    EXPECT_EQ(fps.text.rfind("FPS: ", 0), 0u);
    EXPECT_EQ(fps.color, (orvel::Color{1, 0.5f, 0, 1}));
    // Placed 40 left of the middle, so a screen 800 wide gives 360.
    EXPECT_EQ(fps.rect.x, orvel::Screen::width() / 2.0f - 40);
    EXPECT_EQ(overlay->luasizeText().rfind("lua内存=", 0), 0u);
    // A zero would mean that no script memory was read.
    EXPECT_NE(overlay->luasizeText(), "lua内存=0M");
    EXPECT_EQ(overlay->usedsizeText().rfind("使用内存=", 0), 0u);
}

TEST_F(ShowFPSOverlayTest, ASecondOverlayRemovesItsObject) {
    orvel::GameObject* second = orvel::GameObject::Create("Second");
    second->AddComponent<ShowFPSOverlay>();
    engine->Step();
    EXPECT_EQ(ShowFPSOverlay::inst(), overlay);
    // The whole object goes, not just the extra component, and the first overlay stays the
    // instance.
    EXPECT_FALSE(orvel::GameObject::Find("Second"));
}

}  // namespace
