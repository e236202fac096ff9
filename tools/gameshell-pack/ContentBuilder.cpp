/*
 * Turns a source folder into a folder of asset bundles with a files.txt listing them, and joins
 * such a folder with an app's own source into a folder to ship. The source is first sorted into
 * BundleSource records, then checked against content.json, and only then written. Helpers report
 * trouble by throwing through Fail; RunStaged turns that into a false result with a text. Output
 * grows in a staging folder that replaces the target as the last step, so a failed check leaves an
 * earlier build in place. The asset kinds and component types must be registered before sources
 * are checked, which both builds do first.
 */
#include "tools/gameshell-pack/ContentBuilder.h"

#include <lua.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "orvel/Assets.h"
#include "orvel/Text.h"
#include "orvel/assets/AudioClip.h"
#include "orvel/bundle/BuiltinAssetKinds.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/bundle/AssetBundle.h"
#include "orvel/bundle/BundlePaths.h"
#include "orvel/bundle/BundleWriter.h"
#include "orvel/OutsideJson.h"
#include "orvel/nav/NavMeshBuilder.h"
#include "orvel/Prefab.h"
#include "shell/boot/ShellInstall.h"
#include "shell/script/LuaManager.h"
#include "tools/gameshell-pack/UIReferences.h"

namespace pack {
namespace fs = std::filesystem;
using nlohmann::json;
using orvel::bundle::EndsWith;
using orvel::bundle::NormalizeBundleName;
using orvel::bundle::StartsWith;
using orvel::text::Lower;

namespace {

// Thrown inside the builder with a message for the user; caught at the two entry points.
struct BuildError {
    std::string message;
};
// BuildError does not derive from std::exception, so a handler has to name it. The noreturn mark
// lets callers go on after a failed check without an else branch.
[[noreturn]] void Fail(std::string message) { throw BuildError{std::move(message)}; }

// Binary mode keeps the bytes as they are on disk. An empty file gives "": streaming nothing sets
// the fail state on the string stream, which is not tested, so it does not count as an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Creates the parent folders first and overwrites a file that is already there.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) Fail("cannot write " + path.string());
}

// Works on the text of the paths without touching the disk, and gives forward slashes on any
// platform, which Folder, Leaf and the bundle names rely on.
std::string Rel(const fs::path& path, const fs::path& base) { return path.lexically_relative(base).generic_string(); }

// Every regular file under `root`, sorted by relative path. Links and odd file types are refused
// so that a source tree cannot pull in files from elsewhere.
std::vector<std::string> ListFiles(const fs::path& root) {
    std::vector<std::string> files;
    // A missing folder counts as an empty one, so lua/, assets/, scenes/, shaders/ and resources/
    // may each be left out of a source.
    if (!fs::exists(root)) return files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        std::string rel = Rel(p, root);
        // Has to come before the folder test: is_directory follows links, so a link to a folder
        // would otherwise be passed over in silence.
        if (it->is_symlink()) Fail(p.string() + " is a link; copy the file into the source folder instead");
        if (it->is_directory()) continue;
        if (!it->is_regular_file()) Fail(p.string() + " is not a regular file");
        if (p.filename().string().starts_with(".")) continue;  // editor and system files
        if (!orvel::bundle::IsSafeRelativePath(rel)) Fail(p.string() + ": unusable file name");
        files.push_back(rel);
    }
    // Directory iteration has no fixed order. Sorting makes the bundle contents, the records of
    // files.txt and the first error reported the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// "ui/main/a.png" gives "ui/main"; "a.png" gives "", which callers read as lying directly in the
// root.
std::string Folder(const std::string& rel) {
    size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}
std::string Leaf(const std::string& rel) {
    size_t slash = rel.rfind('/');
    return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

json ParseJson(const std::string& text, const std::string& what) {
    std::string error;
    json doc = orvel::ParseOutsideJson<json>(text, error);
    if (!error.empty()) Fail(what + ": not valid JSON: " + error);
    return doc;
}

// Decodes a source file the way the shell will, so that bad content fails the build rather than
// the game. Templates and scenes are loaded as node trees with the shell's own component types
// and field descriptions: an unknown key, type or field, or a value out of its range, fails here
// naming the file, the node path and the field.
// Compiles a script without running it: a syntax error fails the build, not the game.
void CheckScript(const fs::path& path, const std::string& bytes) {
    lua_State* L = luaL_newstate();
    if (!L) Fail("cannot start the Lua parser to check " + path.string());
    std::string message;
    // Loading only compiles the chunk and leaves either a function or an error text on the stack.
    // The name "=script" makes Lua report errors as "script:12: what".
    if (luaL_loadbuffer(L, bytes.data(), bytes.size(), "=script") != 0) {
        const char* text = lua_tostring(L, -1);
        // Copied into a std::string because lua_close frees the text that the pointer refers to.
        // Dropping the 7 characters of "script:" leaves "12: what", which then reads as "path:12:
        // what".
        message = text ? text : "cannot be compiled";
        if (message.starts_with("script:")) message.erase(0, 7);  // "LINE: what", the path goes before it
    }
    lua_close(L);
    if (!message.empty()) Fail(path.string() + ":" + message);
}

// Picks the check by file name: templates and scenes are parsed as node trees, scripts are
// compiled, and other kinds go through their asset loader. The results are thrown away; only
// success matters. Names are compared in lower case, so "Hero.PREFAB" is checked as a template
// too.
void CheckSource(const fs::path& path, const std::string& bytes) {
    std::string name = path.filename().string();
    std::string_view kind = orvel::AssetKindForFile(name);
    std::string lower = Lower(name);
    std::string error;
    if (EndsWith(lower, ".prefab")) {
        orvel::NodeDesc node;
        if (!orvel::ParseNode(bytes, node, error)) Fail(path.string() + ": " + error);
        return;
    }
    if (EndsWith(lower, ".scene")) {
        std::vector<orvel::NodeDesc> objects;
        if (!orvel::ParseScene(bytes, objects, error)) Fail(path.string() + ": " + error);
        return;
    }
    if (EndsWith(lower, ".lua")) return CheckScript(path, bytes);
    // Plain text has no format to be wrong in. This comes after the Lua test so that a script is
    // compiled whatever kind its name maps to.
    if (kind == "TextAsset") return;
    if (!orvel::AssetLoaders::Load(name, bytes, error)) Fail(path.string() + ": " + error);
}

// One bundle still to be written. It holds source paths rather than bytes, so files are read when
// they are scanned or packed and not kept in memory for the whole build.
struct BundleSource {
    std::string name;  // output path, "actor/hero.orvel3d"
    std::string header;
    std::vector<std::pair<std::string, fs::path>> assets;  // file name in bundle, source path
    std::vector<std::pair<std::string, fs::path>> scenes;  // scene name, source path
    std::map<std::string, fs::path> navMeshes;             // scene name -> mesh source
    bool content = true;                                   // listed in the manifest
};

struct ContentConfig {
    // In the order app, script, resource, the same order as on the first line of files.txt.
    std::string versions[3];
    std::map<std::string, std::vector<std::string>> dependencies;  // normalized bundle name -> deps
    // Keyed by full bundle name and stronger than any prefix; PriorityOf looks here first.
    std::map<std::string, int> bundlePriority;
    std::map<std::string, int> prefixPriority;
};

// Takes 0 to 1000000, so the cast to int cannot lose anything. A number written as 2.0 is refused,
// because the JSON parser keeps it as a floating-point value.
int IntField(const json& v, const std::string& what) {
    if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 1000000)
        Fail("content.json: " + what + " must be a whole number from 0");
    return int(v.get<int64_t>());
}

// Checks the settings by themselves, without looking at the source tree, which is why
// CheckContentSettings can use it on bare text. Whether the named bundles exist is tested later,
// in BuildContent.
ContentConfig ParseConfig(const std::string& text, const std::string& file) {
    json doc = ParseJson(text, file);
    if (!doc.is_object()) Fail("content.json must be a JSON object");
    ContentConfig config;
    const json versions = doc.value("versions", json());
    const char* keys[3] = {"app", "script", "resource"};
    for (int i = 0; i < 3; ++i) {
        // A missing or misshapen "versions" ends up as null here, so it is reported as a missing
        // versions.app and needs no message of its own.
        json v = versions.is_object() ? versions.value(keys[i], json()) : json();
        // The versions are joined with "|" on one line of files.txt. A bar or a line break inside
        // one would change how many fields ParseFileList finds there.
        if (!v.is_string() || v.get<std::string>().empty() ||
            v.get<std::string>().find_first_of("|\r\n") != std::string::npos)
            Fail(std::string("content.json: versions.") + keys[i] + " must be a non-empty text without \"|\"");
        config.versions[i] = v.get<std::string>();
    }
    json bundles = doc.value("bundles", json::object());
    if (!bundles.is_object()) Fail("content.json: \"bundles\" must be an object of bundle settings");
    for (auto& [key, value] : bundles.items()) {
        // Keys and dependencies are brought to the same normalized form as the bundle names made
        // from folders, so they can be compared as plain strings later.
        std::string name = NormalizeBundleName(key);
        if (!value.is_object()) Fail("content.json: bundles." + key + " must be an object");
        // Unknown names are errors so that a misspelt "priorty" does not quietly leave the bundle
        // at its default.
        for (auto& [field, _] : value.items())
            if (field != "dependencies" && field != "priority")
                Fail("content.json: bundles." + key + " has unknown setting \"" + field + "\"");
        if (value.contains("dependencies")) {
            if (!value["dependencies"].is_array()) Fail("content.json: bundles." + key + ".dependencies must be a list");
            for (auto& d : value["dependencies"]) {
                if (!d.is_string()) Fail("content.json: bundles." + key + ".dependencies must hold bundle names");
                config.dependencies[name].push_back(NormalizeBundleName(d.get<std::string>()));
            }
        }
        if (value.contains("priority")) config.bundlePriority[name] = IntField(value["priority"], "bundles." + key + ".priority");
    }
    json priorities = doc.value("priorities", json::object());
    if (!priorities.is_object()) Fail("content.json: \"priorities\" must map path prefixes to numbers");
    // Prefixes are kept as typed, not normalized: they are compared with the start of output paths
    // such as "lua/lua_ui.orvel3d".
    for (auto& [prefix, value] : priorities.items()) config.prefixPriority[prefix] = IntField(value, "priorities." + prefix);
    for (auto& [field, _] : doc.items())
        if (field != "versions" && field != "bundles" && field != "priorities")
            Fail("content.json: unknown setting \"" + field + "\"");
    return config;
}

ContentConfig ReadConfig(const fs::path& src) {
    fs::path file = src / "content.json";
    if (!fs::exists(file)) Fail(src.string() + " has no content.json (the versions and bundle settings)");
    return ParseConfig(ReadFile(file), file.string());
}

// One bundle for each folder that holds scripts: lua/UI/Main/Login.lua goes into "lua_ui_main" as
// "Login.lua", and scripts directly under lua/ go into "lua". The names have no tree prefix or
// suffix yet; BuildContent adds "lua/" or "lua64/" and ".orvel3d".
std::vector<BundleSource> CollectScripts(const fs::path& src) {
    std::map<std::string, BundleSource> byName;
    std::map<std::string, std::string> folderOf;
    fs::path root = src / "lua";
    for (auto& rel : ListFiles(root)) {
        if (!EndsWith(rel, ".lua")) Fail((root / rel).string() + ": only .lua scripts belong under lua/");
        std::string folder = Folder(rel);
        std::string bundle = folder.empty() ? "lua" : "lua_" + Lower(folder);
        std::replace(bundle.begin(), bundle.end(), '/', '_');
        // Lower case and "_" for "/" can make two folders meet: "UI/Main" and "ui_main" both give
        // "lua_ui_main". emplace keeps the folder seen first, so a differing second one is caught
        // here instead of being mixed into the same bundle.
        auto [it, fresh] = folderOf.emplace(bundle, folder);
        if (!fresh && it->second != folder)
            Fail("lua/" + it->second + " and lua/" + folder + " would both become the script bundle " + bundle +
                 "; rename one of the folders");
        byName[bundle].name = bundle;
        byName[bundle].assets.emplace_back(Leaf(rel), root / rel);
    }
    std::vector<BundleSource> out;
    for (auto& [name, b] : byName) out.push_back(b);
    return out;
}

// The script bundles Config/LuaBundles.lua names: every quoted "lua/NAME.orvel3d" in it.
std::set<std::string> ListedScriptBundles(const fs::path& src) {
    // The list is searched as text and not run, so a name must stand there whole and in quotes;
    // one put together by Lua code is not found. Without the file the set is empty, and only the
    // fixed bundles count as opened.
    std::set<std::string> listed;
    fs::path file = src / "lua" / "Config" / "LuaBundles.lua";
    if (!fs::is_regular_file(file)) return listed;
    std::string text = ReadFile(file);
    const std::regex quoted(R"re(["'](lua/[^"'\s]+\.orvel3d)["'])re");
    for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) listed.insert((*it)[1].str());
    return listed;
}

