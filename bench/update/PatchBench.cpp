// bench_patch: the demo's script-change update (one function of Logic/Game.lua changed), fetched
// three ways from nginx on loopback through the download queue:
//   whole files of the default build                    (the reference)
//   patches of the default build (deflated bundles)     (information)
//   patches of a --patchable build (stored entries)     (target: at most 10 % of the bytes)
// and the time of each. Result lines: bench/common/Bench.h.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Bench.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Prefs.h"
#include "shell/config/Util.h"
#include "shell/update/DownloadManager.h"
#include "shell/update/FileList.h"
#include "shell/update/PatchList.h"
#include "tests/support/NginxServer.h"
#include "tools/gameshell-pack/ContentBuilder.h"
#include "tools/gameshell-pack/DeltaBuilder.h"

namespace fs = std::filesystem;

namespace {

// The demo sources are taken from the source tree; main copies them twice into its temporary
// folder, so the edit never touches the originals.
const std::string kDemoSrc = std::string(GAMESHELL_SOURCE_DIR) + "/examples/demo/src";
// The one-function change the demo ships as its second content version (scripts/demo).
const std::string kFunction = "function Game.OnInitOK()\n";
// Starts with kFunction itself, so replacing kFunction by this text keeps the function's first
// line and adds one log line below it.
const std::string kChanged = kFunction + "    log(\"content 4: this line arrived through a patch\")\n";

// Builds both content versions with the same options, so that they differ only by what differs in
// the sources, then the patches from 3 to 4. BuildDelta needs both builds finished, and the first
// step that fails ends the function. Plan finds the results by the same scheme: "stored" gives
// www/stored3 and www/stored4.
bool BuildVersions(const std::string& root, const std::string& name, bool stored, std::string& error) {
    pack::BuildOptions options;
    options.stored = stored;
    if (!pack::BuildContent(root + "/src3", root + "/www/" + name + "3", error, options)) return false;
    if (!pack::BuildContent(root + "/src4", root + "/www/" + name + "4", error, options)) return false;
    pack::DeltaReport report;
    return pack::BuildDelta(root + "/www/" + name + "3", root + "/www/" + name + "4", report, error);
}

::FileList ReadList(const std::string& dir) { return ParseFileList(test::ReadFile(dir + "/files.txt"), FileListForm::Server); }

// One client's update, planned once and replayed in each timed run. Both files and bases use the
// file's localfile path, so the old bytes lie where the download will write.
struct Update {
    std::vector<ResFileInfo> files;  // the changed files
    std::map<std::string, std::string> bases;  // local path -> old bytes
    int64_t bytes = 0;               // what the queue fetches
};

// The update from build OLD to NEW of a client holding OLD, with or without NEW's patches.
Update Plan(const std::string& root, const test::NginxServer& nginx, const std::string& name, bool patches) {
    std::string oldDir = root + "/www/" + name + "3", newDir = root + "/www/" + name + "4";
    std::map<std::string, std::string> oldMd5;
    for (auto& f : ReadList(oldDir).files) oldMd5[f.name] = f.md5;
    PatchList list = ParsePatchList(test::ReadFile(newDir + "/" + kPatchListName));
    Update u;
    for (auto& f : ReadList(newDir).files) {
        // A name that is not in the old list gets an empty digest from operator[], so a new file
        // counts as changed. Files that exist only in the old build are not visited.
        if (oldMd5[f.name] == f.md5) continue;
        ResFileInfo e = f;
        e.fileUrl = nginx.Url(name + "4/" + f.name);
        e.localfile = root + "/client/" + f.name;
        // A patch is used only if it matches the name, the old digest and the new digest.
        // Otherwise, or with patches false, e.patch stays unset and the entry stands for the whole
        // file.
        if (const PatchEntry* p = FindPatch(list, f.name, oldMd5[f.name], f.md5); p && patches)
            e.patch = FilePatch{nginx.Url(name + "4/" + PatchPath(p->name, p->baseMd5)), p->baseMd5, p->size};
        u.bases[e.localfile] = test::ReadFile(oldDir + "/" + f.name);
        // Added up once e.patch is settled, and before the next line moves e away.
        u.bytes += e.fetchSize();
        u.files.push_back(std::move(e));
    }
    return u;
}

}  // namespace

