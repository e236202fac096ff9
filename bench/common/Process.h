#pragma once
// What the benchmarks that launch the real binaries share: where the build and the sources are,
// small file helpers, the dev servers' ready file, and starting a program with its output in a file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench::process {

namespace fs = std::filesystem;

// The build folder: GAMESHELL_BUILD_DIR (set by scripts/bench), else the folder above this
// program's (build-release/bench/X -> build-release).
inline fs::path BuildDir() {
    if (const char* v = std::getenv("GAMESHELL_BUILD_DIR"); v && *v) return v;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path().parent_path();
    return GAMESHELL_BINARY_DIR;
}

inline fs::path SourceDir() {
    if (const char* v = std::getenv("GAMESHELL_SOURCE_DIR"); v && *v) return v;
    return GAMESHELL_SOURCE_DIR;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

// The number after "key=" in a ready file ("http_port=41234 game_port=41235"); 0 when absent.
inline int PortOf(const std::string& text, const std::string& key) {
    size_t at = text.find(key + "=");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size() + 1);
}

// Starts argv with stdin from /dev/null and stdout+stderr to `outFd` (or `outFile`, or nowhere).
inline pid_t Spawn(const std::vector<std::string>& argv, int outFd, const fs::path& outFile = {}) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int out = outFd >= 0 ? outFd : open(outFile.empty() ? "/dev/null" : outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

inline pid_t Spawn(const std::vector<std::string>& argv, const fs::path& outFile) { return Spawn(argv, -1, outFile); }

}  // namespace bench::process
