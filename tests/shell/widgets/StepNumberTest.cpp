/*
 * Tests the number stepper with held and short presses, then the shared helpers for icons,
 * visibility and emojis. The stepper repeats on engine time, so how long a press lasts is set by
 * the number of frames run between touch-down and lift. Each value it raises lands in a list,
 * which tests clear after preparing a value so that only the later changes count.
 */
#include "WidgetFixture.h"
#include "shell/widgets/GameExtention.h"
#include "shell/widgets/StepNumberExtension.h"
#include "ui/Controller.h"
#include "ui/Graph.h"
#include "ui/ImageLoader.h"

namespace {

class StepNumber : public widgettest::App {
protected:
    void SetUp() override {
        AddPackage();
        step = Create<StepNumberExtension>("Step", "count", 0, 600);
        ASSERT_NE(step, nullptr);
        changes = Record<int32_t>(*step, "onChange");
    }
    // Presses plus at its middle (stage 270, 630) for `frames` frames of 0.05 s.
    void HoldPlus(int frames) {
        ui::Stage::TouchBegin(0, 270, 630);
        engine->RunFrames(uint64_t(frames));
        ui::Stage::TouchEnd(0, 270, 630);
    }
    std::shared_ptr<StepNumberExtension> step;
    std::shared_ptr<std::vector<int32_t>> changes;
};

TEST_F(StepNumber, HeldButtonRepeatsEveryThreeTenths) {
    step->SetValue(5);
    changes->clear();
    // Twenty frames of 0.05 s make one second. The press itself gives one step and the repeats at
    // 0.3, 0.6 and 0.9 s give three more, so 5 goes to 9.
    HoldPlus(20);  // one second
    EXPECT_EQ(*changes, (std::vector<int32_t>{6, 7, 8, 9}));
    EXPECT_EQ(step->GetChild("value")->text(), "9");
    engine->RunFrames(20);
    EXPECT_EQ(step->value(), 9) << "released: no more steps";
    // No frame runs between touch-down and lift, and the shortest tap must still count as one
    // step.
    ui::Stage::TouchBegin(1, 30, 630);  // minus
    ui::Stage::TouchEnd(1, 30, 630);
    EXPECT_EQ(step->value(), 8);
}

TEST_F(StepNumber, BoundsClampAndRaiseAgainAtTheEdge) {
    step->SetMax(10);
    step->SetValue(10);
    changes->clear();
    HoldPlus(1);
    EXPECT_EQ(*changes, (std::vector<int32_t>{10})) << "pushing past the bound raises it again";
    step->SetValue(1);
    changes->clear();
    // Raising the lower bound above the current value lifts the value from 1 to 3 and reports it
    // like any other change.
    step->SetMin(3);
    EXPECT_EQ(step->value(), 3);
    EXPECT_EQ(*changes, (std::vector<int32_t>{3}));
}

class Helpers : public widgettest::App {};

// An image holder that counts its external loads and succeeds at once.
class CountingLoader : public ui::ImageLoader {
public:
    int loads = 0;

protected:
    // Reports success within the call, so tests can check the icon state without running frames.
    void LoadExternal() override {
        ++loads;
        auto t = std::make_shared<ui::Texture>();
        t->width = t->height = 8;
        OnExternalLoadSuccess(t);
    }
};

TEST_F(Helpers, SetIconURLLoadsOnceAndTheIconStateFollows) {
    auto card = std::make_shared<ui::Component>();
    // Page 0 is "empty" and page 1 is "shown"; the checks below read these indexes.
    card->AddController(GameExtention::kIconStateController, {"empty", "shown"});
    auto icon = std::make_shared<CountingLoader>();
    // The call on the card has only the card to go by, so the icon is found among its children.
    // The second call goes straight to the icon and must recognise the same address.
    icon->SetName("icon");
    card->AddChild(icon);
    GameExtention::SetIconURL(*card, "icon/item/7");
    GameExtention::SetIconURL(*icon, "icon/item/7");
    EXPECT_EQ(icon->loads, 1) << "the same address does not reload";
    EXPECT_EQ(card->GetController(GameExtention::kIconStateController)->selectedIndex(), 1);
    GameExtention::SetIconURL(*icon, "");
    EXPECT_EQ(card->GetController(GameExtention::kIconStateController)->selectedIndex(), 0);
}

TEST_F(Helpers, IsVisibleNeedsTheStageAndEveryAncestorShown) {
    auto outer = std::make_shared<ui::Component>();
    auto inner = std::make_shared<ui::Component>();
    auto leaf = std::make_shared<ui::Graph>();
    inner->AddChild(leaf);
    outer->AddChild(inner);
    EXPECT_FALSE(GameExtention::IsVisible(*leaf)) << "not on the stage";
    ui::Root::Instance().AddChild(outer);
    EXPECT_TRUE(GameExtention::IsVisible(*leaf));
    inner->SetVisible(false);
    EXPECT_FALSE(GameExtention::IsVisible(*leaf)) << "a hidden parent hides it";
    // Shown again first, so the next check depends on the leaf alone. Its controller flag is
    // separate from its own visibility, and either can hide it.
    inner->SetVisible(true);
    leaf->SetVisibleByController(false);
    EXPECT_FALSE(GameExtention::IsVisible(*leaf));
}

TEST_F(Helpers, EmojiTableIsBuiltOnceAndShared) {
    // Image names are code points in hexadecimal. Three images go in but only two enter the table.
    ASSERT_NE(ui::Packages::AddFromXml(R"(<package name="Emoji"><image name="1f600" width="32" height="32"/>
        <image name="1f636" width="32" height="32"/><image name="1f637" width="32" height="32"/></package>)",
                                       "UI/Emoji"),
              nullptr);
    ui::RichTextField a, b;
    GameExtention::SetEmojies(a);
    GameExtention::SetEmojies(b);
    // Compares pointers: both fields must hold the very same table, not two equal ones.
    EXPECT_EQ(a.emojies(), b.emojies());
    EXPECT_EQ(a.emojies()->size(), 2u) << "U+1F637 is past the range";
    EXPECT_EQ(a.emojies()->count(0x1F636), 1u);
}

}  // namespace
