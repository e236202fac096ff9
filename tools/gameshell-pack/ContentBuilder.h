#pragma once
// The content builder behind gameshell-pack: turns a content source folder into the files the
// shell downloads (script bundles, asset bundles, scene bundles, the manifest bundle and the file
// list), and an app source folder plus built content into an app package. Source layouts and
// output formats: docs/content-formats.md.
#include <functional>
#include <string>
#include <vector>

namespace pack {

// One record of a file list ("files.txt").
struct FileRecord {
    std::string name;
    std::string md5;
    uint64_t size = 0;
    int priority = 0;
};

struct FileList {
    std::string appVersion, scriptVersion, resourceVersion;
    std::vector<FileRecord> files;
};

struct BuildOptions {
    // Which script bundle trees to build: "all" (lua/ and lua64/), "64" (lua64/ only, for teams
    // that ship only 64-bit clients) or "32" (lua/ only).
    std::string arch = "all";
    // Bundle entries stored rather than deflated (--patchable): bundles grow by what deflate
    // saved, and a patch between two builds shrinks to about the size of the change.
    bool stored = false;
    // Told what builds but will not work as meant (a script folder no bundle list opens).
    std::function<void(const std::string&)> warn;
};

// Builds content from `sourceDir` into `outDir`. The output folder is replaced as a whole (it
// must be absent, empty or an earlier build). False with a message naming the bad source.
bool BuildContent(const std::string& sourceDir, const std::string& outDir, std::string& error,
                  const BuildOptions& options = {});

// Reads the settings of a content.json text as a build does; false with the message when they
// are bad.
bool CheckContentSettings(const std::string& text, std::string& error);

// Builds an app package from `appSourceDir` (app.json, resources/, scenes/) and a built content
// folder (copied to content/ with its files.txt).
bool BuildApp(const std::string& appSourceDir, const std::string& contentDir, const std::string& outDir,
              std::string& error);

// Reads a file list. Record lines are trimmed; empty lines are skipped.
bool ParseFileList(const std::string& text, FileList& out, std::string& error);
std::string FormatFileList(const FileList& list);

// MD5 of a file's bytes as 32 lowercase hex digits; empty when unreadable.
std::string Md5OfFile(const std::string& path);

}  // namespace pack
