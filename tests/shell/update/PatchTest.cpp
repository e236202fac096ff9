// The patch list format and the client's side of a patch: rebuilding a file from its local copy,
// and every way a patch can fail to be the one for that copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/config/Util.h"
#include "shell/update/PatchApply.h"
#include "shell/update/PatchList.h"
#include "tests/support/NginxServer.h"
#include "tools/gameshell-pack/DeltaBuilder.h"

namespace fs = std::filesystem;

namespace {

// Well-formed digests of 32 lowercase characters that belong to no content. The list code compares
// them as text, so they need not match real bytes.
const std::string kA(32, 'a'), kB(32, 'b'), kC(32, 'c');

TEST(PatchList, LinesThatAreNotAPatchAreLeftOutAndTheRestStand) {
    struct Case {
        const char* line;
        // True expects one entry and no error; false expects no entry and one error. In both cases
        // the list itself stays known, so one bad line does not discard the others.
        bool taken;
    };
    const Case cases[] = {
        {"lua/x.orvel3d|" "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|12", true},
        {"../x|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|12", false},      // leaves the folder
        {"x|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|12", false},         // digest case
        {"x|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|12", false},         // base is target
        {"x|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|0", false},          // empty patch
        {"x|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|-3", false},
        {"x|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", false},            // three fields
        {"x|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|12|0", false},       // five
    };
    for (const Case& c : cases) {
        // The header ends in CRLF and an empty line follows, so each case also shows that neither
        // of these counts as an error.
        PatchList list = ParsePatchList(std::string(kPatchListHeader) + "\r\n\n" + c.line + "\n");
        EXPECT_TRUE(list.known) << c.line;
        EXPECT_EQ(list.patches.size(), c.taken ? 1u : 0u) << c.line;
        EXPECT_EQ(list.errors.size(), c.taken ? 0u : 1u) << c.line;
    }
    // A list of another format is not read at all.
    PatchList other = ParsePatchList("gameshell-patches|2\nx|" + kA + "|" + kB + "|12\n");
    // The record under this header is well formed, so the header alone keeps it out. A reader has
    // to check known before it takes an empty patches as "nothing to patch".
    EXPECT_FALSE(other.known);
    EXPECT_TRUE(other.patches.empty());
}

TEST(PatchList, WrittenListsReadBackAndFindTheirPatchByNameBaseAndTarget) {
    // The entries go in unsorted and come out ordered by name, then by base digest: a from kA, a
    // from kC, then z. One name may have several patches, one for each base a client may hold.
    std::string text = WritePatchList({{"z", kA, kB, 5}, {"a", kC, kB, 7}, {"a", kA, kB, 9}});
    EXPECT_EQ(text, std::string(kPatchListHeader) + "\na|" + kA + "|" + kB + "|9\na|" + kC + "|" + kB + "|7\nz|" + kA + "|" + kB +
                        "|5\n");
    PatchList list = ParsePatchList(text);
    ASSERT_EQ(list.patches.size(), 3u);
    ASSERT_NE(FindPatch(list, "a", kC, kB), nullptr);
    EXPECT_EQ(FindPatch(list, "a", kC, kB)->size, 7);
    EXPECT_EQ(FindPatch(list, "a", kC, kA), nullptr);  // a patch to other bytes than the file list's
    EXPECT_EQ(FindPatch(list, "b", kA, kB), nullptr);
    // The base digest is part of the path, so patches for the same file from different bases do
    // not overwrite each other on the server.
    EXPECT_EQ(PatchPath("lua64/x.orvel3d", kA), "patches/lua64/x.orvel3d." + kA + ".zst");
}

class ApplyPatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = test::RandomBytes(300000, 7);
        // 100 bytes in the middle give way to 20, so the target is 299920 bytes long. Everything
        // after the change sits 80 bytes earlier than in the base, and the patch has to cope with
        // that shift.
        target_ = base_.substr(0, 150000) + "one function changed" + base_.substr(150100);
        std::string error;
        ASSERT_TRUE(pack::MakePatch(base_, target_, patch_, error)) << error;
        // Random bytes hardly compress, so a patch this small must take nearly all of the target
        // from the base.
        ASSERT_LT(patch_.size(), 1000u);  // the point of it
        test::WriteFile(file_, base_);
        test::WriteFile(patchFile_, patch_);
    }
    PatchOutcome Apply(const std::string& baseMd5, const std::string& targetMd5, int64_t size) {
        return ApplyPatch(file_, patchFile_, baseMd5, targetMd5, size);
    }
    // The matching call: both digests and the size come from the real contents. The failure cases
    // use the overload above to get one of them wrong.
    PatchOutcome Apply() { return Apply(Util::md5(base_), Util::md5(target_), int64_t(target_.size())); }
    // The file is as it was, and nothing is left beside it.
    void ExpectUntouched() {
        EXPECT_EQ(test::ReadFile(file_), base_);
        EXPECT_FALSE(fs::exists(file_ + kPatchedSuffix));
    }

    // Must stay declared before the paths below, whose initializers use it; members are
    // initialized in declaration order.
    test::TempDir dir_;
    std::string file_ = dir_ / "data/lua/x.orvel3d", patchFile_ = dir_ / "data/lua/x.orvel3d.patch";
    std::string base_, target_, patch_;
};

