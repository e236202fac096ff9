/*
 * Checks the widgets built on the element tree: controllers, buttons, scrolling lists, windows,
 * progress bars, plain and rich text, and the bracket markup parser. Widgets come from packages or
 * straight from their constructors, go on the root where touches matter, and are driven through
 * touches, setters or engine frames. Expected sizes are worked out by hand from a simple font
 * metric and fixed row heights. The list tests share a fixture whose item renderer records the
 * rendered indices, and one window test uses a subclass that logs its callbacks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/Controller.h"
#include "ui/Font.h"
#include "ui/Graph.h"
#include "ui/List.h"
#include "ui/MarkupParser.h"
#include "ui/ProgressBar.h"
#include "ui/TextField.h"
#include "ui/Window.h"

using namespace ui;
using ui::test::UiTest;

namespace {

using WidgetTest = UiTest;

TEST_F(WidgetTest, ControllerPagesSwitchVisibilityAndPositions) {
    AddBuiltins();
    auto dialog = std::dynamic_pointer_cast<Component>(Packages::CreateObject("buildin", "DialogWin"));
    auto* ctrl = dialog->GetController("dialogTypeCtrl");
    auto ok = dialog->GetChild("okBtn"), cancel = dialog->GetChild("cancelBtn");
    EXPECT_TRUE(cancel->visibleByController());
    EXPECT_EQ(ok->position(), orvel::Vector2(110, 300));

    std::vector<int> changes;
    ctrl->Changed().AddData([&](const std::any& data) { changes.push_back(std::any_cast<int>(data)); });
    ctrl->SetSelectedIndex(1);
    EXPECT_FALSE(cancel->visibleByController());
    EXPECT_TRUE(cancel->visible());  // its own flag is untouched
    EXPECT_EQ(ok->position(), orvel::Vector2(230, 300));
    ctrl->SetSelectedIndex(1);  // same page: no change
    ctrl->SetSelectedIndex(7);  // no such page: refused
    EXPECT_EQ(ctrl->selectedIndex(), 1);
    // Only index 7 warns; choosing the current page again is silent and raises no event. With the
    // later change back to page 0, the recorded changes are 1, 0.
    EXPECT_EQ(warnings.Lines().size(), 1u);
    ctrl->SetSelectedPage("twoButtons");
    EXPECT_TRUE(cancel->visibleByController());
    EXPECT_EQ(changes, (std::vector<int>{1, 0}));

    Root::Instance().AddChild(dialog);  // a hidden-by-controller button takes no touches
    // Back to the page that hides cancel. The point lies on the button, so a hit on its title
    // would mean that hit testing ignores hiding by the controller.
    ctrl->SetSelectedIndex(1);
    auto p = cancel->LocalToGlobal({5, 5});
    EXPECT_NE(Root::Instance().HitTest(p), cancel->As<Component>()->GetChild("title").get());
}

TEST_F(WidgetTest, CheckButtonsToggleOnClickUnlessTold) {
    auto button = std::make_shared<Button>();
    button->SetSize(100, 40);
    button->SetMode(ButtonMode::Check);
    Root::Instance().AddChild(button);
    int changed = 0;
    button->Changed().Add([&](EventContext&) { ++changed; });
    auto click = [] {
        Stage::TouchBegin(0, 10, 10);
        Stage::TouchEnd(0, 10, 10);
    };
    click();
    EXPECT_TRUE(button->selected());
    click();
    EXPECT_FALSE(button->selected());
    button->SetChangeStateOnClick(false);
    click();
    EXPECT_FALSE(button->selected());
    EXPECT_EQ(changed, 2);
}

// ---- lists ----

constexpr const char* kListPackage = R"(<package name="L">
  <component name="Row" width="300" height="40"><text name="title" autoSize="none" width="300" height="40"/></component>
  <component name="Tall" width="300" height="100"/>
  <component name="Panel" width="300" height="200">
    <list name="list" width="300" height="200" defaultItem="Row" virtual="true"/>
  </component>
</package>)";

// Puts a 200 high virtual list of 40 high rows on the root, so five rows fill the view. The
// renderer logs each index and stores it in the item's userData, from which tests tell which row a
// reused item now shows.
class ListTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(Packages::AddFromXml(kListPackage, "UI/L"));
        panel = std::dynamic_pointer_cast<Component>(Packages::CreateObject("L", "Panel"));
        Root::Instance().AddChild(panel);
        list = panel->GetChild<List>("list");
        list->SetItemRenderer([this](int index, const ElementPtr& item) {
            rendered.push_back(index);
            item->As<Component>()->GetChild("title")->SetText("row " + std::to_string(index));
            item->userData = index;
        });
    }
    std::shared_ptr<Component> panel;
    std::shared_ptr<List> list;
    std::vector<int> rendered;
};

TEST_F(ListTest, VirtualListRendersOnlyWhatShows) {
    ASSERT_TRUE(list->isVirtual());
    list->SetNumItems(100);
    EXPECT_EQ(rendered, (std::vector<int>{0, 1, 2, 3, 4}));  // 200 / 40
    EXPECT_EQ(list->numChildren(), 5u);
    EXPECT_FLOAT_EQ(list->scrollPane().contentHeight(), 4000);
    EXPECT_FALSE(list->scrollPane().isBottomMost());

    int scrolls = 0;
    list->scrollPane().Scrolled().Add([&](EventContext&) { ++scrolls; });
    rendered.clear();
    list->scrollPane().ScrollBottom();
    EXPECT_TRUE(list->scrollPane().isBottomMost());
    EXPECT_EQ(rendered, (std::vector<int>{95, 96, 97, 98, 99}));
    EXPECT_EQ(list->numChildren(), 5u);  // the others went back to the pool
    EXPECT_GE(scrolls, 1);
    int child = list->ItemIndexToChildIndex(99);
    ASSERT_GE(child, 0);
    EXPECT_EQ(list->ChildIndexToItemIndex(child), 99);
    // The child's y is relative to the view: 99 * 40 = 3960 less the scroll position 4000 - 200 =
    // 3800 gives 160.
    EXPECT_FLOAT_EQ(list->GetChildAt(size_t(child))->y(), 160);

    rendered.clear();
    // The last argument asks for the item at the top of the view, so the position is 10 * 40 =
    // 400. Without it the list moves just as far as needed, as the next two calls show.
    list->ScrollToView(10, false, true);
    EXPECT_FLOAT_EQ(list->scrollPane().posY(), 400);
    EXPECT_EQ(rendered.front(), 10);
    list->ScrollToView(3);  // above the view: it becomes the first
    EXPECT_FLOAT_EQ(list->scrollPane().posY(), 120);
    list->ScrollToView(9);  // below: it becomes the last
    EXPECT_FLOAT_EQ(list->scrollPane().posY(), 9 * 40 + 40 - 200);

    // growing the count while at the bottom, as a chat does: stay at the bottom only if there
    list->scrollPane().ScrollBottom();
    // Read before the count grows: one more row moves the bottom from 3800 to 3840, so asking
    // afterwards could say no even if the view had been at the end.
    bool wasBottom = list->scrollPane().isBottomMost();
    list->SetNumItems(101);
    if (wasBottom) list->scrollPane().ScrollBottom();
    EXPECT_TRUE(list->scrollPane().isBottomMost());
    EXPECT_EQ(std::any_cast<int>(list->GetChildAt(size_t(list->ItemIndexToChildIndex(100)))->userData), 100);
}

// Tall items are 0, 3 and so on up to 27, ten in all; item 29 is a Row that grows from 40 to 300
// as it is rendered. The bottom thus moves from 1800 - 200 = 1600 to 2060 - 200 = 1860 during the
// scroll, and the list has to follow it.
TEST_F(ListTest, ItemsOfDifferentHeightsScrollToTheRealBottom) {
    list->SetItemProvider([](int index) { return index % 3 == 0 ? std::string("ui://L/Tall") : std::string(); });
    list->SetItemRenderer([this](int index, const ElementPtr& item) {
        rendered.push_back(index);
        if (index == 29) item->SetHeight(300);  // a long last message, known only once rendered
    });
    list->SetNumItems(30);
    list->scrollPane().ScrollBottom();
    EXPECT_TRUE(list->scrollPane().isBottomMost());
    // 10 tall (100) + 20 rows (40), the last one grown to 300
    EXPECT_FLOAT_EQ(list->scrollPane().contentHeight(), 10 * 100 + 19 * 40 + 300);
    auto last = list->GetChildAt(size_t(list->ItemIndexToChildIndex(29)));
    EXPECT_FLOAT_EQ(last->y() + last->height(), 200);  // its end is the view's end
    EXPECT_LT(rendered.size(), 30u);
}

// Asking for 50 items renders index 1, which asks for 2 while the first pass is still going. The
// inner request must not disturb the children under the running pass, yet it decides the final
// count, in virtual and plain lists alike.
TEST_F(ListTest, ARendererThatChangesTheCountIsAppliedAfterThePass) {
    for (bool isVirtual : {true, false}) {
        auto l = std::make_shared<List>();
        l->SetSize(300, 200);
        l->SetDefaultItem("ui://L/Row");
        if (isVirtual) l->SetVirtual();
        bool shrunk = false;
        l->SetItemRenderer([&](int index, const ElementPtr&) {
            if (index == 1 && !shrunk) {
                // Set before the nested call, as index 1 may be rendered again for the new count
                // and would otherwise ask once more.
                shrunk = true;
                l->SetNumItems(2);  // from inside the renderer
            }
        });
        l->SetNumItems(50);
        EXPECT_EQ(l->numItems(), 2) << isVirtual;
        EXPECT_EQ(l->numChildren(), 2u) << isVirtual;
    }
}

TEST_F(ListTest, ClickingAnItemReportsTheItem) {
    list->SetNumItems(10);
    ElementPtr clicked;
    list->ClickItem().AddData([&](const std::any& data) { clicked = std::any_cast<ElementPtr>(data); });
    // Row 2 covers y from 80 to 120, so 90 is inside it.
    auto p = panel->LocalToGlobal({50, 2 * 40 + 10});  // on item 2
    Stage::TouchBegin(0, p.x, p.y);
    Stage::TouchEnd(0, p.x, p.y);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(std::any_cast<int>(clicked->userData), 2);
}

TEST_F(ListTest, DraggingScrollsAndClicksNothing) {
    list->SetNumItems(20);
    int clicks = 0;
    list->ClickItem().Add([&](EventContext&) { ++clicks; });
    // The finger goes up by 190 - 10 = 180, which becomes the scroll position, well below the
    // limit of 20 * 40 - 200 = 600. The touch starts and ends on the list, yet a drag must not
    // count as a click.
    Stage::TouchBegin(0, 50, 190);
    Stage::TouchMove(0, 50, 100);
    Stage::TouchMove(0, 50, 10);
    Stage::TouchEnd(0, 50, 10);
    EXPECT_FLOAT_EQ(list->scrollPane().posY(), 180);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ListTest, PlainListsMakeEveryItem) {
    auto plain = std::make_shared<List>();
    plain->SetSize(300, 100);
    plain->SetDefaultItem("ui://L/Row");
    plain->SetLineGap(5);
    int renders = 0;
    plain->SetItemRenderer([&](int, const ElementPtr&) { ++renders; });
    plain->SetNumItems(6);
    EXPECT_EQ(plain->numChildren(), 6u);
    EXPECT_EQ(renders, 6);
    // Each row takes 40 plus the gap of 5, so row 2 starts at 90. The view of 100 holds fewer than
    // six rows, but a list that is not virtual creates them all.
    EXPECT_FLOAT_EQ(plain->GetChildAt(2)->y(), 90);
    plain->SetNumItems(2);
    EXPECT_EQ(plain->numChildren(), 2u);
    plain->SetDefaultItem("ui://L/Gone");
    plain->RemoveChildrenToPool();
    plain->SetNumItems(1);  // an unknown item: logged, a placeholder keeps the list whole
    EXPECT_EQ(plain->numChildren(), 1u);
    EXPECT_FALSE(errors.Lines().empty());
}

// ---- windows ----

// A window with a grow-in and a shrink-out, as the shell's dialog has.
struct GrowWindow : Window {
    // Not owned; it must outlive the window.
    std::vector<std::string>* log;
    uint64_t timer = 0;
    explicit GrowWindow(std::vector<std::string>* l) : log(l) {}
    void OnInit() override { log->push_back("init"); }
    // elapsed is captured by value in a mutable lambda, so each run of the animation keeps its own
    // clock. The scale is 0.1 + 0.9 * elapsed / 0.3: after two frames of 0.1 s it is 0.7, after
    // three it is 1.
    void DoShowAnimation() override {
        SetScale(0.1f, 0.1f);
        double elapsed = 0;
        timer = Timers::AddUpdate([this, elapsed](double dt) mutable {
            elapsed += dt;
            float s = float(std::min(1.0, 0.1 + 0.9 * elapsed / 0.3));
            SetScale(s, s);
            // The tolerance keeps a rounding error in the summed frame times from costing an extra
            // frame. The timer is removed so that OnShown is not called again in the next one.
            if (elapsed >= 0.3 - 1e-9) {
                Timers::Remove(timer);
                OnShown();
            }
        });
    }
    // Stops a grow that is still running, which would otherwise report OnShown during the hide.
    // The wait of 0.3 s ends in HideImmediately, and that leads to OnHide.
    void DoHideAnimation() override {
        Timers::Remove(timer);
        timer = Timers::Add(0.3, 1, [this] { HideImmediately(); });
    }
    void OnShown() override {
        log->push_back("shown");
        Window::OnShown();
    }
    // Dispose comes last, so the base class handles the hide on a window that is still whole.
    void OnHide() override {
        log->push_back("hide");
        Window::OnHide();
        Dispose();
    }
};

TEST_F(WidgetTest, WindowShowAndHideAnimationsEndInTheirCallbacks) {
    AddBuiltins();
    std::vector<std::string> log;
    auto win = std::make_shared<GrowWindow>(&log);
    win->SetContentPane(std::dynamic_pointer_cast<Component>(Packages::CreateObject("buildin", "DialogWin")));
    win->SetModal(true);
    // A 640 x 400 dialog on the 1280 x 720 root lands at (1280 - 640) / 2 = 320 and (720 - 400) /
    // 2 = 160.
    win->Center();
    EXPECT_EQ(win->position(), orvel::Vector2(320, 160));
    int shownEvents = 0;
    win->Shown().Add([&](EventContext&) { ++shownEvents; });

    win->Show();
    EXPECT_TRUE(win->isShowing());
    EXPECT_TRUE(Root::Instance().hasModalWindow());
    EXPECT_EQ(Root::Instance().GetChildIndex(Root::Instance().modalLayer().get()), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"init"}));
    engine->RunFrames(2);
    EXPECT_LT(win->scaleX(), 1.0f);
    engine->RunFrames(1);
    EXPECT_FLOAT_EQ(win->scaleX(), 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"init", "shown"}));
    EXPECT_EQ(shownEvents, 1);

    // the modal layer takes touches outside the window
    Element* hit = Root::Instance().HitTest({5, 5});
    EXPECT_EQ(hit, Root::Instance().modalLayer().get());

    win->Hide();
    // 0.2 s is less than the 0.3 s hide delay; the two frames after it go past the end.
    engine->RunFrames(2);
    EXPECT_TRUE(win->isShowing());
    engine->RunFrames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"init", "shown", "hide"}));
    EXPECT_TRUE(win->isDisposed());  // disposed itself inside OnHide
    EXPECT_FALSE(Root::Instance().hasModalWindow());
    EXPECT_EQ(Root::Instance().numChildren(), 0u);
}

// Without overridden animations Show and Hide reach their callbacks within the call, so no frames
// are run.
TEST_F(WidgetTest, DefaultWindowAnimationsAreImmediate) {
    auto win = std::make_shared<Window>();
    int shown = 0, hidden = 0;
    win->Shown().Add([&](EventContext&) { ++shown; });
    win->Hidden().Add([&](EventContext&) { ++hidden; });
    win->Show();
    win->Show();  // already showing: brought to front only
    EXPECT_EQ(shown, 1);
    win->Hide();
    EXPECT_FALSE(win->isShowing());
    EXPECT_EQ(hidden, 1);
    win->Show();
    EXPECT_EQ(shown, 2);
    win->Dispose();  // leaving the root calls Hidden, while `hidden` still exists
    EXPECT_EQ(hidden, 2);
}

// ---- progress, text, fonts ----

TEST_F(WidgetTest, ProgressTitles) {
    AddBuiltins();
    auto view = std::dynamic_pointer_cast<Component>(Packages::CreateObject("Loading", "LoadingView"));
    auto bar = view->GetChild<ProgressBar>("progressBar");
    auto title = bar->GetChild("title");
    auto fill = bar->GetChild("bar");
    bar->SetMax(1);
    // 45.6 percent is cut down to 45 in the title, not rounded up, while the bar uses the exact
    // value.
    bar->SetValue(0.456);
    EXPECT_EQ(title->text(), "45%");
    EXPECT_FLOAT_EQ(fill->width(), 800 * 0.456f);
    bar->SetTitleType(ProgressTitleType::ValueAndMax);
    bar->SetMax(120);
    bar->SetValue(0);
    EXPECT_EQ(title->text(), "0/120");
    EXPECT_FLOAT_EQ(fill->width(), 0);
    bar->SetValue(130);  // beyond the maximum: the bar stays full
    EXPECT_EQ(title->text(), "130/120");
    EXPECT_FLOAT_EQ(fill->width(), 800);
    // With a maximum of 0 there is nothing to divide by, and the title falls back to 0%.
    bar->SetMax(0);
    bar->SetTitleType(ProgressTitleType::Percent);
    EXPECT_EQ(title->text(), "0%");
}

// A narrow character advances half the font size and a wide one the full size, so at 20 they take
// 10 and 20. Lines are 20 high with 3 between them.
TEST_F(WidgetTest, TextIsMeasuredWithTheFontMetric) {
    auto text = std::make_shared<TextField>();
    text->SetFontSize(20);
    text->SetText("abcd");
    EXPECT_FLOAT_EQ(text->textWidth(), 4 * 10);
    EXPECT_EQ(text->size(), orvel::Vector2(40, 20));  // auto-sized
    text->SetText("ab\n未读消息");
    EXPECT_FLOAT_EQ(text->textWidth(), 4 * 20);
    EXPECT_FLOAT_EQ(text->textHeight(), 20 + 3 + 20);
    text->SetAutoSize(AutoSize::Height);
    text->SetWidth(50);
    text->SetText("abcdefghij");  // 100 wide: wraps into two lines of 50
    EXPECT_FLOAT_EQ(text->textWidth(), 50);
    EXPECT_EQ(text->size(), orvel::Vector2(50, 43));
    text->SetText(std::string("\xff\xfe ok"));  // malformed bytes count as characters, no crash
    EXPECT_GT(text->textWidth(), 0);

    auto wide = Fonts::Builtin("arial");
    wide->narrowAdvance = 1;
    Fonts::Register(wide, "arial");
    // Names are tried in order and the first one known is used, so nope is passed over. Resolve
    // falls back to this font for unknown names.
    Fonts::SetDefaultFont("nope, arial, Droid Sans Fallback");
    EXPECT_EQ(Fonts::Resolve("")->name, "arial");
    EXPECT_EQ(Fonts::Resolve("unknown")->name, "arial");
    text->SetAutoSize(AutoSize::Both);
    text->SetText("ab");
    EXPECT_FLOAT_EQ(text->textWidth(), 40);

    AddBuiltins();
    text->SetFont("ui://EmitNumbers/num_crit");
    text->SetText("+12");
    EXPECT_FLOAT_EQ(text->textWidth(), 3 * 0.7f * 20);
}

TEST_F(WidgetTest, RichTextShowsImagesAndEmojiInline) {
    AddBuiltins();
    auto rich = std::make_shared<RichTextField>();
    rich->SetFontSize(20);
    rich->SetText("<img src='ui://Emoji/88'/>:<font color='#ff0000'>hi</font> &lt;b&gt;");
    // The runs are the image, the colon, the red hi and the rest. The escaped brackets become text
    // and not a tag, so seven characters of 10 follow the 32 wide image.
    ASSERT_EQ(rich->runs().size(), 4u);
    EXPECT_EQ(rich->runs()[0].kind, RichTextField::Run::Kind::Image);
    EXPECT_EQ(rich->runs()[0].text, "ui://Emoji/88");
    EXPECT_EQ(rich->runs()[2].color, (orvel::Color{1, 0, 0, 1}));
    EXPECT_EQ(rich->plainText(), ":hi <b>");
    EXPECT_FLOAT_EQ(rich->textWidth(), 32 + 7 * 10);

    auto table = std::make_shared<EmojiTable>();
    (*table)[0x1F600] = Emoji{"ui://Emoji/1f600"};
    rich->SetEmojies(table);
    // The literal is split because a hex escape takes in as many hex digits as follow, and b is
    // one.
    rich->SetText("a\xF0\x9F\x98\x80" "b");  // a😀b
    ASSERT_EQ(rich->runs().size(), 3u);
    EXPECT_EQ(rich->runs()[1].text, "ui://Emoji/1f600");
    EXPECT_FLOAT_EQ(rich->textWidth(), 10 + 32 + 10);

    rich->SetText("<img src=''/> < unclosed <b>bold");  // an empty source and stray brackets
    EXPECT_EQ(rich->runs()[0].kind, RichTextField::Run::Kind::Image);
    EXPECT_EQ(rich->runs()[0].text, "");
    EXPECT_EQ(rich->plainText(), " < unclosed bold");
}

TEST_F(WidgetTest, RichTextSizesFromMarkupStayFiniteAndAboveZero) {
    // One line of "x" (width 10 per 20 of size): its height is the clamped size.
    const std::pair<const char*, float> cases[] = {
        {"<font size='3e38'>x</font>", TextField::kMaxFontSize},
        {"<font size='1000000'>x</font>", TextField::kMaxFontSize},
        {"<font size='-20'>x</font>", 1},
        {"<font size='0'>x</font>", 1},
        {"<font size='nan'>x</font>", 20},
        {"<font size='30'>x</font>", 30},
    };
    auto rich = std::make_shared<RichTextField>();
    rich->SetFontSize(20);
    for (auto& [markup, height] : cases) {
        rich->SetText(markup);
        EXPECT_FLOAT_EQ(rich->textHeight(), height) << markup;
        EXPECT_GT(rich->textWidth(), 0) << markup;
    }
    // Two widths of 3e38 add up to more than a float can hold, so the sum would be infinite unless
    // each image is limited first.
    rich->SetText("<img src='' width='3e38' height='3e38'/><img src='' width='3e38' height='3e38'/>");
    EXPECT_TRUE(std::isfinite(rich->textWidth()) && std::isfinite(rich->textHeight()));
    rich->SetFontSize(3e38f);
    rich->SetText("x\nx");
    EXPECT_FLOAT_EQ(rich->textHeight(), 2 * TextField::kMaxFontSize + 3);
}

TEST_F(WidgetTest, InvalidUtf8IsNeverALineBreak) {
    // Overlong forms of '\n' and '<', a surrogate, and a value past U+10FFFF: each byte is one
    // invalid character, none of them a line break or markup.
    auto rich = std::make_shared<RichTextField>();
    rich->SetFontSize(20);
    for (const char* text : {"a\xC0\x8A" "b", "a\xE0\x80\x8A" "b", "a\xF0\x80\x80\x8A" "b", "a\xED\xA0\x80" "b", "a\xF4\x90\x80\x80" "b"}) {
        rich->SetText(text);
        ASSERT_EQ(rich->runs().size(), 1u) << text;
        EXPECT_EQ(rich->runs()[0].kind, RichTextField::Run::Kind::Text);
        EXPECT_FLOAT_EQ(rich->textHeight(), 20) << text;
        size_t i = 0;
        uint32_t cp;
        std::vector<uint32_t> points;
        while (NextCodePoint(text, i, cp)) points.push_back(cp);
        // One code point per byte: the decoder must step a single byte past a bad one, or it could
        // swallow the b that follows. For C0 8A between a and b that makes four points, the middle
        // two U+FFFD.
        EXPECT_EQ(points.size(), std::string_view(text).size()) << text;
        for (size_t k = 1; k + 1 < points.size(); ++k) EXPECT_EQ(points[k], 0xFFFDu) << text;
    }
    size_t i = 0;
    uint32_t cp = 0;
    std::string_view fine = "\xC2\xA0\xF0\x9F\x98\x80";  // U+00A0, U+1F600
    ASSERT_TRUE(NextCodePoint(fine, i, cp));
    EXPECT_EQ(cp, 0xA0u);
    ASSERT_TRUE(NextCodePoint(fine, i, cp));
    EXPECT_EQ(cp, 0x1F600u);
}

// ---- markup ----

TEST(MarkupParserTest, BracketTagsBecomeRichText) {
    MarkupParser parser;
    // The tag arrives with its colon, so substr(1) turns :88 into 88 for the image URL.
    parser.SetHandler(":88", [](const std::string& tag, bool, const std::string&) {
        return "<img src='ui://Emoji/" + tag.substr(1) + "'/>";
    });
    // Tags without a handler, or an img without its end, stay as typed, and markup characters in
    // the text are escaped. Quotes inside a tag's value are escaped too, or the value #f00'
    // size='99 would close its attribute and add another.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"[color=#ff0000]red[/color]", "<font color='#ff0000'>red</font>"},
        {"[size=30][b]big[/b][/size]", "<font size='30'><b>big</b></font>"},
        {"[img]ui://Emoji/1f600[/img]", "<img src='ui://Emoji/1f600'/>"},
        {"hi [:88]!", "hi <img src='ui://Emoji/88'/>!"},
        {"[url=http://a]go[/url]", "<a href='http://a'>go</a>"},
        {"[unknown]x[/unknown]", "[unknown]x[/unknown]"},
        {"[img]no end", "[img]no end"},
        {"a [ b ] [[color=#fff]c[/color]", "a [ b ] [<font color='#fff'>c</font>"},
        {"<img src='x'/> & 'q'", "&lt;img src=&apos;x&apos;/&gt; &amp; &apos;q&apos;"},
        {"[color=#f00' size='99]x[/color]", "<font color='#f00&apos; size=&apos;99'>x</font>"},
        {"[", "["},
        {"]", "]"},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(parser.Parse(in), out) << in;
    // The parser sets up color as an ordinary handler, so removing it turns the tag back into
    // plain text.
    parser.RemoveHandler("color");
    EXPECT_EQ(parser.Parse("[color=#f00]x[/color]"), "[color=#f00]x[/color]");
}

}  // namespace
