#pragma once
// A small world for the release tests: the minimal example's content, built and signed with
// gameshell-pack into versioned folders the dev server serves, an app package whose configuration
// the test chooses, and runs of `gameshell run` whose log and printed lines are read back.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DemoFixture.h"

struct ReleaseRun : RunResult {
    std::string printed;  // what the scripts printed
    bool Printed(const std::string& needle) const { return printed.find(needle) != std::string::npos; }
};

class ReleaseWorld {
public:
    explicit ReleaseWorld(const std::string& name);
    ~ReleaseWorld();

    // Makes a key pair under keys/; returns the public key.
    std::string Key(const std::string& name);
    std::string KeyFile(const std::string& name) const { return root + "/keys/" + name + ".key"; }
    // Writes a script of the content source (relative to lua/).
    void Script(const std::string& file, const std::string& text);
    // Builds the content source as `version` on the server, signed with the key `key` ("": not signed).
    void Build(const std::string& version, const std::string& key = "", const std::vector<std::string>& signArgs = {});
    // The version the version server answers from now on.
    void Offer(const std::string& version);
    // The app package: the minimal example's, shipping the server's `shipped`, with `config` merged
    // into its plantformConfig.json.
    void MakeApp(const std::string& shipped, const nlohmann::json& config = nlohmann::json::object());
    ReleaseRun Run(const std::vector<std::string>& extraArgs = {}, double seconds = 3);
    // Runs on the real clock and kills the run (SIGKILL) once its log shows `needle`.
    ReleaseRun RunKilledAt(const std::string& needle);

    // The content folder's files and their bytes.
    std::map<std::string, std::string> Content() const;
    std::string ServerLog() const;
    std::string contentDir() const { return data + "/gameshell"; }

    std::string root, src, server, data;
    int httpPort = 0;

private:
    std::vector<std::string> RunArgs(const std::string& stem, double seconds) const;
    ReleaseRun Read(const std::string& stem, int exitCode) const;
    int serverPid_ = -1;
    int runs_ = 0;
};

std::string Dump(const ReleaseRun& r);
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