// A script folder whose bundle no list opens builds fine and fails at run time ("module ... not
// found"): say so now.
void WarnUnopenedScriptBundles(const fs::path& src, const std::vector<BundleSource>& scripts, const BuildOptions& options) {
    // Without a receiver for warnings there is nothing to do. This check never fails the build.
    if (!options.warn) return;
    std::set<std::string> opened = ListedScriptBundles(src);
    for (const char* fixed : LuaManager::FixedBundles()) opened.insert(fixed);
    for (auto& b : scripts) {
        std::string path = "lua/" + b.name + ".orvel3d";
        if (opened.count(path)) continue;
        // The bundle name has lost the case and slashes of its folder, so the folder for the
        // message is taken from the first script's source path. The scripts of one bundle share a
        // folder, so any of them would do.
        std::string folder = b.assets.empty() ? b.name : Folder(fs::relative(b.assets.front().second, src / "lua").generic_string());
        options.warn("lua/" + folder + (folder.empty() ? "" : "/") + " becomes the script bundle " + path +
                     ", which is neither a fixed script bundle nor listed in Config/LuaBundles.lua: the shell will not "
                     "open it and its modules will be \"not found\"; add \"" + path + "\" to LuaBundles");
    }
}

// Each folder that directly holds files becomes a bundle of its own; files in a subfolder go to
// the subfolder's bundle, not the parent's. Assets are stored under their leaf name, which cannot
// repeat since they come from a single folder.
std::vector<BundleSource> CollectAssets(const fs::path& src) {
    std::map<std::string, BundleSource> byName;
    std::map<std::string, std::string> folderOf;
    fs::path root = src / "assets";
    for (auto& rel : ListFiles(root)) {
        std::string folder = Folder(rel);
        if (folder.empty()) Fail((root / rel).string() + ": put assets in a folder; the folder names the bundle");
        if (EndsWith(Lower(rel), ".scene")) Fail((root / rel).string() + ": scenes belong under scenes/1/ or scenes/2/");
        std::string name = NormalizeBundleName(folder);
        std::string top = name.substr(0, name.find('/') + 1);
        // Script, scene and shader bundles are written under these names by other steps. An asset
        // folder producing the same name would write to the same output file.
        if (StartsWith(name, "lua/") || StartsWith(name, "lua64/") || StartsWith(name, "1/sen/") ||
            StartsWith(name, "2/sen/") || name == "shaderpak.orvel3d" || name == "streamingassets.orvel3d")
            Fail((root / folder).string() + ": the bundle name " + name + " is reserved");
        // Names are compared after normalizing, so this finds folders that are distinct on a
        // case-sensitive disk but would share one bundle.
        auto [it, fresh] = folderOf.emplace(name, folder);
        if (!fresh && it->second != folder)
            Fail("assets/" + it->second + " and assets/" + folder + " differ only in case; rename one of them");
        byName[name].name = name;
        byName[name].assets.emplace_back(Leaf(rel), root / rel);
    }
    std::vector<BundleSource> out;
    for (auto& [name, b] : byName) out.push_back(b);
    return out;
}

