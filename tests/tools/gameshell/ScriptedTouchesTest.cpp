/*
 * Turns touch entries of the form "finger:x,y;finger:x,y@when" into engine input at a fixed time
 * step, and checks the stage events and GUI clicks that result. Entries collect in one
 * TouchScript, parsed singly or read from a file, and InstallScriptedTouches takes that script
 * over by move after ui::Install and before RunFrames. An entry states the whole set of fingers
 * that are down from then on: a finger new to the set begins, one at another place moves, and one
 * left out is lifted. Between entries the last set stays as it is.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Time.h"
#include "orvel/gui/GUI.h"
#include "orvel/gui/GUIPass.h"
#include "tests/support/NginxServer.h"
#include "tools/gameshell/ScriptedTouches.h"
#include "ui/Stage.h"

namespace {

TEST(ScriptedTouches, EntriesParseOrFailWithTheReason) {
    struct Case {
        const char* entry;
        bool ok;
        size_t fingers;
    } cases[] = {
        {"0:150,570@100", true, 1},
        {"0:250.5, 570 ; 1:900,300@101", true, 2},
        {"@160", true, 0},
        {"0:150,570", false, 0},      // no frame
        {"0:150@3", false, 0},        // no y
        {"a:1,2@3", false, 0},        // no id
        {"0:1,2;0:3,4@3", false, 0},  // one finger twice
        {"0:1,2@-1", false, 0},
        {"0:1,2@x", false, 0},
        {"0:640,360@2.5s", true, 1},  // app time
        {"@0.25s", true, 0},
        {"0:1,2@2.5", false, 0},      // a frame number is whole
        {"0:1,2@-1s", false, 0},
        {"0:1,2@s", false, 0},
    };
    for (auto& c : cases) {
        // A fresh script for each case makes begin() the entry just parsed, and keeps two cases
        // from clashing over the same frame.
        TouchScript script;
        std::string error;
        EXPECT_EQ(ParseTouchEntry(c.entry, script, error), c.ok) << c.entry << ": " << error;
        // "@160" parses to an entry that exists but holds no fingers, which is how a script lifts
        // everything.
        if (c.ok) EXPECT_EQ(script.begin()->second.size(), c.fingers) << c.entry;
        else EXPECT_FALSE(error.empty()) << c.entry;
    }
}

TEST(ScriptedTouches, FingersBeginMoveAndLiftAtTheirFrames) {
    orvel::Log::SetConsoleEnabled(false);
    test::TempDir dir;
    {
        std::ofstream file(dir / "touches.txt");
        // Frame 4 leaves finger 0 out, so it ends at its last place, x 160. Finger 1 is repeated
        // there unmoved and gives no event, stays down through frame 5, which has no entry, and is
        // lifted by the empty "@6".
        file << "# the stick, then a tap beside it\n"
                "0:100,500@2\n"
                "0:160,500 ; 1:900,200@3   # a second finger comes\n"
                "1:900,200@4\n"
                "@6\n";
    }
    TouchScript script;
    std::string error;
    ASSERT_TRUE(ReadTouchFile(dir / "touches.txt", script, error)) << error;
    // The failed read gets the script already filled and must leave its entries alone, since they
    // are played below.
    ASSERT_FALSE(ReadTouchFile(dir / "missing.txt", script, error));

    orvel::EngineOptions options;
    options.fixedDelta = 0.05;
    orvel::Engine engine(options);
    ui::Install(engine);
    auto seen = std::make_shared<std::vector<std::string>>();
    auto note = [seen](const char* what) {
        return [seen, what](ui::EventContext& c) {
            seen->push_back(std::string(what) + std::to_string(c.touch.touchId) + "@" + std::to_string(int(c.touch.x)));
        };
    };
    ui::Stage::TouchBegan().Add(note("begin"));
    ui::Stage::TouchMoved().Add(note("move"));
    ui::Stage::TouchEnded().Add(note("end"));
    InstallScriptedTouches(engine, std::move(script));
    engine.RunFrames(8);
    EXPECT_EQ(*seen, (std::vector<std::string>{"begin0@100", "move0@160", "begin1@900", "end0@160", "end1@900"}));
}

TEST(ScriptedTouches, TimedEntriesPlayAtTheFirstFrameFromTheirTimeBesideFrameEntries) {
    TouchScript script;
    std::string error;
    for (const char* entry : {"0:100,500@0.12s", "0:200,500@3", "0:300,500@0.3s", "@0.31s"})
        ASSERT_TRUE(ParseTouchEntry(entry, script, error)) << error;
    // The refused entry must not replace the first one: frame 6 below still expects x 300, not 1.
    EXPECT_FALSE(ParseTouchEntry("0:1,1@0.3s", script, error));  // that time again
    EXPECT_NE(error.find("the time 0.3s is given twice"), std::string::npos) << error;

    orvel::EngineOptions options;
    options.fixedDelta = 0.05;
    orvel::Engine engine(options);
    ui::Install(engine);
    auto seen = std::make_shared<std::vector<std::string>>();
    auto note = [seen](const char* what) {
        return [seen, what](ui::EventContext& c) {
            seen->push_back(std::string(what) + std::to_string(int(c.touch.x)) + "@" + std::to_string(orvel::Time::frameCount()));
        };
    };
    ui::Stage::TouchBegan().Add(note("begin"));
    ui::Stage::TouchMoved().Add(note("move"));
    ui::Stage::TouchEnded().Add(note("end"));
    InstallScriptedTouches(engine, std::move(script));
    // With 0.05 s steps, 0.3 s is reached at frame 6 and 0.31 s only at frame 7 (0.35 s), so ten
    // frames play the whole script.
    engine.RunFrames(10);
    // Frames of 0.05 s: 0.12 s falls in frame 3 (from 0.15 s on), with the frame entry of frame 3 first.
    EXPECT_EQ(*seen, (std::vector<std::string>{"begin200@3", "move100@3", "move300@6", "end300@7"}));
}

TEST(ScriptedTouches, TheFirstFingerTapsTheImmediateModeGui) {
    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 30;
    orvel::Engine engine(options);
    ui::Install(engine);
    auto* host = orvel::GameObject::Create("Host")->AddComponent<orvel::Component>();
    int clicks = 0;
    orvel::GUIPass::AddDrawer(*host, [&] {
        if (orvel::GUI::Button({10, 10, 100, 40}, "Open")) ++clicks;
    });
    TouchScript script;
    std::string error;
    // Both fingers sit on the button, which spans x 10 to 110 and y 10 to 50. Finger 0 goes down
    // at frame 3 and is missing at frame 5, which makes the one click; finger 1 goes down before
    // it and lifts after it without adding another.
    for (const char* entry : {"1:50,30@2", "0:50,30;1:50,30@3", "1:50,30@5", "@6"})  // finger 1 alone never clicks
        ASSERT_TRUE(ParseTouchEntry(entry, script, error)) << error;
    InstallScriptedTouches(engine, std::move(script));
    engine.RunFrames(10);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
