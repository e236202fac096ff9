// gameshell-pack: builds content and app packages from source folders.
//   gameshell-pack content --src SRC --out OUT [--arch all|64|32] [--patchable]
//   gameshell-pack app --src APPSRC (--content BUILT | --content-src SRC [--arch all|64|32]) --out APP
//   gameshell-pack keygen --out PREFIX              (PREFIX.key, PREFIX.pub)
//   gameshell-pack sign --content BUILT --key PREFIX.key [--content-version V] [--expires-in-days N]
//   gameshell-pack content ... --sign PREFIX.key [--content-version V] [--expires-in-days N]
//   gameshell-pack delta --from OLD --to NEW [--level N]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/gameshell-pack/ContentBuilder.h"
#include "tools/gameshell-pack/DeltaBuilder.h"
#include "tools/gameshell-pack/ReleaseSigning.h"

#ifdef GAMESHELL_HAVE_CLI11
#include <CLI/CLI.hpp>
#endif

namespace {

// Turns a result into the exit status of the process: 0 with a line on stdout, or 1 with `error`
// on stderr. `what` and `out` are read only on success and `error` only on failure, which is why
// callers pass "" for the ones that do not apply.
int Report(bool ok, const std::string& what, const std::string& out, const std::string& error) {
    if (!ok) {
        std::fprintf(stderr, "gameshell-pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("gameshell-pack: built %s in %s\n", what.c_str(), out.c_str());
    return 0;
}

// A warning is only printed to stderr; it does not touch the status, so a build with warnings can
// still exit 0.
pack::BuildOptions Options(const std::string& arch, bool patchable = false) {
    pack::BuildOptions options;
    options.arch = arch;
    options.stored = patchable;
    options.warn = [](const std::string& message) { std::fprintf(stderr, "gameshell-pack: warning: %s\n", message.c_str()); };
    return options;
}

// Serves both the `sign` command and `content --sign`, so a signature made right after a build and
// one made later take the same path.
int RunSign(const std::string& content, const pack::SignOptions& sign) {
    std::string error;
    return Report(pack::SignContent(content, sign, error), "the release signature", content, error);
}

int RunContent(const std::string& src, const std::string& out, const std::string& arch, bool patchable,
               const pack::SignOptions& sign) {
    std::string error;
    // The signature covers files.txt, so the build has to finish first; a failed build returns
    // here and nothing is signed. An empty key means that no signature was asked for.
    if (int status = Report(pack::BuildContent(src, out, error, Options(arch, patchable)), "content", out, error); status != 0)
        return status;
    return sign.key.empty() ? 0 : RunSign(out, sign);
}

int RunDelta(const std::string& from, const std::string& to, int level) {
    // The note callback prints a line for each file while BuildDelta runs, so those lines come
    // before the totals below.
    pack::DeltaOptions options;
    options.level = level;
    options.note = [](const std::string& name, const std::string& what) { std::printf("gameshell-pack: %s: %s\n", name.c_str(), what.c_str()); };
    pack::DeltaReport report;
    std::string error;
    if (!pack::BuildDelta(from, to, report, error, options)) return Report(false, "", "", error);
    // uint64_t is a different type on different platforms, so the counts are cast to match %llu.
    std::printf("gameshell-pack: %d patches of %llu bytes for %llu bytes of changed files, %d files without a patch\n",
                report.patches, (unsigned long long)report.patchBytes, (unsigned long long)report.wholeBytes, report.whole);
    return Report(true, "the patches from " + from, to + "/patches.txt", "");
}

// Only the public key is printed, ready to paste into the configuration. The private key stays in
// its file, and the message gives just its name.
int RunKeygen(const std::string& prefix) {
    std::string error, publicKey;
    if (!pack::MakeKeyPair(prefix, publicKey, error)) return Report(false, "", "", error);
    std::printf("gameshell-pack: wrote the private key %s.key (keep it out of the repository) and the public key %s.pub\n"
                "gameshell-pack: the app's plantformConfig.json takes it as \"contentKeys\": [\"%s\"]\n",
                prefix.c_str(), prefix.c_str(), publicKey.c_str());
    return 0;
}

// Packs an app around content that is already built, or builds that content first from
// `contentSrc`. When both are given, `content` wins and `contentSrc` is not read.
int RunApp(const std::string& src, const std::string& content, const std::string& contentSrc, const std::string& out,
           const std::string& arch) {
    std::string error;
    std::string built = content;
    if (built.empty()) {
        if (contentSrc.empty()) return Report(false, "", "", "app needs --content BUILT or --content-src SRC");
        // The intermediate build sits beside the output and not inside it: with `out` "dist/App"
        // it goes to "dist/App.content".
        built = out + ".content";
        if (!pack::BuildContent(contentSrc, built, error, Options(arch))) return Report(false, "", "", error);
    }
    bool ok = pack::BuildApp(src, built, out, error);
    // The test is on `content` and not on `built`, which is set in both cases by now: only the
    // intermediate folder made above is deleted, not a folder that the caller passed in. It goes
    // whether or not BuildApp succeeded, since BuildApp has finished with it.
    if (content.empty()) std::filesystem::remove_all(built);
    return Report(ok, "the app package", out, error);
}

#ifdef GAMESHELL_HAVE_CLI11
// A folder or file the command reads: one that is not there is a bad argument (2), said as such.
CLI::Validator Folder() {
    // CLI11 takes an empty string from a validator as acceptance and other text as the error
    // message. The error_code overload makes a path that cannot be examined count as not a folder,
    // with no exception thrown.
    return CLI::Validator(
        [](std::string& path) {
            std::error_code ec;
            return std::filesystem::is_directory(path, ec) ? std::string() : path + " is not a folder";
        },
        "DIR");
}

// The counterpart of Folder for key files; a folder given where a key is expected is refused too.
CLI::Validator File() {
    return CLI::Validator(
        [](std::string& path) {
            std::error_code ec;
            return std::filesystem::is_regular_file(path, ec) ? std::string() : path + " is not a file";
        },
        "FILE");
}
#endif

}  // namespace


// Parses the command line into plain variables, then hands them to one Run function, whose result
// is the exit status. With CLI11 the options are declared and checked by the library; without it,
// a small loop reads pairs of flag and value and supports fewer options. In both builds 2 stands
// for a command line that could not be used, and 1 for work that was started and failed.
int main(int argc, char** argv) {
#ifdef GAMESHELL_HAVE_CLI11
    CLI::App cli{"Builds GameShell content (script bundles, asset bundles, scene bundles, the manifest bundle "
                 "and files.txt) and app packages. Formats: docs/content-formats.md."};
    // Exactly one subcommand must be given, which the dispatch at the end relies on when it treats
    // the remaining case as `app`.
    cli.require_subcommand(1);
    // The subcommands share these variables, which works because only one of them runs. `out` is
    // the output folder for content and app, the prefix for keygen and the newer build for delta.
    std::string src, out, content, contentSrc, arch = "all";
    pack::SignOptions sign;
    // The options bind to `sign` by reference and are filled during parse, so `sign` has to
    // outlive the parser. Both content and sign call this, so the two commands accept the same
    // signing details.
    auto signOptions = [&](CLI::App* command) {
        command->add_option("--content-version", sign.version, "The content version signed (default: the content folder's name)");
        command->add_option("--expires-in-days", sign.expiresInDays, "Days until clients no longer take the release")
            ->check(CLI::PositiveNumber)
            ->capture_default_str();
    };
    auto* c = cli.add_subcommand("content", "Build content from a content source folder");
    c->add_option("--src", src, "Content source folder (content.json, lua/, assets/, scenes/, shaders/)")
        ->required()
        ->check(Folder());
    c->add_option("--out", out, "Output folder (replaced; must be absent, empty or an earlier build)")->required();
    const char* archHelp = "Script bundles for all clients (lua/ and lua64/), only 64-bit (lua64/) or only 32-bit (lua/)";
    c->add_option("--arch", arch, archHelp)->check(CLI::IsMember({"all", "64", "32"}))->capture_default_str();
    // Without this option sign.key stays empty, which RunContent reads as "do not sign"; a version
    // or expiry given alone then has no effect.
    c->add_option("--sign", sign.key, "Sign the release with this private key (files.txt.sig; gameshell-pack keygen)")
        ->check(File());
    signOptions(c);
    bool patchable = false;
    c->add_flag("--patchable", patchable,
                "Store bundle entries undeflated, so that patches between builds (gameshell-pack delta) stay small");
    auto* k = cli.add_subcommand("keygen", "Make a key pair for signed releases (Ed25519)");
    k->add_option("--out", out, "Writes OUT.key (private) and OUT.pub (public)")->required();
    auto* g = cli.add_subcommand("sign", "Sign a built content folder again (a new expiry, another key)");
    g->add_option("--content", content, "Built content folder (with its files.txt)")->required()->check(Folder());
    g->add_option("--key", sign.key, "The private key")->required()->check(File());
    signOptions(g);
    auto* a = cli.add_subcommand("app", "Build an app package");
    a->add_option("--src", src, "App source folder (app.json, resources/, scenes/)")->required()->check(Folder());
    auto* built = a->add_option("--content", content, "Built content folder to ship (with its files.txt)")->check(Folder());
    // `excludes` turns down both options at once and the callback below turns down neither, so
    // together they leave exactly one.
    auto* builtSrc = a->add_option("--content-src", contentSrc, "Content source folder to build and ship")
                         ->excludes(built)
                         ->check(Folder());
    // One of the two: what the package ships.
    a->callback([built, builtSrc] {
        // The callback runs inside cli.parse, so this exception reaches the handler below and ends
        // in status 2, like other bad arguments.
        if (built->count() == 0 && builtSrc->count() == 0) throw CLI::ValidationError("app needs --content BUILT or --content-src SRC");
    });
    a->add_option("--out", out, "Output app package folder (replaced)")->required();
    a->add_option("--arch", arch, std::string(archHelp) + ", with --content-src")
        ->check(CLI::IsMember({"all", "64", "32"}))
        ->capture_default_str();
    std::string from;
    int level = 19;
    auto* d = cli.add_subcommand("delta", "Write patches from an earlier content build to a newer one (NEW/patches.txt)");
    d->add_option("--from", from, "The earlier content build (its files.txt and files)")->required();
    d->add_option("--to", out, "The newer content build; patches/ and patches.txt are written into it")->required();
    // The range is checked here, so RunDelta passes the level on as it is. The default of 19
    // equals the one in DeltaOptions.
    d->add_option("--level", level, "zstd compression level")->check(CLI::Range(1, 22))->capture_default_str();
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help by throwing as well, with exit code 0; cli.exit then prints the
        // help text and returns that code.
        if (e.get_exit_code() == 0) return cli.exit(e);  // --help
        // Bad arguments exit 2, as with gameshell and gameshell-devserver: a source folder, built
        // content or key that is not there is one; a source that does not build exits 1.
        std::fprintf(stderr, "gameshell-pack: %s\n(gameshell-pack --help)\n", e.what());
        return 2;
    }
    if (c->parsed()) return RunContent(src, out, arch, patchable, sign);
    if (d->parsed()) return RunDelta(from, out, level);
    if (k->parsed()) return RunKeygen(out);
    if (g->parsed()) return RunSign(content, sign);
    // No test is needed: one subcommand is certain to have been parsed, and the other four have
    // returned above.
    return RunApp(src, content, contentSrc, out, arch);
#else
    std::string command = argc > 1 ? argv[1] : "";
    std::string src, out, content, contentSrc, arch = "all", from;
    pack::SignOptions sign;
    // Flags start at argv[2], after the command, and each takes a value, so the index moves by
    // two: in `content --src S --out O` the pairs start at 2 and 4.
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        // One set of flags serves all commands, and a repeated flag keeps its last value. A number
        // of days that is not numeric becomes 0 through atoi, which SignContent refuses.
        if (flag == "--src") src = value;
        else if (flag == "--out") out = value;
        else if (flag == "--content") content = value;
        else if (flag == "--content-src") contentSrc = value;
        else if (flag == "--arch") arch = value;
        else if (flag == "--from") from = value;
        else if (flag == "--to") out = value;
        else if (flag == "--sign" || flag == "--key") sign.key = value;
        else if (flag == "--content-version") sign.version = value;
        else if (flag == "--expires-in-days") sign.expiresInDays = std::atoi(value.c_str());
        else return Report(false, "", "", "unknown flag " + flag);
    }
    // A command that lacks a required value matches none of these tests and falls through to the
    // usage text. Patchable storage and the compression level cannot be chosen here, so false and
    // 19 are passed.
    if (command == "content" && !src.empty() && !out.empty()) return RunContent(src, out, arch, false, sign);
    if (command == "delta" && !from.empty() && !out.empty()) return RunDelta(from, out, 19);
    if (command == "keygen" && !out.empty()) return RunKeygen(out);
    if (command == "sign" && !content.empty() && !sign.key.empty()) return RunSign(content, sign);
    // The choice between the two content flags is not tested here; RunApp reports it when both are
    // empty.
    if (command == "app" && !src.empty() && !out.empty()) return RunApp(src, content, contentSrc, out, arch);
    std::fprintf(stderr,
                 "usage: gameshell-pack content --src SRC --out OUT\n"
                 "       gameshell-pack app --src APPSRC (--content BUILT | --content-src SRC) --out APP\n"
                 "       gameshell-pack keygen --out PREFIX\n"
                 "       gameshell-pack sign --content BUILT --key PREFIX.key\n"
                 "       gameshell-pack delta --from OLD --to NEW\n");
    // Only an explicit --help is a success; an empty or unknown command prints the same text but
    // returns 2.
    return command == "--help" ? 0 : 2;
#endif
}
