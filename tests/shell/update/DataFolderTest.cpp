// The guard of one pass over a list remembers its folders and resolves a plain folder from its
// parent; its verdicts must still be those of resolving every path in full.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/update/DataFolder.h"
#include "UpdateTestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(DataFolderGuard, AgreesWithAFullResolutionOfEveryPath) {
    test::TempDir dir;
    const std::string root = dir / "data/gameshell/";
    const std::string outside = dir / "outside/";
    test::WriteFile(outside + "secret", "s");
    test::WriteFile(outside + "deep/secret", "s");
    test::WriteFile(root + "a/b/c/file", "f");
    test::WriteFile(root + "a/regular", "r");
    fs::create_symlink(root + "a", root + "in-link");                   // a folder link that stays inside
    fs::create_symlink(outside, root + "a/b/out-link");                 // deep in plain folders, it leaves
    fs::create_symlink(root + "a/b", outside + "back-link");            // outside, pointing back in
    fs::create_symlink(outside + "deep", root + "a/b/c/deep-out");
    fs::create_symlink("../../../../outside", root + "a/b/c/relative-out");
    fs::create_symlink(root + "a/b/c/file", root + "a/b/file-link");    // a file link inside
    fs::create_symlink(outside + "secret", root + "a/b/c/secret-link");  // a file link that leaves
    const std::vector<std::string> names = {
        "a/b/c/file",          "a/b/c/missing",           "a/b/file-link",          "a/b/c/secret-link",
        "a/b/out-link/secret", "a/b/out-link/deep/secret", "a/b/out-link/back-link/c/file",
        "a/b/c/deep-out/secret", "a/b/c/relative-out/secret", "in-link/b/c/file",    "in-link/b/out-link/secret",
        "a/./b/c/file",        "a/b/../b/c/file",         "a/b/../../../outside/secret", "a//b/c/file",
        "new/deeper/file",     "new/deeper/other",         "a/regular/below",        "file-at-the-top",
    };
    // Twice through one guard: in the list's order, and backwards, so that a folder is met both
    // before and after the folders above it.
    for (bool backwards : {false, true}) {
        data_folder::Guard guard(root);
        for (size_t k = 0; k < names.size(); ++k) {
            const std::string path = root + names[backwards ? names.size() - 1 - k : k];
            std::string why;
            bool inside = guard.Prepare(path, &why);
            EXPECT_EQ(inside, data_folder::StaysInside(root, path)) << path << (backwards ? " (backwards)" : "");
            EXPECT_EQ(why.empty(), inside) << path << ": " << why;
        }
    }
    EXPECT_FALSE(fs::exists(outside + "secret/below"));
}

}  // namespace