constexpr std::string_view kNavMeshSource = ".navmesh.json";

// The navigation mesh of a scene, built from its source (NAME.navmesh.json beside NAME.scene).
std::string BuildNavMeshFrom(const fs::path& path) {
    orvel::NavMeshSource source;
    std::string bytes, error;
    // The second step runs only if the source parsed, and both fill the same error text, so the
    // message belongs to the step that failed.
    if (!orvel::ParseNavMeshSource(ReadFile(path), source, error) || !orvel::BuildNavMesh(source, bytes, error))
        Fail(path.string() + ": " + error);
    return bytes;
}

// Gives each scene its own bundle: scenes/1/Town.scene becomes "1/sen/town.orvel3d", while the
// scene inside keeps the name "Town". Mesh sources are attached in a second pass.
std::vector<BundleSource> CollectScenes(const fs::path& src) {
    std::vector<BundleSource> out;
    fs::path root = src / "scenes";
    std::set<std::string> names;
    std::vector<std::string> navSources;
    for (auto& rel : ListFiles(root)) {
        std::string folder = Folder(rel);
        if ((folder == "1" || folder == "2") && EndsWith(rel, std::string(kNavMeshSource))) {
            // Set aside because "Town.navmesh.json" sorts before "Town.scene": the bundle it
            // belongs to does not exist yet at this point.
            navSources.push_back(rel);
            continue;
        }
        if ((folder != "1" && folder != "2") || !EndsWith(rel, ".scene"))
            Fail((root / rel).string() + ": scenes are scenes/1/NAME.scene or scenes/2/NAME.scene (with NAME.navmesh.json beside it)");
        // 6 is the length of ".scene".
        std::string scene = Leaf(rel).substr(0, Leaf(rel).size() - 6);
        BundleSource b;
        b.name = folder + "/sen/" + Lower(scene) + ".orvel3d";
        // Town.scene and town.scene in the same folder would both write town.orvel3d. The folder
        // is part of the name, so 1/Town and 2/Town can live side by side.
        if (!names.insert(b.name).second) Fail((root / rel).string() + ": another scene has the same name in lower case");
        b.scenes.emplace_back(scene, root / rel);
        out.push_back(std::move(b));
    }
    for (auto& rel : navSources) {
        std::string leaf = Leaf(rel);
        std::string scene = leaf.substr(0, leaf.size() - kNavMeshSource.size());
        // Compares source paths, not bundle names, so the mesh must sit in the scene's folder and
        // match its case. Element 0 exists because each bundle above was given exactly one scene.
        auto it = std::find_if(out.begin(), out.end(), [&](const BundleSource& b) {
            return b.scenes[0].second == root / Folder(rel) / (scene + ".scene");
        });
        if (it == out.end()) Fail((root / rel).string() + ": no scene " + scene + ".scene beside this navigation mesh source");
        it->navMeshes[scene] = root / rel;
    }
    return out;
}

