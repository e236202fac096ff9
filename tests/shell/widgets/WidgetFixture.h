/*
 * Builds an engine with the shell installed for each test and tears it down afterwards, and offers
 * helpers to put widgets on the stage and collect what they report. A test calls AddPackage first,
 * because Create looks its items up in that package. Create binds an item to a C++ type,
 * instantiates it and adds it to the root; Record then gathers the values of one of its events.
 */
#pragma once
// A headless app with the UI stage (1280 x 720, design 1280 x 720: stage pixels are UI units),
// the layers "terrain" (8) and "actor" (9), a package "widgets" of small designed items bound
// to the widget types, and fingers that touch the stage by id.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "shell/boot/ShellInstall.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "tests/support/LogCapture.h"

namespace widgettest {

// The joystick's parts share one centre, (150, 150): the ring is 20 + 260 / 2, the knob 105 + 90 /
// 2 and the button 50 + 200 / 2. Tests touch that point, so moving one part means moving the
// others.
inline constexpr const char* kPackage = R"(<package name="widgets">
  <image name="ring" width="260" height="260"/>
  <image name="knob" width="90" height="90"/>
  <image name="arrow" width="200" height="200"/>
  <button name="Button" width="60" height="60"/>
  <component name="Joystick" width="300" height="300">
    <image name="joystick_bg" src="ring" x="20" y="20" visible="false"/>
    <image name="joystick_bgA" src="ring" x="20" y="20" alpha="0.65"/>
    <button name="joystick" x="50" y="50" width="200" height="200" touchable="false">
      <image name="thumb" src="arrow" visible="false"/>
    </button>
    <graph name="joystick_touch" x="0" y="0" width="300" height="300" shape="empty"/>
    <image name="joystick_center" src="knob" x="105" y="105" alpha="0.65"/>
  </component>
  <component name="TouchPad" width="1280" height="720">
    <graph name="area" width="1280" height="720" shape="empty"/>
  </component>
  <component name="ModelPanel" width="400" height="500">
    <graph name="holder" width="400" height="500" shape="empty"/>
  </component>
  <component name="ModelPanel2" width="600" height="600">
    <loader name="holder" width="600" height="600"/>
  </component>
  <component name="Step" width="300" height="60">
    <button name="minus" src="Button" x="0" y="0"/>
    <text name="value" x="100" y="0" width="100" height="60" autoSize="none" fontSize="24"/>
    <button name="plus" src="Button" x="240" y="0"/>
  </component>
</package>)";

class App : public ::testing::Test {
protected:
    // The engine is built in the constructor, so it is ready before a derived fixture's own
    // constructor body runs. The default step gives 20 frames a second.
    explicit App(double fixedDelta = 0.05) {
        orvel::EngineOptions options;
        options.fixedDelta = fixedDelta;
        options.app.screenWidth = 1280;
        options.app.screenHeight = 720;
        // Indexing does not grow a vector, so it is sized before entries 8 and 9 are written.
        options.app.layerNames.resize(32);
        options.app.layerNames[8] = "terrain";
        options.app.layerNames[9] = "actor";
        engine = std::make_unique<orvel::Engine>(options);
        InstallShell(*engine);
        ui::Root::Instance().SetContentScaleFactor(1280, 720);
        ui::Stage::Tick(0);
    }
    ~App() override {
        // The log is declared after the engine and would be destroyed first; resetting here lets
        // the engine shut down while the log still exists.
        engine.reset();
    }

    void AddPackage() { ASSERT_NE(ui::Packages::AddFromXml(kPackage, "UI/widgets"), nullptr); }

    template <class T>
    std::shared_ptr<T> Create(const std::string& item, const std::string& bindAs, float x = 0, float y = 0) {
        // The factory is registered before the object is created, since creation uses it to build
        // a T. Calling this again for the same item with another type replaces the binding.
        std::string url = ui::Packages::GetItemURL("widgets", item);
        ui::Packages::SetPackageItemExtension(url, [] { return std::make_shared<T>(); });
        auto widget = std::dynamic_pointer_cast<T>(ui::Packages::CreateObject("widgets", item));
        // If the item did not become a T the result is null and nothing joins the stage, so
        // callers check it.
        if (widget) {
            widget->SetName(bindAs);
            widget->SetPosition(x, y);
            ui::Root::Instance().AddChild(widget);
        }
        return widget;
    }

    // Every data value an element's event carries, in order.
    template <class V>
    std::shared_ptr<std::vector<V>> Record(ui::Element& element, const std::string& event) {
        // The handler holds its own reference to the vector, so it stays valid even if the caller
        // drops the result. An event without data records a default V; data of a type other than
        // exactly V makes the cast throw.
        auto values = std::make_shared<std::vector<V>>();
        element.GetEvent(event).AddData([values](const std::any& data) {
            values->push_back(data.has_value() ? std::any_cast<V>(data) : V{});
        });
        return values;
    }

    std::unique_ptr<orvel::Engine> engine;
    ::test::LogCapture log;

private:
};

}  // namespace widgettest
