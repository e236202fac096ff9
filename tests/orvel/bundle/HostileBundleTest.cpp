// Bundles are outside input: every malformed one must give a clear error and no object, never a
// crash. Run under -DGAMESHELL_SANITIZE=ON to catch memory faults as well.
#include <zip.h>

#include <gtest/gtest.h>

#include <random>

#include "BundleTestSupport.h"
#include "orvel/Prefab.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/bundle/BundleWriter.h"

using namespace orvel;
using bundletest::BundleTest;
using bundletest::ReadAll;

namespace {

// Valid goes through the writer, while RawZip builds archives directly with libzip, so it can hold
// entries and headers of any shape. Both hand the archive back as a string, which lets a test
// patch, cut or mutate the bytes in memory before loading them.
class HostileBundleTest : public BundleTest {
protected:
    // Puts a prefab, a text and a scene in one bundle, so tests that damage the bytes have several
    // kinds of entry to hit. A failed write is reported but does not stop the caller, since
    // EXPECT_TRUE carries on.
    std::string Valid() {
        BundleWriter w("ui/bag.orvel3d");
        w.AddAsset("BagPanel.prefab", bundletest::kHeroPrefab);
        w.AddAsset("names.txt", std::string(3000, 'n'));
        w.AddScene("bag", R"({"objects": [{"name": "Shelf"}]})");
        std::string error;
        EXPECT_TRUE(w.Write(Path("valid.orvel3d"), error)) << error;
        return ReadAll(Path("valid.orvel3d"));
    }

    // A raw archive with the given entries (name -> bytes), bypassing the writer's checks.
    std::string RawZip(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::string path = Path("raw.zip");
        int code = 0;
        // ZIP_TRUNCATE drops what an earlier call left in the same file; without it, the many
        // calls that build one case table would pile up entries in a single archive.
        zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        EXPECT_TRUE(za);
        for (auto& [name, bytes] : entries) {
            // The last argument, 0, leaves the buffer owned by the caller, and libzip does not
            // copy it. The strings in entries must therefore stay alive and unchanged until
            // zip_close has run.
            zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
            EXPECT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
        }
        // libzip reads the sources and writes the archive only here, so the file must not be read
        // back any earlier.
        EXPECT_EQ(zip_close(za), 0);
        return ReadAll(path);
    }

    // Both arguments are pasted in without escaping. That is what lets a case pass an object where
    // a list belongs, or a name such as "../up".
    static std::string Header(const std::string& assetsJson, const std::string& name = "x.orvel3d") {
        return R"({"format": "orvel3d", "version": 1, "name": ")" + name + R"(", "assets": )" + assetsJson +
               R"(, "scenes": []})";
    }