std::optional<BundleSource> CollectShaders(const fs::path& src) {
    fs::path root = src / "shaders";
    auto files = ListFiles(root);
    // No shaders means no shader bundle at all, rather than an empty one.
    if (files.empty()) return std::nullopt;
    BundleSource b;
    b.name = "shaderpak.orvel3d";
    for (auto& rel : files) {
        std::string lower = Lower(rel);
        if (Folder(rel) != "" || !(EndsWith(lower, ".shader") || EndsWith(lower, ".shadervariants")))
            Fail((root / rel).string() + ": shaders/ holds only NAME.shader and NAME.shadervariants files");
        b.assets.emplace_back(rel, root / rel);
    }
    return b;
}

// The header is passed apart from the bundle because a script bundle may be written twice, under
// lua/ and lua64/, each time with its own path as header. Sources are checked here as they are
// packed, so a bad file can stop the build with some bundles already staged; RunStaged clears them
// away.
void WriteBundle(const BundleSource& b, const std::string& header, const fs::path& out, bool stored) {
    orvel::BundleWriter writer(header);
    writer.SetStored(stored);
    for (auto& [file, path] : b.assets) {
        std::string bytes = ReadFile(path);
        // The check has to run before the bytes are moved into the writer.
        CheckSource(path, bytes);
        if (!writer.AddAsset(file, std::move(bytes))) Fail(path.string() + ": repeated or unusable asset name");
    }
    for (auto& [scene, path] : b.scenes) {
        std::string bytes = ReadFile(path);
        CheckSource(path, bytes);
        if (!writer.AddScene(scene, std::move(bytes))) Fail(path.string() + ": unusable scene name");
    }
    // Meshes come after the scenes because the writer attaches a mesh to a scene it already holds.
    for (auto& [scene, path] : b.navMeshes)
        if (!writer.AddNavMesh(scene, BuildNavMeshFrom(path))) Fail(path.string() + ": no scene to carry this mesh");
    fs::create_directories(out.parent_path());
    std::string error;
    if (!writer.Write(out.string(), error)) Fail(error);
}

