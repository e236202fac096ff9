/*
 * Covers two panels that show 3D models inside the UI, and the wrapper that prepares a model's
 * renderers. The studio panel films its model with its own camera into a render texture, while the
 * hosted panel hangs models under a root object of its own. They differ in ownership: when a model
 * is replaced, the first gives it back to its pool and the second destroys it. The wrapper keeps a
 * record of renderer state that it can put back.
 */
#include "WidgetFixture.h"
#include <cmath>

#include "orvel/assets/Shader.h"
#include "orvel/render/Material.h"
#include "orvel/render/Renderer.h"
#include "shell/resources/ObjectPool.h"
#include "shell/resources/PoolItem.h"
#include "shell/resources/PoolManager.h"
#include "shell/widgets/GoWrapper3.h"
#include "shell/widgets/ModelPanelExtension.h"
#include "shell/widgets/ModelPanelExtension2.h"
#include "ui/ImageLoader.h"

namespace {

class ModelPanels : public widgettest::App {
protected:
    void SetUp() override { AddPackage(); }
    // A pool of two models; both copies taken out.
    std::pair<orvel::GameObject*, orvel::GameObject*> TwoPooled() {
        auto* templ = orvel::GameObject::Create("Hero");
        PoolManager::AddPool("heroes", templ, 2, 4);
        engine->RunFrames(3);
        // Either pointer can be null, so the caller has to check both before use.
        return {PoolManager::Get("heroes", true), PoolManager::Get("heroes", true)};
    }
    // A model given back to its pool is switched off, so inactive stands for pooled here. This
    // holds only for models that nothing else deactivates.
    static bool InPool(orvel::GameObject* go) { return !go->activeSelf(); }
};

TEST_F(ModelPanels, RenderTextureSideFollowsThePanelsWidth) {
    struct Case {
        float width, designed;
        int side;
    } cases[] = {{600, 600, 900}, {800, 800, 1024}, {1500, 1500, 2048}, {1500, 1000, 1024}};
    // The designed width counts as well as the actual one: at a width of 1500 the side is 2048
    // when designed for 1500, but 1024 when designed for 1000.
    for (auto& c : cases) EXPECT_EQ(ModelPanelExtension2::TextureSide(c.width, c.designed), c.side) << c.width;

    auto panel = Create<ModelPanelExtension2>("ModelPanel2", "shop");
    auto& rt = panel->renderTexture();
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->width(), 900);
    EXPECT_EQ(rt->height(), 900);
    EXPECT_EQ(rt->depth(), 16);
    EXPECT_EQ(rt->antiAliasing(), 1);
    EXPECT_EQ(rt->name(), "shop");
    EXPECT_EQ(panel->camera.Get()->targetTexture, rt);
    auto holder = panel->GetChild<ui::ImageLoader>("holder");
    EXPECT_EQ(holder->texture()->asset, rt);
    // The texture is larger than the panel, so the holder shrinks it: 900 pixels at 600 / 900 fill
    // a width of 600.
    EXPECT_FLOAT_EQ(holder->scaleX(), 600.f / 900);

    // Off the stage the studio rests; back on it, it shows with the same texture.
    panel->RemoveFromParent();
    EXPECT_FALSE(panel->rootGo.Get()->activeSelf());
    ui::Root::Instance().AddChild(panel);
    EXPECT_TRUE(panel->rootGo.Get()->activeSelf());
    EXPECT_EQ(panel->renderTexture(), rt);
}

TEST_F(ModelPanels, StudioPanelPoolsReplacedModelsAndKeepsTheOneShown) {
    auto [a, b] = TwoPooled();
    ASSERT_TRUE(a && b);
    auto panel = Create<ModelPanelExtension2>("ModelPanel2", "shop");
    panel->SetModel(a, 1, 0);
    // Replacing a model pools the outgoing one. When the outgoing and incoming objects are the
    // same, that step must be left out, or the model on show would be switched off.
    panel->SetModel(a, 1, 0);
    EXPECT_EQ(panel->go.Get(), a);
    EXPECT_FALSE(InPool(a)) << "the same object again stays shown";
    EXPECT_EQ(a->name(), "__mainModel");
    EXPECT_EQ(a->layer(), ModelPanelExtension2::UIModelLayer);

    panel->SetModel(b, 2, 90);
    EXPECT_TRUE(InPool(a)) << "the replaced model went back to its pool";
    EXPECT_EQ(b->transform().parent(), &panel->modelRoot()->transform());
    EXPECT_EQ(b->transform().localScale(), orvel::Vector3(2, 2, 2));

    // The overload without an object empties the panel, and the model shown until then goes back
    // to its pool.
    panel->SetModel(1, 0);
    EXPECT_TRUE(InPool(b));
    EXPECT_EQ(panel->go.Get(), nullptr);
}

