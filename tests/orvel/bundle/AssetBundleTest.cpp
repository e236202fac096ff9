/*
 * Writes bundles with BundleWriter into the fixture's scratch folder, opens them by path or from
 * bytes, and compares what comes out with what went in. Other cases feed damaged or lying input
 * and check both the refusal and, mostly, a word of its error message. Small helpers patch the
 * size fields of otherwise valid images, so that one fact at a time is wrong. Memory and stderr
 * are watched around some calls to show that a refusal came early.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdio>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>

#include "BundleTestSupport.h"
#include "orvel/GameObject.h"
#include "orvel/Prefab.h"
#include "orvel/Scene.h"
#include "orvel/assets/AudioClip.h"
#include "orvel/assets/Shader.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/bundle/BundleWriter.h"
#include "tests/support/StderrCapture.h"

using namespace orvel;
using bundletest::BundleTest;
using bundletest::ReadAll;

namespace {

// The reflected CRC-32 that PNG chunks carry, over the bytes from `from` up to but not including
// `to`. A patched header needs a matching sum, or the decoder could refuse it for that instead of
// its size.
uint32_t Crc32(const std::string& bytes, size_t from, size_t to) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = from; i < to; ++i) {
        crc ^= uint8_t(bytes[i]);
        // 0u - (crc & 1u) is all ones for an odd crc and zero for an even one, so the polynomial
        // is mixed in only when a set bit is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Four bytes per pixel, stepping by 7 modulo 256. As 7 is odd, no value repeats within 256 bytes,
// so swapped channels or rows show up; 3 x 2 gives 24 bytes, 0 to 161.
std::vector<uint8_t> Checker(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7);
    return px;
}

class AssetBundleTest : public BundleTest {
protected:
    // Returns the full path of a bundle with six entries; the round-trip test counts them, so an
    // entry added here changes its totals. The checks are EXPECT because ASSERT does not compile
    // in a function that returns a value.
    std::string WriteSample(const std::string& file = "sample.orvel3d") {
        BundleWriter w("actor/hero.orvel3d");
        EXPECT_TRUE(w.AddAsset("Hero.prefab", bundletest::kHeroPrefab));
        EXPECT_TRUE(w.AddAsset("Game.lua", "return 42\n"));
        EXPECT_TRUE(w.AddAsset("1001.png", Texture2D::EncodePng(3, 2, Checker(3, 2))));
        // 800 interleaved floats in 2 channels are 400 frames, which at 8000 Hz last 0.05 s, the
        // figures the round trip expects.
        EXPECT_TRUE(w.AddAsset("hit.wav", AudioClip::EncodeWav(2, 8000, std::vector<float>(800, 0.25f))));
        EXPECT_TRUE(w.AddAsset("Outline.shader", R"({"name": "Custom/Outline", "supported": true})"));
        EXPECT_TRUE(w.AddAsset("ShaderVariants.shadervariants",
                               R"({"variants": [{"shader": "Custom/Outline", "keywords": ["RIM"]}]})"));
        std::string error;
        EXPECT_TRUE(w.Write(Path(file), error)) << error;
        return Path(file);
    }
};

TEST_F(AssetBundleTest, RoundTripFromFileAndMemory) {
    std::string path = WriteSample();
    for (bool fromMemory : {false, true}) {
        SCOPED_TRACE(fromMemory ? "memory" : "file");
        auto bundle = fromMemory ? AssetBundle::LoadFromMemory(ReadAll(path)) : AssetBundle::LoadFromFile(path);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->bundleName(), "actor/hero.orvel3d");
        EXPECT_FALSE(bundle->isStreamedSceneAssetBundle());

        auto hero = bundle->LoadAsset<Prefab>("Hero");
        ASSERT_TRUE(hero);
        EXPECT_EQ(hero->kind(), "GameObject");
        EXPECT_EQ(hero->root().tag, "Player");
        ASSERT_EQ(hero->root().children.size(), 1u);
        EXPECT_EQ(hero->root().components.at(0).type->name, "SpinCtrl");

        auto script = bundle->LoadAsset<TextAsset>("Game.lua");  // by file name, as the script reader asks
        ASSERT_TRUE(script);
        EXPECT_EQ(script->text(), "return 42\n");

        auto icon = std::dynamic_pointer_cast<Texture2D>(bundle->LoadAsset("1001", "Texture2D"));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->width(), 3);
        EXPECT_EQ(icon->height(), 2);
        EXPECT_EQ(icon->pixels(), Checker(3, 2));

        auto clip = bundle->LoadAsset<AudioClip>("HIT");  // names are case-insensitive
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->channels(), 2);
        EXPECT_EQ(clip->frequency(), 8000);
        EXPECT_EQ(clip->samples(), 400);
        EXPECT_FLOAT_EQ(clip->length(), 0.05f);
        EXPECT_NEAR(clip->data()[0], 0.25f, 1e-3);

        // Pointers are compared, so an equal but separately built object would fail; the bare name
        // and the path with folder and extension must reach the same entry.
        EXPECT_EQ(bundle->LoadAsset("Hero"), bundle->LoadAsset("assets/Hero.prefab"));  // one object per entry
        EXPECT_FALSE(bundle->LoadAsset("Hero", "Texture2D"));                          // kind filter
        EXPECT_FALSE(bundle->LoadAsset("Missing"));
        EXPECT_EQ(bundle->LoadAllAssets().size(), 6u);
        EXPECT_EQ(bundle->LoadAllAssets("Shader").size(), 1u);
        EXPECT_TRUE(Shader::Find("Custom/Outline"));
        auto variants = bundle->LoadAsset<ShaderVariantCollection>("ShaderVariants");
        ASSERT_TRUE(variants);
        EXPECT_EQ(variants->variantCount(), 1);
        variants->WarmUp();
        EXPECT_TRUE(variants->isWarmedUp());
    }
}

TEST_F(AssetBundleTest, UnloadClosesTheBundleAndKeepsTakenObjects) {
    // The count belongs to the whole process, so the test compares it with its value before the
    // load rather than with zero.
    size_t before = AssetBundle::OpenCount();
    auto bundle = AssetBundle::LoadFromFile(WriteSample());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(AssetBundle::OpenCount(), before + 1);
    auto hero = bundle->LoadAsset<Prefab>("Hero");
    bundle->Unload(false);
    EXPECT_FALSE(bundle->loaded());
    EXPECT_EQ(AssetBundle::OpenCount(), before);
    EXPECT_FALSE(bundle->LoadAsset("Hero"));
    ASSERT_TRUE(hero);
    // The copy is made after the unload, and its speed of 4.5 comes from kHeroPrefab, so a prefab
    // must not need its bundle any more.
    GameObject* copy = Instantiate(*hero);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetComponent<bundletest::SpinCtrl>()->speed, 4.5);
    bundle->Unload(true);  // a second unload is harmless
}

// A swarm holds thousands of bundles: a loaded bundle keeps no file open between reads, and a
// file rewritten under it is refused rather than read against the old index.
TEST_F(AssetBundleTest, FileBundleHoldsNoDescriptorAndRefusesAChangedFile) {
    // Listing /proc/self/fd opens a descriptor of its own, which is counted in each call and so
    // cancels out when two counts are compared.
    auto openFiles = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}); };
    std::string path = WriteSample();
    auto before = openFiles();
    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(openFiles(), before);
    ASSERT_TRUE(bundle->LoadAsset<Prefab>("Hero"));
    ASSERT_TRUE(bundle->LoadBytes("Game.lua"));
    EXPECT_EQ(openFiles(), before);

    std::string bytes = ReadAll(path);
    std::filesystem::remove(path);
    // The old bytes keep their offsets, so Game.lua would still read correctly: the refusal has to
    // come from noticing the change. The stream is a temporary, closed at the end of this
    // statement, so the new file is complete before the next read.
    std::ofstream(path, std::ios::binary) << bytes << "tail";  // another file in its place
    std::string errors;
    uint64_t listener = Log::AddListener([&](LogLevel, std::string_view line) { errors += std::string(line) + "\n"; });
    EXPECT_FALSE(bundle->LoadBytes("Game.lua"));
    Log::RemoveListener(listener);
    EXPECT_NE(errors.find("changed on disk since the bundle was opened"), std::string::npos) << errors;
    EXPECT_TRUE(bundle->LoadAsset<Prefab>("Hero"));  // taken before: still there
}

// Clients of one process whose bundles hold the same music share one decoding of it, each with a
// clip of its own; a write goes to the writer's copy only, and other content is never taken for it.
TEST_F(AssetBundleTest, SameAudioInTwoBundleFilesIsDecodedOnceAndCopiedOnWrite) {
    std::string first = WriteSample("first.orvel3d");
    std::string second = Path("second.orvel3d");
    std::filesystem::copy_file(first, second);
    BundleWriter other("actor/hero.orvel3d");
    // Same bundle name, entry name, format and length as the sample, with only the sample values
    // different, so sharing based on anything but content would hand out the wrong sound.
    ASSERT_TRUE(other.AddAsset("hit.wav", AudioClip::EncodeWav(2, 8000, std::vector<float>(800, -0.5f))));
    std::string error;
    ASSERT_TRUE(other.Write(Path("other.orvel3d"), error)) << error;

    auto a = AssetBundle::LoadFromFile(first)->LoadAsset<AudioClip>("hit");
    auto b = AssetBundle::LoadFromFile(second)->LoadAsset<AudioClip>("hit");
    auto c = AssetBundle::LoadFromFile(Path("other.orvel3d"))->LoadAsset<AudioClip>("hit");
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a, b);
    // as_const keeps these accesses read-only, so that looking at the buffers cannot count as a
    // write. Equal addresses prove one shared buffer, which equal values would not.
    EXPECT_EQ(std::as_const(*a).data().data(), std::as_const(*b).data().data());
    EXPECT_NE(std::as_const(*a).data().data(), std::as_const(*c).data().data());
    EXPECT_EQ(std::as_const(*c).data().front(), -0.5f);

    const float loud[2] = {1.0f, 1.0f};
    ASSERT_TRUE(a->SetData(loud, 0));
    EXPECT_FALSE(a->sharesSamples());
    EXPECT_EQ(std::as_const(*a).data().front(), 1.0f);
    EXPECT_EQ(std::as_const(*b).data().front(), 0.25f);
    EXPECT_TRUE(b->sharesSamples());
}

TEST_F(AssetBundleTest, BackgroundOpenReportsProgressAndFailures) {
    std::string path = WriteSample();
    auto request = AssetBundleCreateRequest::LoadFromFileAsync(path);
    ASSERT_TRUE(RunUntilDone([&] { return request->isDone(); }));
    EXPECT_FLOAT_EQ(request->progress(), 1.0f);
    ASSERT_TRUE(request->assetBundle());
    EXPECT_EQ(request->assetBundle(), request->assetBundle());
    EXPECT_TRUE(request->assetBundle()->LoadAsset("Hero"));

    auto fromMemory = AssetBundleCreateRequest::LoadFromMemoryAsync(ReadAll(path));
    ASSERT_TRUE(RunUntilDone([&] { return fromMemory->isDone(); }));
    EXPECT_TRUE(fromMemory->assetBundle());

    // A flipped byte inside an entry's data passes the index check but fails the full read.
    std::string bytes = ReadAll(path);
    size_t at = bytes.find("return 42");
    if (at == std::string::npos) at = bytes.size() / 2;
    // XOR with a nonzero value changes a byte whatever it held; on the plain text, the t of return
    // (0x74) becomes a full stop (0x2e).
    bytes[at + 2] ^= 0x5a;
    auto corrupt = AssetBundleCreateRequest::LoadFromMemoryAsync(bytes);
    ASSERT_TRUE(RunUntilDone([&] { return corrupt->isDone(); }));
    EXPECT_FALSE(corrupt->assetBundle());
    EXPECT_FALSE(corrupt->error().empty());

    auto missing = AssetBundleCreateRequest::LoadFromFileAsync(Path("none.orvel3d"));
    ASSERT_TRUE(RunUntilDone([&] { return missing->isDone(); }));
    EXPECT_FALSE(missing->assetBundle());
}

TEST_F(AssetBundleTest, SceneBundleServesItsScenesWhileLoaded) {
    BundleWriter w("1/sen/field.orvel3d");
    ASSERT_TRUE(w.AddScene("Field", R"({"objects": [{"name": "Ground"}, {"name": "Gate", "components": [
        {"type": "SpinCtrl", "fields": {"speed": 2}}]}]})"));
    std::string error;
    ASSERT_TRUE(w.Write(Path("field.orvel3d"), error)) << error;
    auto bundle = AssetBundle::LoadFromFile(Path("field.orvel3d"));
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->isStreamedSceneAssetBundle());
    // The scene was added as Field, so this and the load below also check that case is ignored.
    EXPECT_TRUE(bundle->HasScene("field"));

    auto op = SceneManager::LoadSceneAsync("field");
    ASSERT_TRUE(op);
    ASSERT_TRUE(engine->RunUntil([&] { return op->isDone(); }, 100));
    EXPECT_TRUE(op->error().empty()) << op->error();
    EXPECT_TRUE(GameObject::Find("Gate"));

    bundle->Unload(false);
    auto after = SceneManager::LoadSceneAsync("field");
    // After the unload a null operation and one that ends with an error are both accepted, so null
    // is tested before anything is read from it.
    engine->RunUntil([&] { return !after || after->isDone(); }, 100);
    EXPECT_TRUE(!after || !after->error().empty());
}

TEST_F(AssetBundleTest, ManifestDependenciesAndVariants) {
    std::string error;
    auto manifest = AssetBundleManifest::Parse("AssetBundleManifest", AssetBundleManifest::ToJson({
        {"a.orvel3d", {"b.orvel3d", "c.orvel3d"}, ""},
        {"b.orvel3d", {"d.orvel3d"}, ""},
        {"c.orvel3d", {"d.orvel3d"}, ""},
        {"d.orvel3d", {}, ""},
        {"ui/bag.hd.orvel3d", {"d.orvel3d"}, "hd"},
        {"ui/bag.sd.orvel3d", {}, "sd"},
    }), error);
    ASSERT_TRUE(manifest) << error;
    // Dependencies come before what needs them: a leads to b and b to d, so d is listed first,
    // then b, then c. d appears once though both b and c need it, and a itself is left out.
    EXPECT_EQ(manifest->GetAllDependencies("a.orvel3d"), (std::vector<std::string>{"d.orvel3d", "b.orvel3d", "c.orvel3d"}));
    EXPECT_EQ(manifest->GetDirectDependencies("a.orvel3d"), (std::vector<std::string>{"b.orvel3d", "c.orvel3d"}));
    EXPECT_TRUE(manifest->GetAllDependencies("d.orvel3d").empty());
    EXPECT_TRUE(manifest->GetAllDependencies("unknown.orvel3d").empty());
    EXPECT_EQ(manifest->GetAllAssetBundlesWithVariant(),
              (std::vector<std::string>{"ui/bag.hd.orvel3d", "ui/bag.sd.orvel3d"}));
    EXPECT_EQ(manifest->GetAllAssetBundles().size(), 6u);

    struct Bad {
        const char* json;
        const char* why;
    } cases[] = {
        {R"({"bundles": [{"name": "a", "dependencies": ["b"]}, {"name": "b", "dependencies": ["a"]}]})", "cycle"},
        {R"({"bundles": [{"name": "a", "dependencies": ["a"]}]})", "cycle"},
        {R"({"bundles": [{"name": "a", "dependencies": ["zz"]}]})", "unknown"},
        {R"({"bundles": [{"name": "a", "dependencies": "b"}]})", "not a list"},
        {R"({"bundles": [{"name": 5}]})", "name"},
        {R"({"bundles": [{"name": "../x"}]})", "bad"},
        {R"({"bundles": [{"name": "a"}, {"name": "a"}]})", "repeated"},
        {R"([1, 2])", "expected"},
        {R"({"bundles": )", "expected"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Neighbouring cases expect the same word, so a message left from the one before could
        // hide a silent refusal.
        error.clear();
        EXPECT_FALSE(AssetBundleManifest::Parse("m", c.json, error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST_F(AssetBundleTest, DecodersRefuseBadMedia) {
    std::string error;
    std::string png = Texture2D::EncodePng(4, 4, Checker(4, 4));
    EXPECT_FALSE(Texture2D::DecodePng("x", png.substr(0, png.size() / 2), error));
    EXPECT_FALSE(Texture2D::DecodePng("x", "not a png", error));
    // A header claiming 100000 x 100000 pixels is refused before any allocation.
    std::string huge = png;
    // Width and height start at 16 and 20: 8 bytes of signature, 4 of chunk length, 4 of chunk
    // type, then two 4-byte numbers, high byte first. 0x000186a0 is 100000.
    for (int i : {16, 20}) {
        huge[i] = 0, huge[i + 1] = 0x01, huge[i + 2] = char(0x86), huge[i + 3] = char(0xa0);
    }
    uint32_t crc = Crc32(huge, 12, 29);  // IHDR type and data, so only the size is wrong
    for (int k = 0; k < 4; ++k) huge[29 + k] = char(crc >> (24 - 8 * k));
    error.clear();
    EXPECT_FALSE(Texture2D::DecodePng("x", huge, error));
    EXPECT_NE(error.find("out of range"), std::string::npos) << error;
    EXPECT_FALSE(AudioClip::DecodeWav("x", "RIFF....WAVEfmt ", error));
    EXPECT_FALSE(AudioClip::DecodeWav("x", "", error));
}

TEST_F(AssetBundleTest, PngClaimingMorePixelsThanItsDataHoldsCostsNoMemory) {
    // 8192 x 8192 is within the limit, but 40 bytes of image data cannot hold it.
    std::string png = Texture2D::EncodePng(4, 4, Checker(4, 4));
    for (int i : {16, 20}) png[i] = 0, png[i + 1] = 0, png[i + 2] = 0x20, png[i + 3] = 0;
    uint32_t crc = Crc32(png, 12, 29);
    for (int k = 0; k < 4; ++k) png[29 + k] = char(crc >> (24 - 8 * k));
    long before = bundletest::PeakResidentBytes();
    std::string error;
    EXPECT_FALSE(Texture2D::DecodePng("x", png, error));
    EXPECT_NE(error.find("too little image data"), std::string::npos) << error;
    // At four bytes per pixel the claimed picture needs 256 MiB, so a decoder that filled even
    // half of it before noticing would go over the 64 MiB allowed here.
    EXPECT_LT(bundletest::PeakResidentBytes() - before, 64L << 20);
}

// A baseline JPEG of a flat grey picture, with the size in its frame header then rewritten.
std::string JpegClaiming(int width, int height) {
    std::vector<uint8_t> rgb(16 * 16 * 3, 90);
    tjhandle tj = tjInitCompress();
    // A null buffer with size zero lets TurboJPEG allocate the output, which must go back through
    // tjFree, after the copy into the string.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), 16, 0, 16, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
    std::string jpeg(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    // ff c0 marks the baseline frame header. After it come 2 bytes of length and 1 of precision,
    // so the height is at +5 and the width at +7, high byte first: 2328 is 0x0918, stored as 09
    // 18. Unlike PNG, there is no checksum to renew.
    size_t sof = jpeg.find("\xff\xc0");
    EXPECT_NE(sof, std::string::npos);
    jpeg[sof + 5] = char(height >> 8), jpeg[sof + 6] = char(height);
    jpeg[sof + 7] = char(width >> 8), jpeg[sof + 8] = char(width);
    return jpeg;
}

TEST_F(AssetBundleTest, JpegClaimingMorePixelsThanItsDataHoldsCostsNoMemory) {
    // Within the pixel limit and the icons' side limit, but a few hundred bytes cannot hold them;
    // through the texture loader and the icon path alike.
    for (auto [w, h] : {std::pair{4096, 4096}, {2328, 8192}}) {
        std::string jpeg = JpegClaiming(w, h);
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", " + std::to_string(jpeg.size()) + " bytes");
        long before = bundletest::PeakResidentBytes();
        std::string error;
        EXPECT_FALSE(Texture2D::DecodeJpeg("x", jpeg, error));
        EXPECT_NE(error.find("too little image data"), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(Texture2D::DecodeImage("x", jpeg, error, 8192));
        EXPECT_NE(error.find("too little image data"), std::string::npos) << error;
        // Decoded at four bytes per pixel the two pictures take 64 MiB and about 73 MiB, both well
        // above this limit.
        EXPECT_LT(bundletest::PeakResidentBytes() - before, 32L << 20);
    }
    // The same file with its own size still decodes.
    std::string error;
    // Without this control, a mistake in how JpegClaiming builds its file could make the refusals
    // above pass for the wrong reason.
    auto small = Texture2D::DecodeJpeg("x", JpegClaiming(16, 16), error);
    ASSERT_TRUE(small) << error;
    EXPECT_EQ(small->width(), 16);
}

// A mono 32-bit float WAV of the given samples.
std::string FloatWav(const std::vector<float>& samples) {
    // WAV numbers are low byte first: 8000 is 0x1f40 and becomes 40 1f 00 00. The braces build the
    // string from a list of chars, so zero bytes are kept.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string data(samples.size() * 4, '\0');
    std::memcpy(data.data(), samples.data(), data.size());
    // Format tag 3 is IEEE float, then one channel, 8000 frames and 32000 bytes a second (8000 x
    // 4), 4 bytes a frame and 32 bits a sample.
    std::string fmt = u16(3) + u16(1) + u32(8000) + u32(32000) + u16(4) + u16(32);
    std::string body = "WAVEfmt " + u32(uint32_t(fmt.size())) + fmt + "fact" + u32(4) + u32(uint32_t(samples.size())) +
                       "data" + u32(uint32_t(data.size())) + data;
    return "RIFF" + u32(uint32_t(body.size())) + body;
}

TEST_F(AssetBundleTest, SoundsThatAreNoWavAreRefusedWithoutProbingOtherFormats) {
    // MPEG audio frame headers over junk, as a voice download of the wrong kind might be: the
    // MP3 decoder behind libsndfile's probe would print its complaints on stderr.
    uint32_t seed = 1;
    // The seed is fixed, so each run gets the same junk, and captured by reference, so successive
    // calls continue the sequence rather than repeat it.
    auto noise = [&](int n) {
        std::string out;
        for (int k = 0; k < n; ++k) out += char((seed = seed * 1103515245u + 12345u) >> 24);
        return out;
    };
    // The explicit length of 10 keeps the zero bytes; without it the string would end after four
    // characters.
    std::string tagged = std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10);
    // 4 header bytes plus 413 of noise make 417, the frame length this header announces, so each
    // next header sits where an MP3 decoder looks for it.
    for (int i = 0; i < 40; ++i) tagged += "\xff\xfb\x90\x64" + noise(413);
    std::string frameThenNoise = "\xff\xfb\x90\x64" + noise(20000);
    for (const std::string& bytes : {tagged, frameThenNoise, std::string("RIFF\x10\x00\x00\x00WAVX") + noise(64)}) {
        std::string error;
        std::string printed = ::test::StderrOf([&] { EXPECT_FALSE(AudioClip::DecodeWav("x", bytes, error)); });
        EXPECT_EQ(printed, "");
        EXPECT_NE(error.find("not a WAV file"), std::string::npos) << error;
    }
}

TEST_F(AssetBundleTest, FloatWavSamplesAreClampedAndNaNIsSilence) {
    float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::string error;
    auto clip = AudioClip::DecodeWav("x", FloatWav({0.5f, 2.5f, inf, nan, -7.0f, -inf, -1.0f}), error);
    ASSERT_TRUE(clip) << error;
    // 2.5 and inf land on 1, -7 and -inf on -1, and values in range stay as they are. NaN needs
    // handling of its own, since comparisons with it are false and a plain clamp may let it
    // through.
    EXPECT_EQ(clip->data(), (std::vector<float>{0.5f, 1.0f, 1.0f, 0.0f, -1.0f, -1.0f, -1.0f}));
}

}  // namespace
