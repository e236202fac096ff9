// gameshell-pack delta: which files get a patch, what the list says, and patches from more than
// one earlier build side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "shell/config/Util.h"
#include "shell/update/PatchApply.h"
#include "shell/update/PatchList.h"
#include "tests/support/NginxServer.h"
#include "tools/gameshell-pack/DeltaBuilder.h"

namespace fs = std::filesystem;

namespace {

// A content build of the given files (name -> bytes), with its files.txt.
void Build(const std::string& dir, const std::map<std::string, std::string>& files) {
    std::string list = "1.0.0|1|1\n";
    for (auto& [name, bytes] : files) {
        test::WriteFile(dir + "/" + name, bytes);
        list += name + "|" + Util::md5(bytes) + "|" + std::to_string(bytes.size()) + "|0\n";
    }
    test::WriteFile(dir + "/files.txt", list);
}

TEST(Delta, ChangedFilesGetAPatchThatRebuildsThemAndEarlierBasesStayListed) {
    test::TempDir dir;
    std::string script = test::RandomBytes(60000, 3);
    std::string v1 = script, v2 = script, v3 = script;
    v2.replace(1000, 5, "two__");
    v3.replace(40000, 5, "three");
    std::string noise1 = test::RandomBytes(5000, 8), noise2 = test::RandomBytes(5000, 9);
    Build(dir / "1", {{"lua/a.orvel3d", v1}, {"same.bin", "same"}, {"noise.bin", noise1}});
    Build(dir / "2", {{"lua/a.orvel3d", v2}, {"same.bin", "same"}, {"noise.bin", noise1}});
    Build(dir / "3", {{"lua/a.orvel3d", v3}, {"same.bin", "same"}, {"noise.bin", noise2}, {"new.bin", "new"}});

    pack::DeltaReport report;
    std::string error;
    ASSERT_TRUE(pack::BuildDelta(dir / "1", dir / "3", report, error)) << error;
    // Unchanged: nothing; new: whole; changed into unrelated bytes: no patch is smaller, whole.
    EXPECT_EQ(report.patches, 1);
    EXPECT_EQ(report.whole, 2);
    ASSERT_TRUE(pack::BuildDelta(dir / "2", dir / "3", report, error)) << error;

    PatchList list = ParsePatchList(test::ReadFile(dir / "3/patches.txt"));
    EXPECT_TRUE(list.errors.empty());
    ASSERT_EQ(list.patches.size(), 2u);
    for (auto& [from, bytes] : std::map<std::string, std::string>{{"1", v1}, {"2", v2}}) {
        const PatchEntry* p = FindPatch(list, "lua/a.orvel3d", Util::md5(bytes), Util::md5(v3));
        ASSERT_NE(p, nullptr) << from;
        std::string patchFile = dir / ("3/" + PatchPath(p->name, p->baseMd5));
        EXPECT_EQ(int64_t(fs::file_size(patchFile)), p->size);
        EXPECT_LT(p->size, 200) << from;
        // A client holding that build's copy rebuilds the new one from it.
        test::WriteFile(dir / "client/a.orvel3d", bytes);
        PatchOutcome out = ApplyPatch(dir / "client/a.orvel3d", patchFile, p->baseMd5, p->targetMd5, int64_t(v3.size()));
        ASSERT_TRUE(out.ok()) << from << ": " << out.message;
        EXPECT_EQ(test::ReadFile(dir / "client/a.orvel3d"), v3);
    }
    // files.txt is the build's own, untouched.
    EXPECT_EQ(test::ReadFile(dir / "3/files.txt").find("patches"), std::string::npos);

    // A rebuilt file: the patches made for its earlier bytes are dropped, list and files.
    std::string v4 = v3;
    v4.replace(50000, 4, "four");
    Build(dir / "3", {{"lua/a.orvel3d", v4}, {"same.bin", "same"}, {"noise.bin", noise2}, {"new.bin", "new"}});
    ASSERT_TRUE(pack::BuildDelta(dir / "2", dir / "3", report, error)) << error;
    list = ParsePatchList(test::ReadFile(dir / "3/patches.txt"));
    ASSERT_EQ(list.patches.size(), 1u);
    EXPECT_EQ(list.patches[0].baseMd5, Util::md5(v2));
    EXPECT_FALSE(fs::exists(dir / ("3/" + PatchPath("lua/a.orvel3d", Util::md5(v1)))));
}

TEST(Delta, BuildsThatDoNotMatchTheirListsAreRefused) {
    test::TempDir dir;
    Build(dir / "1", {{"a.bin", test::RandomBytes(4000, 1)}});
    Build(dir / "2", {{"a.bin", test::RandomBytes(4000, 2)}});
    test::WriteFile(dir / "1/a.bin", "changed behind the list");
    pack::DeltaReport report;
    std::string error;
    EXPECT_FALSE(pack::BuildDelta(dir / "1", dir / "2", report, error));
    EXPECT_NE(error.find("does not match its files.txt"), std::string::npos) << error;
    EXPECT_FALSE(pack::BuildDelta(dir / "none", dir / "2", report, error));
    EXPECT_NE(error.find("holds no files.txt"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "2/patches.txt"));
}

}  // namespace