int main() {
    orvel::Log::SetConsoleEnabled(false);
    test::TempDir dir;
    const int runs = bench::Runs(9);
    std::string root = dir.path();

    fs::copy(kDemoSrc, root + "/src3", fs::copy_options::recursive);
    fs::copy(kDemoSrc, root + "/src4", fs::copy_options::recursive);
    std::string game = test::ReadFile(root + "/src4/lua/Logic/Game.lua");
    size_t at = game.find(kFunction);
    if (at == std::string::npos) {
        bench::Skip("update.patch", "examples/demo/src/lua/Logic/Game.lua has no Game.OnInitOK to change");
        return 1;
    }
    // The npos check above makes this position valid. Only src4 changes; src3 stays the old
    // version.
    test::WriteFile(root + "/src4/lua/Logic/Game.lua", game.replace(at, kFunction.size(), kChanged));
    std::string error;
    // The names passed here must be the ones given to Plan below. The || stops at the first failed
    // build, so error holds that build's message.
    if (!BuildVersions(root, "deflated", false, error) || !BuildVersions(root, "stored", true, error)) {
        std::fprintf(stderr, "bench_patch: %s\n", error.c_str());
        return 1;
    }

    test::NginxServer nginx;
    // Has to come before Plan, which takes its URLs from this server.
    if (!nginx.Start(root + "/www", error)) {
        bench::Skip("update.patch", "nginx could not start: " + error);
        return 0;
    }

    orvel::EngineOptions options;
    options.fixedDelta = 1.0 / 30;
    options.app.persistentDataPath = root + "/data";
    orvel::Engine engine(options);
    auto* manager = orvel::GameObject::Create("GameManager")->AddComponent<DownloadManager>();
    int failures = 0;
    // Times one update from the call to DownloadFile until its callback. The callback captures
    // done by reference, which holds because the loop does not leave before done is set.
    auto time = [&](const Update& u) {
        return bench::MedianSeconds(
            runs,
            [&] {
                bool done = false;
                // Adds 1 for a failed update and 0 for a good one, summed over the runs of all
                // three variants.
                manager->DownloadFile(u.files, [&](bool ok) { done = true; failures += !ok; }, nullptr);
                while (!done) {
                    engine.Step();
                    // This sleep is part of the measured time: an update that takes 20 steps
                    // includes at least 20 ms of it.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            },
            [&] {
                // Puts the client back to the old version before a run. Without it, later runs
                // would start from files already updated. Clearing the Prefs also drops digests
                // cached there by earlier runs.
                fs::remove_all(root + "/client");
                for (auto& [path, bytes] : u.bases) test::WriteFile(path, bytes);
                orvel::Prefs::DeleteAll();
            });
    };
    // The first two plans cover the same files of the same build and differ only in whether
    // patches are used.
    Update whole = Plan(root, nginx, "deflated", false);
    Update deflated = Plan(root, nginx, "deflated", true);
    Update stored = Plan(root, nginx, "stored", true);
    double wholeTime = time(whole), deflatedTime = time(deflated), storedTime = time(stored);
    if (failures) std::fprintf(stderr, "bench_patch: %d updates failed\n", failures);

    auto conditions = [&](const Update& u) {
        return bench::Conditions().Add("change", "one_function_of_Logic/Game.lua").Add("files", u.files.size())
            .Add("reference", "whole_files_of_the_default_build").Add("server", "nginx_loopback").Add("runs", runs);
    };
    // The reference is the whole files of the default build, not of the stored one. If those came
    // to 50,000 B, the stored patches could take up to 5,000 B. Both figures are Plan's sums, not
    // traffic counted on the wire.
    bench::Report("update.patch.bytes", {double(stored.bytes), "B"}, bench::Figure{double(whole.bytes), "B"}, bench::AtMost(0.10),
                  conditions(stored).Add("content", "--patchable"));
    bench::Report("update.patch.bytes.deflated", {double(deflated.bytes), "B"}, bench::Figure{double(whole.bytes), "B"},
                  bench::ForInformation(), conditions(deflated).Add("content", "default"));
    // MedianSeconds gives seconds, hence the factor 1e3 for milliseconds.
    bench::Report("update.patch.time", {storedTime * 1e3, "ms"}, bench::Figure{wholeTime * 1e3, "ms"}, bench::ForInformation(),
                  conditions(stored).Add("content", "--patchable"));
    bench::Report("update.patch.time.deflated", {deflatedTime * 1e3, "ms"}, bench::Figure{wholeTime * 1e3, "ms"},
                  bench::ForInformation(), conditions(deflated).Add("content", "default"));
    // Failed updates do not suppress the result lines; they show in the message above and in the
    // exit code.
    return failures ? 1 : 0;
}
