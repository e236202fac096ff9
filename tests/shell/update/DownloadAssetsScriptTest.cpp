/*
 * Checks that DownloadAssets(2) reports through the script functions ResMgr.OnProgress and
 * ResMgr.OnDownload, with one file fetched from a local content server.
 */
#include <gtest/gtest.h>

#include "shell/update/DownloadManager.h"
#include "shell/config/Util.h"
#include "tests/shell/script/ScriptHostFixture.h"
#include "tests/support/EngineLoop.h"
#include "tests/support/NginxServer.h"
#include "tools/gameshell-devserver/ContentServer.h"

namespace {

using DownloadAssetsScripts = scripttest::ScriptHost;

TEST_F(DownloadAssetsScripts, TheSecondPackageReportsToResMgr) {
    test::TempDir dir;
    std::string bytes = test::RandomBytes(300000, 8);
    test::WriteFile(dir / "www/2/a.orvel3d", bytes);
    ContentServerOptions o;
    o.root = dir / "www";
    ContentServer server(o);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    // Only the first progress call is kept, because how many follow depends on timing. Of its four
    // arguments the second is the byte total and the fourth the file count, so one file of 300000
    // bytes gives "p:300000,1".
    Eval("ResMgr = {} calls = '' function ResMgr.OnProgress(a, b, c, d) if calls == '' then calls = 'p:' .. b .. ',' .. d end end "
         "function ResMgr.OnDownload(ok) calls = calls .. ';d:' .. tostring(ok) end");
    auto* downloads = AppFacade::Instance().AddManager<DownloadManager>("DownloadManager");
    ResFileInfo f;
    f.name = "2/a.orvel3d";
    f.md5 = Util::md5(bytes);
    f.size = int64_t(bytes.size());
    f.fileUrl = "http://127.0.0.1:" + std::to_string(server.port()) + "/2/a.orvel3d";
    f.localfile = dir / "data/2/a.orvel3d";
    // The hook supplies the file list that DownloadAssets asks for, so it must be set before that
    // call.
    DownloadManager::Hooks().secondPackage = [f] { return std::vector<ResFileInfo>{f}; };
    downloads->DownloadAssets(2);
    ASSERT_TRUE(test::StepUntil(*engine, [&] { return Eval("return calls").find(";d:") != std::string::npos; }));
    EXPECT_EQ(Eval("return calls"), "p:300000,1;d:true");
}

}  // namespace