TEST_F(ModelPanels, HostedPanelDestroysReplacedModelsAndPlacesNamedOnes) {
    auto panel = Create<ModelPanelExtension>("ModelPanel", "bag");
    auto* root = panel->modelRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->transform().localPosition(), orvel::Vector3(0, 0, 1000));
    EXPECT_EQ(root->transform().localScale(), orvel::Vector3(100, 100, 100));
    auto* first = orvel::GameObject::Create("A");
    panel->SetModel(first, 0.5f, 30);
    // The reference reads as null once its object is destroyed, so the check further down needs no
    // access to a dead pointer.
    orvel::Ref<orvel::GameObject> firstRef(first);
    auto* weapon = orvel::GameObject::Create("W");
    panel->SetModel("weapon", weapon, 1, 0);
    // The weapon was added after the main model and still becomes child 0. Being placed under a
    // name, it also survives the change of main model below.
    EXPECT_EQ(root->transform().GetChild(0), &weapon->transform()) << "placed models come first";
    auto* second = orvel::GameObject::Create("B");
    panel->SetModel(second, 1, 0);
    EXPECT_EQ(firstRef.Get(), nullptr);
    EXPECT_EQ(weapon->name(), "weapon");
    // Only the depth changes, from 1000 to 200; x and y stay at zero.
    panel->SetZDepth(200);
    EXPECT_EQ(root->transform().localPosition(), orvel::Vector3(0, 0, 200));
}

TEST_F(ModelPanels, HorizontalDragTurnsTheMainModel) {
    for (bool rotate : {true, false}) {
        SCOPED_TRACE(rotate);
        auto panel = Create<ModelPanelExtension>("ModelPanel", "bag", 100, 100);
        panel->enableRotate = rotate;
        auto* model = orvel::GameObject::Create("M");
        panel->SetModel(model, 1, 0);
        auto dx = Record<float>(*panel, "onChangeX");
        ui::Stage::TouchBegin(0, 200, 200);
        ui::Stage::TouchMove(0, 210, 200);
        ui::Stage::TouchEnd(0, 210, 200);
        // The drag is reported in both rounds. The enableRotate flag decides only whether the
        // model turns with it.
        ASSERT_EQ(dx->size(), 1u);
        EXPECT_FLOAT_EQ(dx->at(0), 10);
        float yaw = model->transform().localEulerAngles().y;
        // Dragging 10 to the right turns the model by -10. Euler angles may come back as 350
        // instead, and the remainder treats both alike: 350 + 10 = 360 leaves 0.
        if (rotate) EXPECT_NEAR(std::remainder(yaw + 10, 360.f), 0, 1e-3);
        else EXPECT_NEAR(std::remainder(yaw, 360.f), 0, 1e-3);
        // The next round puts its panel in the same place, so this one must be gone before new
        // touches arrive there.
        panel->Dispose();
    }
}

TEST_F(ModelPanels, GoWrapper3RecordsAndRestoresRendererState) {
    auto* root = orvel::GameObject::Create("Root");
    auto* body = orvel::GameObject::Create("Body", &root->transform());
    auto* r1 = body->AddComponent<orvel::MeshRenderer>();
    auto shader = std::make_shared<orvel::Shader>("s", "Standard", true);
    auto shared = std::make_shared<orvel::Material>(shader);
    r1->SetSharedMaterial(shared);
    r1->sortingOrder = 5;
    auto* cape = orvel::GameObject::Create("Cape", &root->transform());
    auto* r2 = cape->AddComponent<orvel::SkinnedMeshRenderer>();
    r2->SetSharedMaterial(std::make_shared<orvel::Material>(shader));
    r2->sortingOrder = 1;
    cape->SetActive(false);  // inactive renderers are collected too

    auto wrapper = std::make_shared<GoWrapper3>(root, false);
    // The orders come out ascending, although the renderer with 5 belongs to the first child. The
    // 1 comes from the inactive cape.
    EXPECT_EQ(wrapper->sortingOrders(), (std::vector<int>{1, 5}));
    EXPECT_EQ(shared->renderQueue(), 3000) << "cloning off changes the shared material";

    auto cloning = std::make_shared<GoWrapper3>(root, true);
    EXPECT_NE(r1->materials()[0], shared) << "its own copy";
    // Tells the two steps of the next call apart: recording before restoring would store 9 instead
    // of 5.
    r1->sortingOrder = 9;
    cloning->CacheRenderers();  // restores first, then records anew
    EXPECT_EQ(cloning->sortingOrders(), (std::vector<int>{1, 5}));
    EXPECT_EQ(r1->sortingOrder, 5);
}

}  // namespace