// An exact bundle entry wins, then the longest matching prefix, then 0. With "actor/" at 5 and
// "actor/hero" at 8, "actor/hero.orvel3d" gets 8, "actor/npc.orvel3d" gets 5 and
// "ui/login.orvel3d" gets 0.
int PriorityOf(const std::string& file, const ContentConfig& config) {
    if (auto it = config.bundlePriority.find(file); it != config.bundlePriority.end()) return it->second;
    int priority = 0;
    size_t best = 0;
    bool found = false;
    for (auto& [prefix, value] : config.prefixPriority)
        if (StartsWith(file, prefix) && (!found || prefix.size() >= best)) {
            priority = value;
            best = prefix.size();
            found = true;
        }
    return priority;
}

// Replaces `out` with `staging`, refusing to delete a folder that is not an earlier build.
void ReplaceFolder(const fs::path& staging, const fs::path& out, const char* marker) {
    if (fs::exists(out)) {
        // An empty folder may be replaced without the marker. A plain file at this path is neither
        // empty nor able to contain the marker, so it is refused as well.
        bool empty = fs::is_directory(out) && fs::directory_iterator(out) == fs::directory_iterator();
        if (!empty && !fs::exists(out / marker))
            Fail(out.string() + " exists and is not an earlier build (no " + marker + "); remove it or choose another folder");
        // The old build has to go first, since a rename does not replace a folder that has files
        // in it.
        fs::remove_all(out);
    }
    fs::create_directories(out.parent_path().empty() ? fs::path(".") : out.parent_path());
    fs::rename(staging, out);
}

// For "build/demo" the work happens in "build/demo.building". Leftovers of an interrupted run are
// deleted, so stale files cannot slip into the new file list.
fs::path StagingFor(const fs::path& out) {
    fs::path staging = out;
    staging += ".building";
    fs::remove_all(staging);
    fs::create_directories(staging);
    return staging;
}

// Goes through ListFiles, so the copy follows its rules: files starting with a dot stay behind,
// and a link stops the build.
void CopyTree(const fs::path& from, const fs::path& to) {
    for (auto& rel : ListFiles(from)) {
        fs::create_directories((to / rel).parent_path());
        fs::copy_file(from / rel, to / rel, fs::copy_options::overwrite_existing);
    }
}

// Every UI item that the app's resources and scenes and the content's templates and packages
// name, in the packages of both: here every package the app can load is known.
void CheckAppUIReferences(const fs::path& src, const fs::path& content, const FileList& list) {
    UIReferences ui;
    std::string why;
    for (auto& rel : ListFiles(src / "resources"))
        if (!ui.Scan("resources/" + rel, ReadFile(src / "resources" / rel), why)) Fail(why);
    for (auto& rel : ListFiles(src / "scenes"))
        if (EndsWith(rel, ".scene") && !ui.Scan("scenes/" + rel, ReadFile(src / "scenes" / rel), why)) Fail(why);
    for (auto& f : list.files) {
        // Script bundles hold no UI items, and entries without the bundle suffix cannot be opened
        // as bundles.
        if (!EndsWith(f.name, std::string(orvel::bundle::kSuffix)) || StartsWith(f.name, "lua/") || StartsWith(f.name, "lua64/"))
            continue;
        auto bundle = orvel::AssetBundle::LoadFromFile((content / f.name).string());
        if (!bundle) continue;  // not a bundle of ours; the shell reports what it cannot open
        for (auto& name : bundle->GetAllAssetNames()) {
            std::string lower = Lower(name);
            // In the built bundles, packages and templates are what name UI items; the other
            // assets are skipped without being loaded.
            if (!EndsWith(lower, ".xml") && !EndsWith(lower, ".prefab")) continue;
            if (auto bytes = bundle->LoadBytes(name); bytes && !ui.Scan(f.name + " " + name, *bytes, why)) Fail(why);
        }
    }
    if (!ui.Check(true, why)) Fail(why);
}

}  // namespace