    // Opens the bytes and, when that works, reads every object: no crash either way.
    static bool OpensAndReads(const std::string& bytes) {
        // True means only that the bundle opened. Objects that fail to load afterwards do not
        // change the result.
        auto bundle = AssetBundle::LoadFromMemory(bytes);
        if (!bundle) return false;
        bundle->LoadAllAssets();
        for (auto& scene : bundle->GetAllScenePaths()) (void)scene;
        return true;
    }
};

TEST_F(HostileBundleTest, RefusedArchivesSayWhy) {
    struct Case {
        const char* label;
        std::string bytes;
        const char* why;
    };
    // A well-formed header listing one asset, assets/a.txt. The unsafe entry rows pair it with
    // that very asset, so their extra entry is the one thing left to refuse; used alone, it gives
    // the missing entry case.
    std::string ok = Header(R"([{"name": "a", "file": "assets/a.txt", "kind": "TextAsset"}])");
    // Each row pairs the bytes with a fragment the error must contain, so a refusal for some other
    // reason fails the test. An asset path pointing outside the archive is reported just like an
    // entry that is absent.
    std::vector<Case> cases = {
        {"empty", "", "not an orvel3d bundle"},
        {"not a zip", "hello, this is not an archive at all", "cannot open"},
        {"no header", RawZip({{"assets/a.txt", "a"}}), "not an orvel3d bundle"},
        {"bad json", RawZip({{"orvel3d.json", "{nope"}}), "not a JSON object"},
        {"other format", RawZip({{"orvel3d.json", R"({"format": "zip", "version": 1})"}}), "format"},
        {"newer version", RawZip({{"orvel3d.json", R"({"format": "orvel3d", "version": 9, "name": "x"})"}}), "version"},
        {"dotdot entry", RawZip({{"orvel3d.json", ok}, {"assets/a.txt", "a"}, {"../../evil.txt", "x"}}), "unsafe entry"},
        {"absolute entry", RawZip({{"orvel3d.json", ok}, {"assets/a.txt", "a"}, {"/etc/evil", "x"}}), "unsafe entry"},
        {"backslash entry", RawZip({{"orvel3d.json", ok}, {"assets/a.txt", "a"}, {"..\\evil", "x"}}), "unsafe entry"},
        {"missing asset entry", RawZip({{"orvel3d.json", ok}}), "missing entry"},
        {"asset outside", RawZip({{"orvel3d.json", Header(R"([{"name": "a", "file": "../a.txt", "kind": "TextAsset"}])")}}),
         "missing entry"},
        {"asset without kind", RawZip({{"orvel3d.json", Header(R"([{"name": "a", "file": "a"}])")}, {"a", "a"}}), "kind"},
        {"assets not a list", RawZip({{"orvel3d.json", Header(R"({"a": 1})")}}), "not a list"},
        {"unsafe bundle name", RawZip({{"orvel3d.json", Header("[]", "../up")}}), "bad name"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string error;
        EXPECT_FALSE(AssetBundle::LoadFromMemory(c.bytes, &error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST_F(HostileBundleTest, HugeClaimedSizesAreRefusedBeforeReading) {
    std::string bytes = Valid();
    // Patch the uncompressed size of every entry, in its local header and in the central
    // directory alike, to ~4 GiB.
    auto patch = [&](const char* signature, size_t offset) {
        // Walks over every 4-byte signature and overwrites the four bytes at offset, counted from
        // the start of the signature. The result reads as 0xfefefefe, or 4278124286 bytes.
        for (size_t at = bytes.find(signature, 0, 4); at != std::string::npos; at = bytes.find(signature, at + 4, 4))
            for (int k = 0; k < 4; ++k) bytes[at + offset + k] = char(0xfe);
    };
    // The uncompressed size sits 22 bytes into a local header and 24 bytes into a central
    // directory record. Patching both keeps the two copies in agreement, so a mismatch between
    // them cannot be the cause of the refusal.
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    std::string error;
    EXPECT_FALSE(AssetBundle::LoadFromMemory(bytes, &error));
    EXPECT_NE(error.find("claims"), std::string::npos) << error;
}

TEST_F(HostileBundleTest, ClaimedSizesCostNoMemoryBeforeTheDataArrives) {
    std::string bytes = RawZip({{"orvel3d.json", Header(R"([{"name": "a", "file": "assets/a.txt", "kind": "TextAsset"}])")},
                                {"assets/a.txt", "a"}});
    // The asset claims 512 MiB - 1 bytes, in its local header and in the central directory alike.
    auto claim = [&](const char* signature, size_t sizeAt, size_t nameLengthAt, size_t nameAt) {
        for (size_t at = bytes.find(signature, 0, 4); at != std::string::npos; at = bytes.find(signature, at + 4, 4)) {
            // The name length is two little-endian bytes: "assets/a.txt" has 12 characters, stored
            // as 0c 00. The uint8_t casts keep a byte of 0x80 or more from turning negative before
            // the shift.
            size_t length = uint8_t(bytes[at + nameLengthAt]) | uint8_t(bytes[at + nameLengthAt + 1]) << 8;
            // Leaves the header entry's own size alone; the bundle has to open for the asset's
            // claim to be tested.
            if (bytes.compare(at + nameAt, length, "assets/a.txt") != 0) continue;
            uint32_t size = (512u << 20) - 1;
            // Writes the lowest byte first, as zip stores numbers: 536870911 is 0x1fffffff and
            // becomes ff ff ff 1f.
            for (int k = 0; k < 4; ++k) bytes[at + sizeAt + k] = char(size >> (8 * k));
        }
    };
    claim("PK\x03\x04", 22, 26, 30);
    claim("PK\x01\x02", 24, 28, 46);
    // The peak never falls, so the baseline is taken after the archive is built and patched,
    // leaving that work out of the difference.
    long before = bundletest::PeakResidentBytes();
    std::string error;
    auto bundle = AssetBundle::LoadFromMemory(bytes, &error);
    ASSERT_TRUE(bundle) << error;
    // Unlike a claim of 0xfefefefe, this one passes at opening and fails only when the asset is
    // read, because a single byte of data stands behind it.
    EXPECT_FALSE(bundle->LoadAsset("a"));
    // Allocating and filling a buffer of the claimed size would raise the peak by about 512 MiB,
    // far over the 64 MiB allowed.
    EXPECT_LT(bundletest::PeakResidentBytes() - before, 64L << 20);
}

TEST_F(HostileBundleTest, BadObjectsYieldNoneAndTheRestStillLoads) {
    BundleWriter w("bad.orvel3d");
    w.AddAsset("Unknown.prefab", R"({"name": "U", "components": [{"type": "NoSuchCtrl"}]})");
    w.AddAsset("WrongType.prefab", R"({"name": "W", "components": [{"type": "SpinCtrl", "fields": {"speed": "fast"}}]})");
    w.AddAsset("NoField.prefab", R"({"name": "N", "components": [{"type": "SpinCtrl", "fields": {"mass": 1}}]})");
    w.AddAsset("Broken.png", "\x89PNG but not really");
    w.AddAsset("Broken.wav", "RIFF");
    w.AddAsset("Good.prefab", R"({"name": "G"})");
    std::string error;
    // The writer accepts all these payloads, so their faults come to light only when the objects
    // are loaded.
    ASSERT_TRUE(w.Write(Path("bad.orvel3d"), error)) << error;
    std::vector<std::string> logged;
    // The callback holds a reference to logged, so it has to be removed before that vector goes
    // out of scope.
    uint64_t listener = Log::AddListener([&](LogLevel level, std::string_view m) {
        if (level == LogLevel::Error) logged.emplace_back(m);
    });
    auto bundle = AssetBundle::LoadFromFile(Path("bad.orvel3d"));
    ASSERT_TRUE(bundle);
    for (const char* name : {"Unknown", "WrongType", "NoField", "Broken.png", "Broken.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(bundle->LoadAsset(name));
    }
    EXPECT_TRUE(bundle->LoadAsset("Good"));
    // Bad assets are left out of the result rather than returned as null entries, so only Good is
    // counted.
    EXPECT_EQ(bundle->LoadAllAssets().size(), 1u);
    Log::RemoveListener(listener);
    // Five failed loads give at least five errors, and LoadAllAssets may add more. Unknown is
    // loaded first, so its message comes first.
    ASSERT_GE(logged.size(), 5u);
    EXPECT_NE(logged[0].find("NoSuchCtrl"), std::string::npos) << logged[0];
}

TEST_F(HostileBundleTest, TruncatedAndMutatedBundlesNeverCrash) {
    std::string valid = Valid();
    ASSERT_TRUE(OpensAndReads(valid));
    // A zip archive ends with the record that locates its central directory. Every cut is shorter
    // than the whole and loses at least part of that record, so none may open.
    for (size_t cut = 0; cut < valid.size(); cut += 7) EXPECT_FALSE(OpensAndReads(valid.substr(0, cut))) << cut;
    // The fixed seed replays the same mutations on every run, so a failing round can be
    // reproduced.
    std::mt19937 random(1234);
    int opened = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string bytes = valid;
        int flips = 1 + int(random() % 8);
        // A round changes up to eight bytes. Positions may repeat and a random byte may equal the
        // old one, so a round can even leave the bundle intact.
        for (int f = 0; f < flips; ++f) bytes[random() % bytes.size()] = char(random());
        if (OpensAndReads(bytes)) ++opened;
    }
    // Most mutations hit compressed data or the index and are refused; a few land in slack.
    EXPECT_LT(opened, 1500);
}

}  // namespace
