/*
 * Tests how panels are created from bundled templates, attached under the tagged GUI object and
 * destroyed. Each test starts with one bundle holding BagPanel, a ResourceManager to load it and a
 * PanelManager on top. Creation finishes within the call, while destruction takes effect when the
 * frame ends.
 */
#include "shell/resources/PanelManager.h"

#include "ResourceTestSupport.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/resources/ResourceManager.h"
#include "shell/script/LuaBehaviour.h"

using orvel::GameObject;
using restest::ResourceTest;

namespace {

class PanelManagerTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        // Layer 5 and scale 3 differ from the values a created panel must have, so the test can
        // tell that both are reset.
        Bundle("bag.orvel3d", "bag.orvel3d", {{"BagPanel.prefab", R"({"name": "BagPanel", "layer": 5, "scale": [3, 3, 3],
            "children": [{"name": "Grid"}]})"}});
        GameObject::Create("GameManager");
        AppFacade::Instance().AddManager<ResourceManager>(ManagerName::Resource)->Initialize();
        panels = AppFacade::Instance().AddManager<PanelManager>(ManagerName::Panel);
        gui = GameObject::Create("UIRoot");
        // Panels are expected under the object with this tag; its name plays no part in the
        // checks.
        gui->SetTag("GuiCamera");
    }
    PanelManager* panels = nullptr;
    GameObject* gui = nullptr;
};

TEST_F(PanelManagerTest, CreatePanelClonesTheTemplateOnce) {
    std::vector<GameObject*> received;
    auto func = [&](GameObject* panel) { received.push_back(panel); };
    panels->CreatePanel("Bag", func);
    ASSERT_EQ(received.size(), 1u);
    GameObject* panel = received[0];
    EXPECT_EQ(panel->name(), "BagPanel");
    EXPECT_EQ(panel->transform().parent(), &gui->transform());
    EXPECT_EQ(panel->layer(), 0);
    EXPECT_EQ(panel->transform().localScale(), orvel::Vector3(1, 1, 1));
    EXPECT_TRUE(panel->transform().Find("Grid"));
    EXPECT_TRUE(panel->GetComponent<LuaBehaviour>());
    EXPECT_EQ(CountWarnings("CreatePanel::>> Bag BagPanel (GameObject)"), 1);

    panels->CreatePanel("Bag", func);  // already there: nothing, no call
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(gui->transform().childCount(), 1u);
}

TEST_F(PanelManagerTest, MissingTemplatesAndUnknownPanelsDoNothing) {
    bool called = false;
    // Without a template the callback is skipped, not called with null.
    panels->CreatePanel("Shop", [&](GameObject*) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(gui->transform().childCount(), 0u);
    panels->ClosePanel("Shop");
}

TEST_F(PanelManagerTest, ClosePanelDestroysItAtTheEndOfTheFrame) {
    // Has to be set before CreatePanel, which runs the hook on the new panel. The tag shows that
    // it ran.
    ResourceHooks::Get().addPanelBehaviour = [](GameObject& panel) { panel.SetTag("Scripted"); };
    panels->CreatePanel("Bag", nullptr);
    // A Ref turns false once its object is destroyed, so it can be tested after the step where a
    // raw pointer could not.
    orvel::Ref<GameObject> panel(&gui->transform().GetChild(0)->gameObject());
    EXPECT_EQ(panel->tag(), "Scripted");
    panels->ClosePanel("Bag");
    engine->Step();
    EXPECT_FALSE(panel);
}

}  // namespace
