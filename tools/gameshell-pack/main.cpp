// gameshell-pack: builds content and app packages from source folders.
//   gameshell-pack content --src SRC --out OUT [--arch all|64|32] [--patchable]
//   gameshell-pack app --src APPSRC (--content BUILT | --content-src SRC [--arch all|64|32]) --out APP
//   gameshell-pack delta --from OLD --to NEW [--level N]
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/gameshell-pack/ContentBuilder.h"
#include "tools/gameshell-pack/DeltaBuilder.h"

#ifdef GAMESHELL_HAVE_CLI11
#include <CLI/CLI.hpp>
#endif

namespace {

int Report(bool ok, const std::string& what, const std::string& out, const std::string& error) {
    if (!ok) {
        std::fprintf(stderr, "gameshell-pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("gameshell-pack: built %s in %s\n", what.c_str(), out.c_str());
    return 0;
}

pack::BuildOptions Options(const std::string& arch, bool patchable = false) {
    pack::BuildOptions options;
    options.arch = arch;
    options.stored = patchable;
    options.warn = [](const std::string& message) { std::fprintf(stderr, "gameshell-pack: warning: %s\n", message.c_str()); };
    return options;
}

int RunContent(const std::string& src, const std::string& out, const std::string& arch, bool patchable) {
    std::string error;
    return Report(pack::BuildContent(src, out, error, Options(arch, patchable)), "content", out, error);
}

int RunApp(const std::string& src, const std::string& content, const std::string& contentSrc, const std::string& out,
           const std::string& arch) {
    std::string error;
    std::string built = content;
    if (built.empty()) {
        if (contentSrc.empty()) return Report(false, "", "", "app needs --content BUILT or --content-src SRC");
        built = out + ".content";
        if (!pack::BuildContent(contentSrc, built, error, Options(arch))) return Report(false, "", "", error);
    }
    bool ok = pack::BuildApp(src, built, out, error);
    if (content.empty()) std::filesystem::remove_all(built);
    return Report(ok, "the app package", out, error);
}

int RunDelta(const std::string& from, const std::string& to, int level) {
    pack::DeltaOptions options;
    options.level = level;
    options.note = [](const std::string& name, const std::string& what) { std::printf("gameshell-pack: %s: %s\n", name.c_str(), what.c_str()); };
    pack::DeltaReport report;
    std::string error;
    if (!pack::BuildDelta(from, to, report, error, options)) return Report(false, "", "", error);
    std::printf("gameshell-pack: %d patches of %llu bytes for %llu bytes of changed files, %d files without a patch\n",
                report.patches, (unsigned long long)report.patchBytes, (unsigned long long)report.wholeBytes, report.whole);
    return Report(true, "the patches from " + from, to + "/patches.txt", "");
}

}  // namespace

int main(int argc, char** argv) {
#ifdef GAMESHELL_HAVE_CLI11
    CLI::App cli{"Builds GameShell content (script bundles, asset bundles, scene bundles, the manifest bundle "
                 "and files.txt) and app packages. Formats: docs/content-formats.md."};
    cli.require_subcommand(1);
    std::string src, out, content, contentSrc, arch = "all";
    auto* c = cli.add_subcommand("content", "Build content from a content source folder");
    c->add_option("--src", src, "Content source folder (content.json, lua/, assets/, scenes/, shaders/)")->required();
    c->add_option("--out", out, "Output folder (replaced; must be absent, empty or an earlier build)")->required();
    const char* archHelp = "Script bundles for all clients (lua/ and lua64/), only 64-bit (lua64/) or only 32-bit (lua/)";
    c->add_option("--arch", arch, archHelp)->check(CLI::IsMember({"all", "64", "32"}))->capture_default_str();
    bool patchable = false;
    c->add_flag("--patchable", patchable,
                "Store bundle entries undeflated, so that patches between builds (gameshell-pack delta) stay small");
    auto* a = cli.add_subcommand("app", "Build an app package");
    a->add_option("--src", src, "App source folder (app.json, resources/, scenes/)")->required();
    auto* built = a->add_option("--content", content, "Built content folder to ship (with its files.txt)");
    a->add_option("--content-src", contentSrc, "Content source folder to build and ship")->excludes(built);
    a->add_option("--out", out, "Output app package folder (replaced)")->required();
    a->add_option("--arch", arch, std::string(archHelp) + ", with --content-src")
        ->check(CLI::IsMember({"all", "64", "32"}))
        ->capture_default_str();
    std::string from;
    int level = 19;
    auto* d = cli.add_subcommand("delta", "Write patches from an earlier content build to a newer one (NEW/patches.txt)");
    d->add_option("--from", from, "The earlier content build (its files.txt and files)")->required();
    d->add_option("--to", out, "The newer content build; patches/ and patches.txt are written into it")->required();
    d->add_option("--level", level, "zstd compression level")->check(CLI::Range(1, 22))->capture_default_str();
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return cli.exit(e);  // --help
        // Bad arguments exit 2, as with gameshell and gameshell-devserver.
        std::fprintf(stderr, "gameshell-pack: %s\n(gameshell-pack --help)\n", e.what());
        return 2;
    }
    if (c->parsed()) return RunContent(src, out, arch, patchable);
    if (d->parsed()) return RunDelta(from, out, level);
    return RunApp(src, content, contentSrc, out, arch);
#else
    std::string command = argc > 1 ? argv[1] : "";
    std::string src, out, content, contentSrc, arch = "all", from;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--src") src = value;
        else if (flag == "--out") out = value;
        else if (flag == "--content") content = value;
        else if (flag == "--content-src") contentSrc = value;
        else if (flag == "--arch") arch = value;
        else if (flag == "--from") from = value;
        else if (flag == "--to") out = value;
        else return Report(false, "", "", "unknown flag " + flag);
    }
    if (command == "content" && !src.empty() && !out.empty()) return RunContent(src, out, arch, false);
    if (command == "app" && !src.empty() && !out.empty()) return RunApp(src, content, contentSrc, out, arch);
    if (command == "delta" && !from.empty() && !out.empty()) return RunDelta(from, out, 19);
    std::fprintf(stderr,
                 "usage: gameshell-pack content --src SRC --out OUT\n"
                 "       gameshell-pack app --src APPSRC (--content BUILT | --content-src SRC) --out APP\n"
                 "       gameshell-pack delta --from OLD --to NEW\n");
    return command == "--help" ? 0 : 2;
#endif
}
