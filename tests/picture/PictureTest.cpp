// The stage renderer: small stages against golden pictures (made by this renderer, checked by
// eye once; GAMESHELL_UPDATE_GOLDENS=1 writes them anew), element order, clipping, and stages
// holding elements that were disposed under them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../ui/UiTestSupport.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/GameObject.h"
#include "orvel/physics/Collider.h"
#include "orvel/render/Camera.h"
#include "orvel/render/RenderTexture.h"
#include "picture/ImagePainter.h"
#include "picture/Snapshot.h"
#include "ui/Graph.h"
#include "ui/ImageLoader.h"
#include "ui/List.h"
#include "ui/ProgressBar.h"
#include "ui/TextField.h"
#include "ui/Window.h"

namespace {

using ui::test::UiTest;

// Holds ints because gtest would print uint8_t values as characters.
struct Rgba {
    int r, g, b, a;
};

class PictureTest : public UiTest {
protected:
    // The size is set in the constructor so that it stands before SetUp uses it, and so that a
    // derived fixture can replace it in its own constructor.
    PictureTest() {
        screenWidth = 320;
        screenHeight = 180;
    }
    void SetUp() override {
        UiTest::SetUp();
        // The design size equals the screen size, so one UI unit is one pixel and the positions in
        // the tests can be used directly as pixel coordinates.
        ui::Root::Instance().SetContentScaleFactor(screenWidth, screenHeight);
    }

    std::vector<uint8_t> Render() { return picture::RenderScreen(screenWidth, screenHeight)->Rgba(); }
    // Rows run from the top with four bytes a pixel: on a 320 wide screen (10, 1) starts at byte
    // (320 + 10) * 4 = 1320. Coordinates are not checked, so they must lie on the screen.
    Rgba At(const std::vector<uint8_t>& px, int x, int y) const {
        const uint8_t* p = px.data() + (size_t(y) * size_t(screenWidth) + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Puts the element on the root and returns it, so that a test can create, add and keep it in
    // one line.
    template <class T>
    std::shared_ptr<T> Add(std::shared_ptr<T> element) {
        ui::Root::Instance().AddChild(element);
        return element;
    }
    // A filled rectangle at a position, not yet added to anything. Its own size matches the drawn
    // one, which pivots and rotation depend on.
    static std::shared_ptr<ui::Graph> Rect(float x, float y, float w, float h, orvel::Color c) {
        auto g = std::make_shared<ui::Graph>();
        g->SetPosition(x, y);
        g->SetSize(w, h);
        g->DrawRect(w, h, c);
        return g;
    }

    // The picture matches the golden when few pixels differ visibly and none by much on average.
    void ExpectGolden(const std::string& name) {
        const std::string path = std::string(GAMESHELL_SOURCE_DIR) + "/tests/picture/golden/" + name + ".png";
        auto canvas = picture::RenderScreen(screenWidth, screenHeight);
        // In this mode the picture is written without being compared, so the golden check passes
        // whatever was drawn.
        if (std::getenv("GAMESHELL_UPDATE_GOLDENS")) {
            std::ofstream(path, std::ios::binary) << canvas->EncodePng();
            return;
        }
        std::ifstream in(path, std::ios::binary);
        // A failed ASSERT leaves this function but not the test that called it.
        ASSERT_TRUE(in) << "no golden " << path << " (GAMESHELL_UPDATE_GOLDENS=1 makes it)";
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string error;
        auto golden = orvel::Texture2D::DecodePng(name, bytes.str(), error);
        ASSERT_TRUE(golden) << error;
        // The sizes must agree before the loop below, which uses offsets from one picture to read
        // the other.
        ASSERT_EQ(golden->width(), canvas->width());
        ASSERT_EQ(golden->height(), canvas->height());
        const auto got = canvas->Rgba();
        const auto& want = golden->pixels();
        size_t off = 0;
        double sum = 0;
        for (size_t i = 0; i < got.size(); i += 4) {
            int d = 0;
            // A pixel's difference is that of its worst channel: channels off by 3, 50, 0 and 0
            // count as 50.
            for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(got[i + c]) - int(want[i + c])));
            sum += d;
            if (d > 40) ++off;
        }
        const size_t pixels = got.size() / 4;
        // On 320 x 180 = 57,600 pixels the limit is 288, so at most 287 may differ by more than
        // 40.
        EXPECT_LT(double(off) / double(pixels), 0.005) << name << ": " << off << " pixels differ";
        // Catches a faint change spread over the picture: every pixel off by 3 gives no visible
        // difference above, but an average of 3.
        EXPECT_LT(sum / double(pixels), 2.0) << name;
        // HasFailure covers the whole test so far, so a failed check before this call also saves
        // the picture.
        if (HasFailure()) std::ofstream(std::string(GAMESHELL_BINARY_DIR) + "/" + name + ".actual.png", std::ios::binary) << canvas->EncodePng();
    }
};

// A 12x12 frame: a 3-pixel red border around a white centre.
std::shared_ptr<orvel::Texture2D> FrameTexture() {
    std::vector<uint8_t> px(12 * 12 * 4);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // Columns and rows 0 to 2 and 9 to 11 are border, leaving a 6x6 centre, the same area
            // that scale9grid="3,3,6,6" names.
            bool edge = x < 3 || y < 3 || x >= 9 || y >= 9;
            uint8_t* p = px.data() + (y * 12 + x) * 4;
            // Red is 255 in border and centre alike, so the tests tell them apart by green: 40
            // against 255.
            p[0] = 255, p[1] = edge ? 40 : 255, p[2] = edge ? 40 : 255, p[3] = 255;
        }
    return std::make_shared<orvel::Texture2D>("frame", 12, 12, std::move(px));
}