TEST_F(ApplyPatchTest, ThePatchRebuildsTheFileInPlace) {
    // The file goes from base_ to target_ under its own name, and the temporary copy with
    // kPatchedSuffix must be gone afterwards.
    PatchOutcome out = Apply();
    ASSERT_TRUE(out.ok()) << out.message;
    EXPECT_EQ(test::ReadFile(file_), target_);
    EXPECT_FALSE(fs::exists(file_ + kPatchedSuffix));
}

TEST_F(ApplyPatchTest, APatchThatIsNotForTheseBytesChangesNothing) {
    using Kind = PatchOutcome::Kind;
    struct Case {
        const char* what;
        std::string patch;
        std::string baseMd5, targetMd5;
        int64_t size;
        Kind kind;
    };
    std::string flipped = patch_;
    // Flipping one bit with XOR always yields a different byte, whatever value was there, so the
    // patch is sure to be damaged.
    flipped[flipped.size() / 2] ^= 0x40;
    const std::string baseMd5 = Util::md5(base_), targetMd5 = Util::md5(target_);
    const int64_t size = int64_t(target_.size());
    const Case cases[] = {
        {"the local copy is not the base", patch_, Util::md5("other"), targetMd5, size, Kind::BaseMismatch},
        {"a byte of the patch flipped", flipped, baseMd5, targetMd5, size, Kind::BadPatch},
        {"the patch cut short", patch_.substr(0, patch_.size() - 9), baseMd5, targetMd5, size, Kind::BadPatch},
        {"bytes after the patch", patch_ + "junk", baseMd5, targetMd5, size, Kind::BadPatch},
        {"not a patch at all", "<html>404</html>", baseMd5, targetMd5, size, Kind::BadPatch},
        {"the list has other bytes", patch_, baseMd5, Util::md5("other"), size, Kind::TargetMismatch},
        {"the list has a smaller size", patch_, baseMd5, targetMd5, size - 1, Kind::BadPatch},
        {"the list has a larger size", patch_, baseMd5, targetMd5, size + 1, Kind::TargetMismatch},
    };
    for (const Case& c : cases) {
        // Only the patch file is written anew for each case. The local copy comes from SetUp, so
        // each case relies on the earlier ones having left it alone, which ExpectUntouched checks.
        test::WriteFile(patchFile_, c.patch);
        PatchOutcome out = Apply(c.baseMd5, c.targetMd5, c.size);
        // The kind tells which stage failed. A wrong base digest gives BaseMismatch, a damaged
        // patch or one whose output exceeds the listed size gives BadPatch, and a rebuilt file
        // that differs from the list in digest or is shorter than listed gives TargetMismatch.
        EXPECT_EQ(out.kind, c.kind) << c.what << ": " << out.message;
        ExpectUntouched();
    }
}

TEST_F(ApplyPatchTest, LinksInTheDataFolderAreNeitherReadNorWrittenThrough) {
    // A link planted under the temporary name: the write does not follow it.
    test::WriteFile(dir_ / "outside", "kept");
    fs::create_symlink(dir_ / "outside", file_ + kPatchedSuffix);
    // The occupied temporary name ends the attempt as a write failure, and neither the link's
    // target nor the local copy changes.
    EXPECT_EQ(Apply().kind, PatchOutcome::Kind::Write);
    EXPECT_EQ(test::ReadFile(dir_ / "outside"), "kept");
    EXPECT_EQ(test::ReadFile(file_), base_);
    // Cleared so that this link cannot be what stops the second half of the test.
    fs::remove(file_ + kPatchedSuffix);
    // The local copy itself a link (to the right bytes, even): not taken as the base.
    test::WriteFile(dir_ / "base", base_);
    // The regular file has to go first, because create_symlink fails on a path that exists.
    fs::remove(file_);
    fs::create_symlink(dir_ / "base", file_);
    EXPECT_EQ(Apply().kind, PatchOutcome::Kind::BaseMismatch);
    EXPECT_EQ(test::ReadFile(dir_ / "base"), base_);
}

}  // namespace
