// Render textures (sizes, pixels, PNG round trip, temporaries, the active target), blits and
// materials.
#include <gtest/gtest.h>

#include <stdexcept>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/assets/Shader.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/render/Graphics.h"
#include "orvel/render/Material.h"
#include "orvel/render/RenderTexture.h"
#include "orvel/render/Renderer.h"

using orvel::Color;
using orvel::Material;
using orvel::RenderTexture;

namespace {

// Gives each test its own engine. The pool of temporaries and the active target go with that
// engine, as the temporaries test shows, so a test may leave a target active without upsetting the
// next one.
class RenderTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::Log::SetConsoleEnabled(false);
        orvel::EngineOptions o;
        o.fixedDelta = 1.0 / 30;
        engine = std::make_unique<orvel::Engine>(o);
    }
    std::unique_ptr<orvel::Engine> engine;
};

TEST_F(RenderTextureTest, SizesOutsideOneTo8192AndOddDepthsAreRefused) {
    // Zero, negative and too large sizes are tried on either side. 8193 is the first width past
    // the limit, and 8192 below is the last one accepted.
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-1, 5}, {8193, 1}, {1, 100000}})
        EXPECT_THROW(RenderTexture(w, h), std::invalid_argument) << w << "x" << h;
    EXPECT_THROW(RenderTexture(4, 4, 12), std::invalid_argument);
    RenderTexture biggest(8192, 1, 0);
    EXPECT_EQ(biggest.width(), 8192);
    EXPECT_TRUE(biggest.isUniform());  // no pixel memory until something needs it
    // A sample count of 3 throws, while 4 is accepted and reads back.
    EXPECT_THROW(biggest.SetAntiAliasing(3), std::invalid_argument);
    biggest.SetAntiAliasing(4);
    EXPECT_EQ(biggest.antiAliasing(), 4);
}

TEST_F(RenderTextureTest, PixelsWrittenAsPngReadBackUnchanged) {
    RenderTexture rt(7, 5, 0);
    rt.Clear(Color{0, 0, 1, 1});
    // Red runs from 0 to 1 over the seven columns (x / 6) and green over the five rows (y / 4).
    // Alpha alternates between 1 and 0.25, so a round trip that dropped alpha or multiplied it
    // into the colours would show up.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) rt.SetPixel(x, y, Color{x / 6.0f, y / 4.0f, 0.5f, (x + y) % 2 ? 1.0f : 0.25f});
    std::string png = orvel::Texture2D::EncodePng(rt.width(), rt.height(), rt.pixels());
    std::string error;
    auto back = orvel::Texture2D::DecodePng("back", png, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->width(), 7);
    // Exact equality is fair here: both sides are stored bytes, and PNG loses nothing.
    EXPECT_EQ(back->pixels(), rt.pixels());
}

TEST_F(RenderTextureTest, BlitsCopyScaledAndRecordTheMaterialTheyWentThrough) {
    RenderTexture src(4, 4, 0), dst(2, 2, 0);
    src.Clear(Color{0, 0, 0, 1});
    // The one white pixel lies in the quarter that dst (1, 0) covers, but not where it samples.
    // The centre of dst (1, 0) is 1.5 * 2 = 3 across and 0.5 * 2 = 1 down, which is source pixel
    // (3, 1), still black. Averaging the four pixels would give 0.25 instead.
    src.SetPixel(3, 0, Color{1, 1, 1, 1});
    orvel::Graphics::Blit(&src, &dst);
    EXPECT_EQ(dst.GetPixel(1, 0), (Color{0, 0, 0, 1}));  // nearest pixel of the top right quarter
    // A blit without a material leaves no record, so the record checked further down can only come
    // from the second blit.
    EXPECT_FALSE(dst.lastBlit());

    auto shader = std::make_shared<orvel::Shader>("fx", "Hidden/Fx", true);
    Material m(shader);
    m.SetFloat("_Strength", 0.5f);
    orvel::Graphics::Blit(&src, &dst, m, 1);
    ASSERT_TRUE(dst.lastBlit());
    EXPECT_EQ(dst.lastBlit()->shader, "Hidden/Fx");
    EXPECT_EQ(dst.lastBlit()->pass, 1);
    m.SetFloat("_Strength", 2);  // the record keeps the values of the blit
    EXPECT_EQ(std::get<float>(dst.lastBlit()->properties.at("_Strength")), 0.5f);
}

