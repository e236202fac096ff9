/*
 * Checks the widgets from the Lua side. The fixture loads the widget package into the script host
 * and binds two items to their C++ types; the test then builds them in script, fires their events
 * and joins what was heard into one string for C++ to compare.
 */
#include "WidgetFixture.h"
#include "shell/widgets/JoystickExtension.h"
#include "shell/widgets/StepNumberExtension.h"
#include "tests/shell/script/ScriptHostFixture.h"
#include "ui/Stage.h"

namespace {

class WidgetsLua : public scripttest::ScriptHost {
protected:
    // The bindings are made here so that they exist before a script calls UI.CreateObject. EXPECT
    // is used because a fatal ASSERT cannot be placed in a constructor.
    WidgetsLua() {
        ui::Root::Instance().SetContentScaleFactor(1280, 720);
        EXPECT_NE(ui::Packages::AddFromXml(widgettest::kPackage, "UI/widgets"), nullptr);
        ui::Packages::SetPackageItemExtension(ui::Packages::GetItemURL("widgets", "Joystick"),
                                              [] { return std::make_shared<JoystickExtension>(); });
        ui::Packages::SetPackageItemExtension(ui::Packages::GetItemURL("widgets", "Step"),
                                              [] { return std::make_shared<StepNumberExtension>(); });
    }
};

TEST_F(WidgetsLua, ScriptsPlaceWidgetsHearTheirEventsAndTouchTheStage) {
    // The finger lands on the centre (150, 150) and moves 100 along y alone, which gives the angle
    // 90. Touching down adds no entry, so the list is "90,end".
    EXPECT_EQ(Eval(R"(
        local joy = JoystickExtension.From(UI.CreateObject("widgets", "Joystick"))
        joy.position = { x = 100, y = 300 }
        UI.Root():AddChild(joy)
        local heard = {}
        joy:AddEventListener("onMove", function(angle) heard[#heard + 1] = string.format("%.0f", angle) end)
        joy:AddEventListener("onEnd", function() heard[#heard + 1] = "end" end)
        local c = joy:LocalToGlobal({ x = 150, y = 150 })
        UI.TouchBegin(0, c.x, c.y)
        UI.TouchMove(0, c.x, c.y + 100)
        UI.TouchEnd(0, c.x, c.y + 100)
        local notAJoystick = JoystickExtension.From(UI.Root())
        return table.concat(heard, ",") .. " radius " .. joy.radius .. " " .. tostring(notAJoystick)
            .. " visible " .. tostring(GameExtention.IsVisible(joy))
    )"),
              "90,end radius 65 nil visible true");
    // `max` is set before `value`, so 12 is cut to 10 and the event carries the cut value. Without
    // an onChange, `last` would be nil and the concatenation would raise an error.
    EXPECT_EQ(Eval(R"(
        local step = StepNumberExtension.From(UI.CreateObject("widgets", "Step"))
        local last
        step:AddEventListener("onChange", function(v) last = v end)
        step.max = 10
        step.value = 12
        local holder = MyGLoader.New()
        return last .. " " .. step.value .. " " .. tostring(holder ~= nil)
    )"),
              "10 10 true");
}

}  // namespace