TEST_F(PictureTest, ImagesStretchOrSliceAsTheirPackageSays) {
    // The items have sizes but no pixels; those come from the image source set below. The "under"
    // graph is listed before the tinted image and therefore lies beneath it.
    ASSERT_TRUE(ui::Packages::AddFromXml(R"(<package name="Art">
        <image name="plain" width="12" height="12"/>
        <image name="framed" width="12" height="12" scale9grid="3,3,6,6"/>
        <image name="missing" width="40" height="40"/>
        <image name="half" width="2" height="1"/>
        <component name="Screen" width="320" height="180">
          <graph name="under" x="150" y="100" width="160" height="60" shape="rect" color="#303030"/>
          <image name="d" src="half" x="150" y="100" width="160" height="60" color="#00ff00"/>
          <image name="a" src="plain" x="10" y="10" width="120" height="60"/>
          <image name="b" src="framed" x="150" y="10" width="120" height="60"/>
          <image name="c" src="missing" x="10" y="100" width="80" height="60"/>
        </component></package>)", "UI/Art"));
    // Left half opaque white, right half transparent.
    auto half = std::make_shared<orvel::Texture2D>("half", 2, 1, std::vector<uint8_t>{255, 255, 255, 255, 255, 255, 255, 0});
    // Returns null for "missing", so the stage also has to draw with an image that has no texture.
    // The names "plain" and "framed" get the same frame, so only the grid makes them differ.
    picture::SetPackageImageSource([frame = FrameTexture(), half](const ui::PackageItem& item) {
        return item.name == "missing" ? nullptr : item.name == "half" ? half : frame;
    });
    Add(ui::Packages::CreateObject("Art", "Screen"));
    auto px = Render();
    // Stretched: the border grows with the image (12 -> 120 wide: 30 pixels); sliced: it stays 3.
    EXPECT_GT(At(px, 10 + 20, 40).g, 200 - 200) << "inside the stretched border";
    // 20 pixels into the stretched image is still within its 30 pixel border.
    EXPECT_LT(At(px, 10 + 20, 40).g, 80);
    // At the same distance the sliced image is already past its 3 pixel border and shows the white
    // centre; one pixel in, it shows the border.
    EXPECT_GT(At(px, 150 + 20, 40).g, 200);
    EXPECT_LT(At(px, 150 + 1, 40).g, 80);
    // The tint colours the image, not what shows through its transparent part.
    EXPECT_GT(At(px, 160, 130).g, 200);
    EXPECT_LT(At(px, 160, 130).r, 40);
    // The image is 160 wide from x = 150, so its transparent half starts at 230. At 300 the grey
    // beneath must show with its exact value.
    EXPECT_EQ(At(px, 300, 130).g, 0x30);
    ExpectGolden("image");
}

TEST_F(PictureTest, TextInLatinAndCjkWithColourAndAlignment) {
    auto latin = std::make_shared<ui::TextField>();
    // Keeps the field 300 wide. Centring needs that spare width, and the empty left end checked
    // below depends on it.
    latin->SetAutoSize(ui::AutoSize::None);
    latin->SetPosition(10, 20);
    latin->SetSize(300, 40);
    latin->SetFontSize(28);
    latin->SetColor({1, 0.9f, 0.3f, 1});
    latin->SetAlign(ui::AlignType::Center);
    latin->SetText("Hello, GameShell");
    auto cjk = std::make_shared<ui::TextField>();
    cjk->SetPosition(10, 90);
    cjk->SetFontSize(32);
    cjk->SetColor({0.4f, 0.9f, 1, 1});
    cjk->SetText("网络连接失败");
    // Added first so that both texts are drawn over it.
    Add(Rect(0, 0, 320, 180, {0.1f, 0.1f, 0.15f, 1}));
    Add(latin);
    Add(cjk);
    auto px = Render();
    // Glyphs were drawn: the centred line leaves its left end empty and has ink in its middle.
    int ink = 0;
    // Counts bright pixels in the middle of the line. The text has full red and the background
    // about 26, so 150 separates them.
    for (int x = 100; x < 220; ++x)
        for (int y = 24; y < 56; ++y) ink += At(px, x, y).r > 150;
    EXPECT_GT(ink, 50);
    EXPECT_LT(At(px, 12, 40).r, 60);
    ExpectGolden("text");
}

TEST_F(PictureTest, ProgressBarAtFortyPercent) {
    ASSERT_TRUE(ui::Packages::AddFromXml(R"(<package name="Bars">
        <progressbar name="Bar" width="300" height="20" max="100" value="40" titleType="percent">
          <graph name="track" width="300" height="20" shape="rect" color="#1e1e1e"/>
          <graph name="bar" width="300" height="20" shape="rect" color="#3cb4ff"/>
          <text name="title" x="130" y="-30" fontSize="20" color="#ffffff"/>
        </progressbar></package>)", "UI/Bars"));
    auto bar = Add(ui::Packages::CreateObject("Bars", "Bar"));
    bar->SetPosition(10, 100);
    auto px = Render();
    // 40 of 100 on a 300 wide bar is 120 pixels, from x = 10 to 130. The first probe is 110 pixels
    // in, on the bar; the second is 130 in, where only the dark track is left.
    EXPECT_GT(At(px, 10 + 110, 110).b, 200) << "done part";
    EXPECT_LT(At(px, 10 + 130, 110).b, 60) << "remaining part";
    ExpectGolden("progress40");
}

// A larger screen: the dialog's text must be readable in its golden.
class DialogPictureTest : public PictureTest {
protected:
    // Runs after the base constructor and before SetUp, so this size replaces 320 x 180 in time.
    DialogPictureTest() {
        screenWidth = 640;
        screenHeight = 360;
    }
};

TEST_F(DialogPictureTest, DialogWindowOverTheModalLayer) {
    AddBuiltins();
    // Replaces the one-to-one scale of SetUp: the stage is laid out at 1280 x 720 and drawn at
    // half that size, so positions here are no longer pixels.
    ui::Root::Instance().SetContentScaleFactor(1280, 720);
    Add(Rect(0, 0, 1280, 720, {0.2f, 0.5f, 0.3f, 1}));
    auto pane = std::dynamic_pointer_cast<ui::Component>(ui::Packages::CreateObject("buildin", "DialogWin"));
    ASSERT_TRUE(pane);
    pane->GetChild("title")->SetText("提示");
    pane->GetChild("desTxt")->SetText("Network error: the connection to the game server was lost.");
    auto window = std::make_shared<ui::Window>();
    window->SetContentPane(pane);
    window->SetModal(true);
    window->Show();
    window->Center();
    // The picture is the only check of this layout; the lines above only make sure that the pane
    // exists.
    ExpectGolden("dialog");
}

TEST_F(PictureTest, LaterChildrenDrawOverEarlierOnesAndListsClip) {
    auto red = Add(Rect(0, 0, 100, 100, {1, 0, 0, 1}));
    auto blue = Add(Rect(50, 50, 100, 100, {0, 0, 1, 1}));
    // (75, 75) lies in the 50 pixel square that both rectangles cover, so its colour tells which
    // was drawn last.
    EXPECT_EQ(At(Render(), 75, 75).b, 255);
    // Index 0 is drawn first, which puts blue under red.
    ui::Root::Instance().SetChildIndex(blue.get(), 0);
    EXPECT_EQ(At(Render(), 75, 75).r, 255);

    auto list = std::make_shared<ui::List>();
    list->SetPosition(200, 0);
    list->SetSize(60, 60);
    // The child is 110 pixels wide and high in a view of 60. The two probes outside the view, at
    // 90 pixels across and 90 down, still lie on the child, so only clipping can leave them black.
    list->AddChild(Rect(0, 0, 110, 110, {0, 1, 0, 1}));
    Add(list);
    auto px = Render();
    EXPECT_EQ(At(px, 230, 30).g, 255);
    EXPECT_EQ(At(px, 290, 30).g, 0) << "outside the list's view";
    EXPECT_EQ(At(px, 230, 90).g, 0);
}

TEST_F(PictureTest, AlphaScaleAndRotationApplyAroundThePivot) {
    auto parent = std::make_shared<ui::Component>();
    // Set on the parent, so the child must inherit it: 0.5 * 255 is about 128 over black.
    parent->SetAlpha(0.5f);
    auto g = Rect(100, 50, 100, 20, {1, 1, 1, 1});
    // The pivot is a fraction of the size: the middle of a 100x20 rectangle at (100, 50) is (150,
    // 60). Upright it covers x 140 to 160 and y 10 to 110, so (150, 20) is inside and (110, 60) no
    // longer is.
    g->SetPivot(0.5f, 0.5f);
    g->SetRotation(90);  // 100x20 standing upright around (150, 60)
    parent->AddChild(g);
    Add(parent);
    auto px = Render();
    EXPECT_NEAR(At(px, 150, 20).r, 128, 2) << "half alpha over black";
    EXPECT_EQ(At(px, 110, 60).r, 0) << "the unrotated ends are empty";
}

TEST_F(PictureTest, DisposedElementsAndReleasedTexturesStillRender) {
    auto panel = std::make_shared<ui::Component>();
    auto kept = Rect(0, 0, 50, 50, {0, 1, 0, 1});
    auto gone = Rect(60, 0, 50, 50, {1, 0, 0, 1});
    panel->AddChild(kept);
    panel->AddChild(gone);
    auto loader = std::make_shared<ui::ImageLoader>();
    loader->SetPosition(120, 0);
    loader->SetSize(50, 50);
    auto rt = std::make_shared<orvel::RenderTexture>(8, 8);
    rt->Clear({0, 0, 1, 1});
    auto texture = std::make_shared<ui::Texture>();
    // The UI texture wraps the render texture as its asset, so the loader still refers to it after
    // the release below.
    texture->name = "rt", texture->width = 8, texture->height = 8, texture->asset = rt;
    loader->SetTexture(texture);
    panel->AddChild(loader);
    Add(panel);
    // Disposed without being removed from the panel by the test, just as the render texture is
    // released while the loader still shows it. Rendering has to cope with both.
    gone->Dispose();
    rt->Release();
    auto px = Render();
    EXPECT_EQ(At(px, 25, 25).g, 255);
    EXPECT_EQ(At(px, 85, 25).r, 0);
    EXPECT_EQ(At(px, 145, 25).b, 0) << "released: transparent";
    panel->Dispose();
    // Disposing the panel takes its children off the picture too, including the one that was
    // visible until now.
    EXPECT_EQ(At(Render(), 25, 25).g, 0);
}

// The world under the UI, through the camera's projection: a box collider's outline shows on the
// screen picture where the camera puts its corners, and in a camera's render texture.
TEST_F(PictureTest, TheWorldShowsThroughTheCamerasProjection) {
    auto* eye = orvel::GameObject::Create("eye");
    eye->SetTag("MainCamera");
    // Above the box and on its negative z side, so the corner used below, at y = 0.5 and z = -0.5,
    // is on the top edge facing the camera.
    eye->transform().SetPosition({0, 3, -8});
    eye->transform().LookAt({0, 0, 0});
    auto* camera = eye->AddComponent<orvel::Camera>();
    camera->clearFlags = orvel::CameraClearFlags::SolidColor;
    camera->backgroundColor = {0, 0, 0, 1};
    auto* box = orvel::GameObject::Create("box");
    box->AddComponent<orvel::BoxCollider>();  // 1 x 1 x 1 around the origin

    // Looks for a green pixel in the 7x7 square around a projected point. The square is cut to the
    // picture, so a point far outside finds nothing instead of reading past the buffer.
    auto greenNear = [](const std::vector<uint8_t>& px, int width, int height, orvel::Vector3 screen) {
        // Screen points count y from the bottom and pixel rows from the top: at height 180, y =
        // 100 is row 79.
        int cx = int(screen.x), cy = height - 1 - int(screen.y), found = 0;
        for (int y = std::max(0, cy - 3); y <= std::min(height - 1, cy + 3); ++y)
            for (int x = std::max(0, cx - 3); x <= std::min(width - 1, cx + 3); ++x) {
                const uint8_t* p = px.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
                // Green must be stronger than red as well as bright, so white or grey pixels do
                // not count.
                found += p[1] > 100 && p[0] < p[1];
            }
        return found > 0;
    };
    const orvel::Vector3 corner = camera->WorldToScreenPoint({0.5f, 0.5f, -0.5f});
    auto screen = Render();
    EXPECT_TRUE(greenNear(screen, screenWidth, screenHeight, corner));
    // Guards against a helper or a picture that finds green everywhere.
    EXPECT_FALSE(greenNear(screen, screenWidth, screenHeight, {5, 5, 0})) << "far from the box";

    picture::InstallScenePainter();
    camera->targetTexture = std::make_shared<orvel::RenderTexture>(160, 90);
    // Alpha is 0 here, yet the colour itself must be stored, as the check of blue below shows.
    camera->backgroundColor = {0.2f, 0.3f, 0.5f, 0};  // the usual clear of a texture camera
    camera->Render();
    const orvel::Color clear = camera->targetTexture->GetPixel(0, 0);
    EXPECT_NEAR(clear.b, 0.5f, 0.01f) << "the clear colour stays where nothing was drawn";
    // Projected again because the target is now 160 x 90: a corner at (180, 100) on the screen
    // would be at (90, 50) in the texture.
    const orvel::Vector3 inTexture = camera->WorldToScreenPoint({0.5f, 0.5f, -0.5f});
    // A texture that was merely cleared would still be uniform, so this shows that something was
    // drawn into it.
    EXPECT_FALSE(camera->targetTexture->isUniform());
    EXPECT_TRUE(greenNear(camera->targetTexture->pixels(), 160, 90, inTexture));
}

}  // namespace
