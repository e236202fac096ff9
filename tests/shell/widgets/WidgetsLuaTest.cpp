/*
 * Runs Lua snippets against the widgets and compares the string each one returns, so a single
 * comparison covers a whole script. The constructor prepares the stage and the package and binds
 * two of its items to their widget types, which lets scripts create them by item name; other
 * widgets are made with New. Lua globals survive from one Eval to the next, and the event test
 * relies on this to raise events from C++ between snippets.
 */
#include "WidgetFixture.h"
#include "shell/widgets/JoystickExtension.h"
#include "shell/widgets/StepNumberExtension.h"
#include "tests/shell/script/ScriptHostFixture.h"
#include "ui/Stage.h"

namespace {

class WidgetsLua : public scripttest::ScriptHost {
protected:
    WidgetsLua() {
        ui::Root::Instance().SetContentScaleFactor(1280, 720);
        // EXPECT is used because gtest's fatal ASSERT macros cannot be used in a constructor.
        EXPECT_NE(ui::Packages::AddFromXml(widgettest::kPackage, "UI/widgets"), nullptr);
        ui::Packages::SetPackageItemExtension(ui::Packages::GetItemURL("widgets", "Joystick"),
                                              [] { return std::make_shared<JoystickExtension>(); });
        ui::Packages::SetPackageItemExtension(ui::Packages::GetItemURL("widgets", "Step"),
                                              [] { return std::make_shared<StepNumberExtension>(); });
    }
};

TEST_F(WidgetsLua, ScriptsPlaceWidgetsHearTheirEventsAndTouchTheStage) {
    // The joystick stands at (100, 300), so its centre is at (250, 450) on the stage. Moving the
    // finger 100 down gives angle 90, as y grows downward, and lifting it adds "end". From returns
    // nil for an element of another type, here the root.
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
    // The listener is in place before the value is set. With a maximum of 10, setting 12 stores
    // 10, and the event carries that limited value rather than the 12 asked for.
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

// Raises the event `name` of the stage's child "probe", as the widget itself would.
void Raise(const std::string& name, float value) {
    // The widget is found by name, so just one "probe" may be on the stage at a time.
    auto probe = ui::Root::Instance().GetChild("probe");
    ASSERT_NE(probe, nullptr);
    probe->GetEvent(name).Call(value, probe.get());
}

TEST_F(WidgetsLua, EveryEventMemberIsAnObjectScriptsSubscribeOn) {
    // The last row must name a class that has onChange: the check after the loop uses the widget
    // left over from it to provoke the "disposed" error.
    const std::pair<const char*, const char*> members[] = {
        {"JoystickExtension", "onMove"},         {"JoystickExtension", "onEnd"},
        {"ModelPanelExtension", "onChangeX"},    {"ModelPanelExtension", "onChangeY"},
        {"ModelPanelExtension2", "onChangeX"},   {"ModelPanelExtension2", "onChangeY"},
        {"ModelPanelExtension3", "onChangeX"},   {"TouchPadExtension", "onChangeX"},
        {"TouchPadExtension", "onChangeY"},      {"TouchPadExtension", "onHitTerrain"},
        {"TouchPadExtension", "onHitObj"},       {"StepNumberExtension", "onChange"},
    };
    // Each round makes a fresh widget named "probe" and removes and disposes of it at the end, so
    // the next round's Raise reaches the new one.
    for (auto& [cls, event] : members) {
        SCOPED_TRACE(std::string(cls) + "." + event);
        std::string ev = std::string("w.") + event;
        // w, heard, a and b are deliberately not local, because the later snippets in this round
        // use them again.
        ASSERT_EQ(Eval(std::string("w = ") + cls + ".New(); w.name = 'probe'; UI.Root():AddChild(w); heard = {}; " +
                       "a = function(v) heard[#heard + 1] = 'a' .. tostring(v) end; "
                       "b = function() heard[#heard + 1] = 'b' end; " +
                       ev + ":Add(a); " + ev + ":Add(a); " + ev + ":Add(b); "
                       "return " + ev + ".name"),
                  event);
        // The expected list builds up as follows: 2 reaches a and b ("a2,b"), 3 only b once a is
        // removed, 4 only a since Set drops b ("a4"), and 5 nobody after Clear.
        Raise(event, 2);
        Eval(ev + ":Remove(a)");
        Raise(event, 3);
        Eval(ev + ":Set(a)");
        Raise(event, 4);
        Eval(ev + ":Clear()");
        Raise(event, 5);
        // The same function added twice is one subscription; Set leaves only its own.
        EXPECT_EQ(Eval("w:RemoveFromParent(); w:Dispose(); return table.concat(heard, ',')"), "a2,b,b,a4");
    }
    // Past its element's life the member says so.
    EXPECT_NE(Eval("local ok, e = pcall(function() w.onChange:Add(a) end); return tostring(e)").find("disposed"),
              std::string::npos);
}

// The hand-written description has only the button and the touch area, so the joystick must work
// without the ring and knob images. A finger moved 100 to the right gives angle 0. A root tag
// other than component raises an error, which pcall turns into the false and the message checked
// at the end.
TEST_F(WidgetsLua, ScriptsMakeWidgetsFromADescriptionAndBindThemToTheirOwnItems) {
    // A joystick made and constructed by the script works as one from a package.
    EXPECT_EQ(Eval(R"(
        local joy = JoystickExtension.New()
        joy:ConstructFromXML([[<component width="300" height="300">
            <button name="joystick" x="50" y="50" width="200" height="200"/>
            <graph name="joystick_touch" width="300" height="300" shape="empty"/>
          </component>]])
        joy.position = { x = 100, y = 300 }
        UI.Root():AddChild(joy)
        local heard
        joy.onMove:Add(function(angle) heard = string.format("%.0f", angle) end)
        local c = joy:LocalToGlobal({ x = 150, y = 150 })
        UI.TouchBegin(0, c.x, c.y)
        UI.TouchMove(0, c.x + 100, c.y)
        UI.TouchEnd(0, c.x + 100, c.y)
        local ok, e = pcall(function() JoystickExtension.New():ConstructFromXML("<list/>") end)
        return heard .. " " .. tostring(ok) .. " " .. tostring(e:find("must be a <component>", 1, true) ~= nil)
    )"),
              "0 false true");
    // The game's own item as a step number.
    ASSERT_NE(ui::Packages::AddFromXml(R"(<package name="bag"><component name="Amount" width="300" height="60">
        <button name="minus" x="0" y="0" width="60" height="60"/><text name="value" x="100" width="100" height="60"/>
        <button name="plus" x="240" y="0" width="60" height="60"/></component></package>)",
                                       "UI/bag"),
              nullptr);
    // BindItem comes before CreateObject, so that the new object is already a step number when
    // From is asked for it. With a maximum of 5, setting 9 leaves 5. Binding an item the package
    // does not contain raises an error instead of being ignored.
    EXPECT_EQ(Eval(R"(
        StepNumberExtension.BindItem("ui://bag/Amount")
        local amount = StepNumberExtension.From(UI.CreateObject("bag", "Amount"))
        amount.max = 5
        amount.value = 9
        local ok, e = pcall(StepNumberExtension.BindItem, "ui://bag/Missing")
        return amount.value .. " " .. tostring(ok) .. " " .. tostring(e:find("names no item", 1, true) ~= nil)
    )"),
              "5 false true");
    // Members the export lists: a depth for the render-texture panel (nothing to change), and New.
    EXPECT_EQ(Eval("ModelPanelExtension2.New():SetZDepth(3); "
                   "return tostring(ActorUtils.New() ~= nil and EmitManager.New() ~= nil and NavUtils.New() ~= nil)"),
              "true");
}

}  // namespace