// Gives 32 lower-case hex digits, the form ParseFileList demands, or "" when the file cannot be
// opened. Reading in blocks keeps memory use flat for large bundles.
std::string Md5OfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the fail state, yet its bytes still count.
        // They are added here, before the loop looks at the stream again.
        if (in.gcount() > 0) EVP_DigestUpdate(ctx, buffer, size_t(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        // High half first: byte 0xa7 becomes "a7".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Reads the text FormatFileList writes. `out` is cleared first; when a line is bad it keeps the
// records read before it, so callers should use it only after true. File names are not checked
// here: BuildApp tests them before copying.
bool ParseFileList(const std::string& text, FileList& out, std::string& error) {
    auto trim = [](std::string s) {
        size_t a = s.find_first_not_of(" \t\r\n");
        size_t b = s.find_last_not_of(" \t\r\n");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    auto split = [](const std::string& s) {
        std::vector<std::string> parts;
        size_t start = 0;
        while (true) {
            size_t bar = s.find('|', start);
            // Without a further bar the count is a huge number, which substr cuts at the end of
            // the text. Empty pieces are kept: "a||b" gives three, so the field counts below stay
            // exact.
            parts.push_back(s.substr(start, bar - start));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        return parts;
    };
    // Whole decimal numbers that fit their field; stoull and stoi would throw past the error.
    auto number = [](const std::string& s, auto& value) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        return !s.empty() && ec == std::errc() && end == s.data() + s.size();
    };
    std::istringstream in(text);
    std::string line;
    bool first = true;
    size_t lineNumber = 0;
    out = {};
    while (std::getline(in, line)) {
        ++lineNumber;
        // The first line must hold the versions even if it is blank; the skipping of blank lines
        // starts after it.
        if (first) {
            auto v = split(trim(line));
            if (v.size() != 3) {
                error = "files.txt: first line must be app|script|resource versions";
                return false;
            }
            out.appVersion = v[0], out.scriptVersion = v[1], out.resourceVersion = v[2];
            first = false;
            continue;
        }
        line = trim(line);
        if (line.empty()) continue;
        auto f = split(line);
        std::string where = "files.txt line " + std::to_string(lineNumber) + ": ";
        // Demands four fields: name, 32 lower-case hex digits, size, priority. The last two must
        // be digits alone, which also rules out signs and spaces.
        if (f.size() != 4 || f[1].size() != 32 || f[1].find_first_not_of("0123456789abcdef") != std::string::npos ||
            f[2].empty() || f[2].find_first_not_of("0123456789") != std::string::npos || f[3].empty() ||
            f[3].find_first_not_of("0123456789") != std::string::npos) {
            error = where + "bad record \"" + line + "\"";
            return false;
        }
        FileRecord entry{f[0], f[1], 0, 0};
        // The field is known to be all digits by now, so a failure here can only mean that the
        // value does not fit.
        if (!number(f[2], entry.size)) {
            error = where + "size " + f[2] + " is too large";
            return false;
        }
        if (!number(f[3], entry.priority)) {
            error = where + "priority " + f[3] + " is too large";
            return false;
        }
        out.files.push_back(std::move(entry));
    }
    // Still waiting for the first line means that the text had no line at all.
    if (first) {
        error = "files.txt is empty";
        return false;
    }
    return true;
}

std::string FormatFileList(const FileList& list) {
    std::string out = list.appVersion + "|" + list.scriptVersion + "|" + list.resourceVersion + "\n";
    for (auto& f : list.files)
        out += f.name + "|" + f.md5 + "|" + std::to_string(f.size) + "|" + std::to_string(f.priority) + "\n";
    return out;
}

// Runs a build that writes into a staging folder; on any failure removes what it wrote and says why.
template <class Build>
bool RunStaged(std::string& error, Build&& build) {
    fs::path staging;
    try {
        build(staging);
        return true;
    } catch (const BuildError& e) {
        error = e.message;
    } catch (const fs::filesystem_error& e) {
        error = e.what();
    }
    if (!staging.empty()) {
        // The error code form does not throw, so trouble while cleaning up cannot replace the
        // message that tells why the build failed.
        std::error_code ec;
        fs::remove_all(staging, ec);
    }
    return false;
}

bool CheckContentSettings(const std::string& text, std::string& error) {
    try {
        ParseConfig(text, "content.json");
        return true;
    } catch (const BuildError& e) {
        error = e.message;
        return false;
    }
}

// Collects and cross-checks the whole source before creating the staging folder, then writes
// bundles, manifest and file list in that order. Each step needs the one before: the list hashes
// finished files, and the final swap needs files.txt as its marker.
bool BuildContent(const std::string& sourceDir, const std::string& outDir, std::string& error, const BuildOptions& options) {
    orvel::RegisterBuiltinAssetKinds();
    RegisterShellComponentTypes();
    std::vector<const char*> trees;
    // "all" fills both trees, "64" leaves out lua/ and "32" leaves out lua64/. Any other text
    // would fill both too, so it is refused right after.
    if (options.arch != "64") trees.push_back("lua/");
    if (options.arch != "32") trees.push_back("lua64/");
    if (options.arch != "all" && options.arch != "64" && options.arch != "32") {
        error = "--arch takes all, 64 or 32 (not \"" + options.arch + "\")";
        return false;
    }
    fs::path src = sourceDir, out = fs::absolute(outDir).lexically_normal();
    return RunStaged(error, [&](fs::path& staging) {
        if (!fs::is_directory(src)) Fail(sourceDir + " is not a folder");
        ContentConfig config = ReadConfig(src);
        auto scripts = CollectScripts(src);
        WarnUnopenedScriptBundles(src, scripts, options);
        auto assets = CollectAssets(src);
        auto scenes = CollectScenes(src);
        auto shaders = CollectShaders(src);

        // Scripts are kept out of this list. They are shipped and appear in files.txt, but not in
        // the manifest, and content.json cannot set dependencies or a priority for them by bundle
        // name; a path prefix still works.
        std::vector<BundleSource> content = assets;
        content.insert(content.end(), scenes.begin(), scenes.end());
        if (shaders) content.push_back(*shaders);
        std::sort(content.begin(), content.end(), [](auto& a, auto& b) { return a.name < b.name; });

        std::set<std::string> known;
        for (auto& b : content) known.insert(b.name);
        for (auto& [name, deps] : config.dependencies) {
            if (!known.count(name)) Fail("content.json: bundles." + name + " names no bundle of the source");
            for (auto& d : deps)
                if (!known.count(d)) Fail("content.json: " + name + " depends on " + d + ", which the source has no folder for");
        }
        for (auto& [name, _] : config.bundlePriority)
            if (!known.count(name)) Fail("content.json: bundles." + name + " names no bundle of the source");

        std::string why;
        std::vector<orvel::AssetBundleManifest::BundleInfo> infos;
        for (auto& b : content) {
            orvel::AssetBundleManifest::BundleInfo info{b.name, config.dependencies[b.name], {}};
            std::string stem = b.name.substr(0, b.name.size() - orvel::bundle::kSuffix.size());
            std::string leaf = Leaf(stem);
            // The variant is what follows the first dot of the leaf: "ui/login.hd.orvel3d" has the
            // stem "ui/login.hd" and the variant "hd". Without a dot it stays empty.
            if (size_t dot = leaf.find('.'); dot != std::string::npos) info.variant = leaf.substr(dot + 1);
            infos.push_back(std::move(info));
        }
        // The UI items that templates, scenes and packages of the content name, in the packages it holds.
        UIReferences ui;
        for (auto& b : content) {
            for (auto& [file, path] : b.assets)
                if (!ui.Scan(Rel(path, src), ReadFile(path), why)) Fail(why);
            for (auto& [scene, path] : b.scenes)
                if (!ui.Scan(Rel(path, src), ReadFile(path), why)) Fail(why);
        }
        // Passes false where CheckAppUIReferences passes true: the content is looked at alone
        // here, without the packages among the app's resources.
        if (!ui.Check(false, why)) Fail(why);

        std::string manifestJson = orvel::AssetBundleManifest::ToJson(infos);
        // Reads the manifest back with the runtime's own parser, so that one it would refuse ends
        // the build before anything is written. The message blames content.json because the
        // dependencies come from there.
        if (!orvel::AssetBundleManifest::Parse("AssetBundleManifest", manifestJson, why)) Fail("content.json: " + why);

        staging = StagingFor(out);
        for (auto& b : scripts)
            for (const char* tree : trees) {
                // The path inside the output is also the bundle's header, so the two trees differ
                // in more than their folder.
                std::string file = std::string(tree) + b.name + ".orvel3d";
                WriteBundle(b, file, staging / file, options.stored);
            }
        for (auto& b : content) WriteBundle(b, b.name, staging / b.name, options.stored);
        {
            orvel::BundleWriter writer{std::string(orvel::bundle::kManifestBundle)};
            writer.SetStored(options.stored);
            writer.AddAsset(std::string(orvel::bundle::kManifestAsset) + ".manifest", manifestJson);
            if (!writer.Write((staging / orvel::bundle::kManifestBundle).string(), why)) Fail(why);
        }

        FileList list{config.versions[0], config.versions[1], config.versions[2], {}};
        // Lists what is really on disk, manifest bundle included. files.txt is written afterwards
        // and so does not list itself.
        for (auto& rel : ListFiles(staging)) {
            fs::path p = staging / rel;
            list.files.push_back({rel, Md5OfFile(p.string()), uint64_t(fs::file_size(p)), PriorityOf(rel, config)});
        }
        WriteFile(staging / "files.txt", FormatFileList(list));
        ReplaceFolder(staging, out, "files.txt");
    });
}

// Joins the app's source with content from BuildContent. The content is copied as built and not
// packed again; the app's scenes and resources stay loose files, checked in the same way as
// bundled ones.
bool BuildApp(const std::string& appSourceDir, const std::string& contentDir, const std::string& outDir,
              std::string& error) {
    orvel::RegisterBuiltinAssetKinds();
    RegisterShellComponentTypes();
    fs::path src = appSourceDir, content = contentDir, out = fs::absolute(outDir).lexically_normal();
    return RunStaged(error, [&](fs::path& staging) {
        if (!fs::is_directory(src)) Fail(appSourceDir + " is not a folder");
        fs::path appJson = src / "app.json";
        if (!fs::exists(appJson)) Fail(appSourceDir + " has no app.json");
        // The text is kept so that app.json is shipped byte for byte; the parsed form serves only
        // for the checks.
        std::string appText = ReadFile(appJson);
        json app = ParseJson(appText, appJson.string());
        if (!app.is_object()) Fail("app.json must be a JSON object");
        for (const char* key : {"productName", "companyName", "version"})
            if (app.contains(key) && !app[key].is_string()) Fail(std::string("app.json: \"") + key + "\" must be a text");
        json scenes = app.value("scenes", json::array());
        if (!scenes.is_array()) Fail("app.json: \"scenes\" must be a list of scene names");
        for (auto& s : scenes) {
            // The name becomes part of a path in the next test, so it must be a plain relative one
            // first. A missing list counts as empty and passes.
            if (!s.is_string() || !orvel::bundle::IsSafeRelativePath(s.get<std::string>()))
                Fail("app.json: \"scenes\" must be a list of scene names");
            if (!fs::exists(src / "scenes" / (s.get<std::string>() + ".scene")))
                Fail("app.json lists the scene " + s.get<std::string>() + " but scenes/" + s.get<std::string>() +
                     ".scene is missing");
        }
        if (!fs::exists(content / "files.txt")) Fail(contentDir + " is not built content (no files.txt)");
        FileList list;
        std::string why;
        if (!ParseFileList(ReadFile(content / "files.txt"), list, why)) Fail(why);

        staging = StagingFor(out);
        WriteFile(staging / "app.json", appText);
        for (auto& rel : ListFiles(src / "resources")) CheckSource(src / "resources" / rel, ReadFile(src / "resources" / rel));
        CopyTree(src / "resources", staging / "resources");
        // Made even when the app has no scenes, and needed by copy_file below, which does not
        // create folders.
        fs::create_directories(staging / "scenes");
        for (auto& rel : ListFiles(src / "scenes")) {
            fs::path from = src / "scenes" / rel;
            if (Folder(rel) == "" && EndsWith(rel, std::string(kNavMeshSource))) {
                std::string scene = rel.substr(0, rel.size() - kNavMeshSource.size());
                if (!fs::exists(src / "scenes" / (scene + ".scene"))) Fail(from.string() + ": no scene " + scene + ".scene beside this navigation mesh source");
                // App scenes are not bundled, so the built mesh is a file beside its scene:
                // Town.navmesh.json becomes Town.navmesh.
                WriteFile(staging / "scenes" / (scene + ".navmesh"), BuildNavMeshFrom(from));
                continue;
            }
            if (Folder(rel) != "" || !EndsWith(rel, ".scene"))
                Fail(from.string() + ": scenes/ holds NAME.scene files (and NAME.navmesh.json beside them)");
            CheckSource(from, ReadFile(from));
            fs::copy_file(from, staging / "scenes" / rel);
        }
        CheckAppUIReferences(src, content, list);
        // Only what the file list names is shipped, so the copy matches its list exactly.
        for (auto& f : list.files) {
            // Tested before the name is used as a target, because a name with ".." could otherwise
            // place the copy outside the staging folder.
            if (!orvel::bundle::IsSafeRelativePath(f.name)) Fail("files.txt names an unsafe path " + f.name);
            if (!fs::exists(content / f.name)) Fail("files.txt lists " + f.name + " but the content has no such file");
            fs::create_directories((staging / "content" / f.name).parent_path());
            fs::copy_file(content / f.name, staging / "content" / f.name);
        }
        // The list does not name itself, so it needs its own copy. Copying instead of formatting
        // it anew keeps the bytes unchanged, which a signature over them depends on.
        fs::copy_file(content / "files.txt", staging / "content" / "files.txt");
        // A signed release ships its signature: the app takes no release older than the one it ships.
        if (fs::exists(content / "files.txt.sig")) fs::copy_file(content / "files.txt.sig", staging / "content" / "files.txt.sig");
        // app.json is the marker here, so a content folder given as the target by mistake is
        // refused, not replaced.
        ReplaceFolder(staging, out, "app.json");
    });
}

}  // namespace pack
