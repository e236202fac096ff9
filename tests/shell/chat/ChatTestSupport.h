/*
 * Ties the outcome of a chat test to the error log. SetUp creates the engine first, because the
 * UI, the panel bindings and the packages are set up on top of it. The test body then adds lines
 * through Say or Voice and reads them back through ChatManager or a Panel. TearDown fails the test
 * if an error was captured since the fixture was built.
 */
#pragma once
// A fresh app with the UI stage, the chat panels bound and the demo's "Emoji" and "Chat"
// packages loaded; helpers to add chat lines and to make panels.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "shell/chat/ChatManager.h"
#include "shell/chat/ChatPanelExtession.h"
#include "shell/chat/ChatPanels.h"
#include "shell/chat/SmallChatPanelExtession.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "tests/support/LogCapture.h"

namespace chattest {

inline std::optional<std::string> ReadDemoResource(const std::string& name, const std::string& extension) {
    std::ifstream in(std::string(GAMESHELL_SOURCE_DIR) + "/examples/demo/app/resources/" + name + extension,
                     std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class ChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::EngineOptions options;
        options.fixedDelta = 0.1;
        options.app.screenWidth = 1280;
        options.app.screenHeight = 720;
        engine = std::make_unique<orvel::Engine>(options);
        ui::Install(*engine);
        ui::Root::Instance().SetContentScaleFactor(1280, 720);
        ChatPanels::Install();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its packages.
        ASSERT_TRUE(ui::Packages::Add("UI/Emoji", ReadDemoResource));
        ASSERT_TRUE(ui::Packages::Add("UI/Chat", ReadDemoResource));
    }
    void TearDown() override {
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(errors.Lines().empty()) << errors.Lines().front();
        engine.reset();
    }

    static void Say(double channel, const std::string& msg, const std::string& sender = "Ann", bool fromMe = false) {
        ChatManager::AddMsg(channel, sender, "", 12, msg, fromMe, false, "", 0);
    }
    static void Voice(double channel, float seconds, const std::string& msg = "", bool fromMe = false) {
        ChatManager::AddMsg(channel, "Bob", "", 30, msg, fromMe, true, "http://voice/clip.wav", seconds);
    }
    // Returns null when no panel could be created, so callers check before use.
    static std::shared_ptr<ChatPanelExtession> Panel(double channel) {
        auto panel = ChatPanels::CreateChatPanel(nullptr);
        if (panel) panel->SetChannel(channel);
        return panel;
    }

    std::unique_ptr<orvel::Engine> engine;
    ::test::LogCapture errors{orvel::LogLevel::Error};

private:
};

}  // namespace chattest