TEST_F(RenderTextureTest, TemporariesAreReusedByDescriptionAndTheActiveTargetIsPerApp) {
    // A released texture is handed out again for the same size, so b is a. While b is out, the
    // same request has to make a new one, c.
    auto a = RenderTexture::GetTemporary(32, 16);
    RenderTexture::ReleaseTemporary(a);
    auto b = RenderTexture::GetTemporary(32, 16);
    EXPECT_EQ(a, b);
    auto c = RenderTexture::GetTemporary(32, 16);
    EXPECT_NE(b, c);
    // Another size never matches a pooled texture. The handle is dropped here without a release,
    // yet the texture still counts: a (which is also b), c and this one make three.
    EXPECT_NE(RenderTexture::GetTemporary(16, 16), a);
    EXPECT_EQ(RenderTexture::temporaryCount(), 3u);
    EXPECT_FALSE(RenderTexture::active());
    RenderTexture::SetActive(a);
    EXPECT_EQ(RenderTexture::active(), a);
    // The old engine is destroyed before the next is built. Assigning the new one directly would
    // construct it while the first was still alive.
    engine.reset();
    engine = std::make_unique<orvel::Engine>();
    EXPECT_FALSE(RenderTexture::active());
    EXPECT_EQ(RenderTexture::temporaryCount(), 0u);
}

TEST_F(RenderTextureTest, MaterialPropertiesKeepTheirKindAndRenderersInstanceTheirMaterials) {
    auto shader = std::make_shared<orvel::Shader>("s", "ZovShader/Standard", true);
    auto shared = std::make_shared<Material>(shader);
    shared->SetColor("_Color", Color{1, 0, 0, 1});
    shared->SetFloat("_Cutoff", 0.5f);
    // Only the offset is set; the scale read below must stay at its default of (1, 1).
    shared->SetTextureOffset("_MainTex", {0.5f, 0});
    // A name keeps the kind it was first set with. Writing another kind throws, even when the
    // value is a null texture, whereas reading as another kind quietly gives the default.
    EXPECT_THROW(shared->SetFloat("_Color", 1), orvel::MaterialError);
    EXPECT_THROW(shared->SetTexture("_Cutoff", nullptr), orvel::MaterialError);
    EXPECT_EQ(shared->GetColor("_Color"), (Color{1, 0, 0, 1}));  // unchanged by the refused write
    EXPECT_EQ(shared->GetFloat("_Color"), 0);                    // another kind reads as the default
    EXPECT_EQ(shared->GetFloat("_Missing"), 0);
    EXPECT_EQ(shared->GetTextureScale("_MainTex"), orvel::Vector2(1, 1));
    EXPECT_EQ(shared->renderQueue(), 2000);

    auto* go = orvel::GameObject::Create("Wall");
    auto* a = go->AddComponent<orvel::MeshRenderer>();
    auto* b = orvel::GameObject::Create("Wall2")->AddComponent<orvel::MeshRenderer>();
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);
    // The first call to material() gives this renderer its own copy, and later calls return the
    // same one. The copy starts from the values of the shared material, which is why the offset
    // set earlier is found in it at the end.
    auto own = a->material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(a->material(), own);  // made once
    own->SetColor("_Color", Color{0, 1, 0, 1});
    EXPECT_EQ(shared->GetColor("_Color"), (Color{1, 0, 0, 1}));
    // The other renderer never asked for its own material, so it still uses the shared one.
    EXPECT_EQ(b->sharedMaterial(), shared);
    EXPECT_EQ(own->GetTextureOffset("_MainTex"), orvel::Vector2(0.5f, 0));
}

}  // namespace

namespace {
TEST_F(RenderTextureTest, ReadPixelsCopiesTheActiveTargetClippedToBothSides) {
    auto rt = std::make_shared<RenderTexture>(4, 4, 0);
    rt->Clear(Color{0, 0, 0, 1});
    rt->SetPixel(3, 3, Color{1, 0, 0, 1});
    // ReadPixels has no source argument: it reads from the active target, so this must come before
    // the reads below.
    RenderTexture::SetActive(rt);
    orvel::Texture2D full("full", 4, 4);
    full.ReadPixels(0, 0, 4, 4);
    EXPECT_EQ(full.pixels(), rt->pixels());
    orvel::Texture2D corner("corner", 2, 2);
    // An 8x8 area from (2, 2) covers just four existing pixels of the 4x4 source, which fill the
    // 2x2 texture.
    corner.ReadPixels(2, 2, 8, 8, 0, 0);  // the area runs off the source: only what exists
    // Red source pixel (3, 3) lands at (1, 1) of the corner, whose first byte is at (1 * 2 + 1) *
    // 4 = 12.
    EXPECT_EQ(corner.pixels()[(1 * 2 + 1) * 4], 255);
    EXPECT_EQ(corner.pixels()[3], 255);  // (0, 0) of the corner is (2, 2) of the source, opaque black
    orvel::Texture2D shifted("shifted", 2, 2);
    // The last two arguments are the place in the destination: one pixel moves from (3, 3) to (1,
    // 1), and the alpha of (0, 0) keeps its starting 0.
    shifted.ReadPixels(3, 3, 1, 1, 1, 1);
    EXPECT_EQ(shifted.pixels()[(1 * 2 + 1) * 4], 255);
    EXPECT_EQ(shifted.pixels()[3], 0);  // left untouched
}
}  // namespace
