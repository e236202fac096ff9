#pragma once
// Runs the real binaries end to end: builds the demo content and app package into a temp folder,
// starts the dev servers on free ports, runs `gameshell run` and reads its log.
#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1;
    std::vector<std::string> lines;  // the log, one line per message
    bool Has(const std::string& needle) const;
    // Index of the first line holding `needle` at or after `from`; -1 when none.
    int Find(const std::string& needle, int from = 0) const;
};

class DemoWorld {
public:
    explicit DemoWorld(const std::string& name, const std::string& serverMisbehave = "");
    ~DemoWorld();

    // Rebuilds the server's content from the sources (after an edit of `src`).
    void BuildContent();
    // Runs the app until it quits, or for `seconds` at most.
    RunResult Run(const std::vector<std::string>& extraArgs = {}, double seconds = 60);
    void StopServers();

    std::string root;     // the temp folder
    std::string src;      // content sources (a copy of examples/demo/src)
    std::string appSrc;   // app sources (a copy of examples/demo/app)
    std::string server;   // what the dev server serves
    std::string data;     // the app's data folder, kept between runs
    std::string reports() const { return root + "/reports"; }  // crash reports the dev server received
    std::string version = "3";
    int httpPort = 0, gamePort = 0;

private:
    void StartWorld();  // the rest of the set-up, once the servers run
    int serverPid_ = -1;
    int runs_ = 0;
};

// Starts a command with its output in `logFile` ("": none); returns its process id.
int Spawn(const std::vector<std::string>& argv, const std::string& logFile);
// Runs a command; returns its exit code. Output goes to `logFile` when given.
int RunCommand(const std::vector<std::string>& argv, const std::string& logFile = "");

// A whole file ("" when it cannot be read); writing one makes its folders.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
