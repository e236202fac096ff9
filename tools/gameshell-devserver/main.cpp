// gameshell-devserver: the content server (HTTP) and the demo game server (TCP) for development
// and tests. Flags: docs/devserver.md.
#include <CLI/CLI.hpp>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/gameshell-devserver/ContentServer.h"
#include "tools/gameshell-devserver/GameServer.h"
#include "orvel/Log.h"
#include "tools/gameshell/LogFormatOption.h"

namespace fs = std::filesystem;

// The exit code tells how the run ended: 2 for a bad command line or a reports folder that cannot
// be used, 1 when a server cannot listen or the ready file cannot be written, 0 after SIGINT or
// SIGTERM. Help goes through app.exit, which prints it and gives 0.
int main(int argc, char** argv) {
    CLI::App app{"gameshell-devserver: serves content over HTTP and runs the demo game server over TCP"};
    ContentServerOptions content;
    int httpPort = 0;
    // -1 means no game server. The range check covers values given on the command line, so -1
    // cannot be typed there, while 0 still asks for a free port.
    int gamePort = -1;
    std::string misbehave, readyFile;
    GameServerOptions gameOptions;
    app.add_option("--content", content.root, "Folder served over HTTP at /")->required()->check(CLI::ExistingDirectory);
    app.add_option("--host", content.host, "Address to listen on")->capture_default_str();
    app.add_option("--http-port", httpPort, "HTTP port (0: any free port)")->capture_default_str()->check(CLI::Range(0, 65535));
    app.add_option("--game-port", gamePort, "Game server TCP port (0: any free port; leave out for no game server)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--version-text", content.versionText, "Answer of the version query");
    app.add_option("--version-file", content.versionFile, "File whose text answers the version query (default: CONTENT/version.txt)");
    app.add_option("--version-path", content.versionPath, "Path of the version query")->capture_default_str();
    app.add_option("--misbehave", misbehave,
                   "Comma-separated misbehaviours. HTTP: ignore-range, truncate, corrupt, error500. "
                   "Game server: see docs/net.md");
    app.add_option("--voice-url", gameOptions.voiceUrl, "Clip of the voice chat line the game server sends after a login")
        ->capture_default_str();
    app.add_option("--ready-file", readyFile, "Written with the ports once both servers listen");
    app.add_option("--reports", content.reportsDir,
                   "Folder that stores crash reports posted to /crash-reports (leave out to refuse them)")
        ->check(CLI::Validator(
            [](std::string& path) {
                // A validator accepts by returning "". A path that does not exist yet passes,
                // because the folder is created further down; an existing file is refused here.
                std::error_code ec;
                bool taken = fs::exists(path, ec) && !fs::is_directory(path, ec);
                return taken ? path + " is a file, not a folder" : std::string();
            },
            "DIR"));
    bool quiet = false;
    app.add_flag("--quiet", quiet, "Do not log each request (method, target, range, status, bytes)");
    std::string logFormat = "text";
    AddLogFormatOption(app, logFormat);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "gameshell-devserver: %s\n(gameshell-devserver --help)\n", e.what());
        return 2;
    }

    // One flag serves both servers, so the names are sorted by who knows them: "truncate,,stall"
    // gives httpModes {truncate} and gameModes {stall}, and the empty piece is skipped. The
    // content server is asked first, so a name known to both would go to it.
    std::vector<std::string> httpModes, gameModes;
    {
        std::stringstream s(misbehave);
        std::string mode;
        while (std::getline(s, mode, ',')) {
            if (mode.empty()) continue;
            if (ContentServer::IsKnownMisbehave(mode)) httpModes.push_back(mode);
            else if (GameServer::IsKnownMisbehave(mode)) gameModes.push_back(mode);
            else {
                std::cerr << "gameshell-devserver: unknown misbehaviour \"" << mode << "\"; see --help\n";
                return 2;
            }
        }
    }
    if (gameModes.size() > 1) {
        std::cerr << "gameshell-devserver: the game server takes one misbehaviour at a time\n";
        return 2;
    }
    UseLogFormat(logFormat);
    if (!content.reportsDir.empty()) {
        // Reports posted to a folder that cannot take them would be lost one by one: refuse at the start.
        std::error_code ec;
        std::filesystem::create_directories(content.reportsDir, ec);
        std::filesystem::path probe = std::filesystem::path(content.reportsDir) / ".gameshell-devserver-probe";
        // Permission is tested by really writing a file. The stream is a temporary that closes at
        // the end of this statement, so the probe is no longer open when it is removed.
        bool writable = !ec && std::filesystem::is_directory(content.reportsDir, ec) && bool(std::ofstream(probe) << "ok");
        std::filesystem::remove(probe, ec);
        if (!writable) {
            std::cerr << "gameshell-devserver: --reports: cannot store reports in " << content.reportsDir
                      << " (not a folder this user can write)\n";
            return 2;
        }
    }
    content.logRequests = !quiet;
    // Joins the modes back into the comma-separated form the option takes: {truncate, corrupt}
    // becomes "truncate,corrupt".
    for (size_t i = 0; i < httpModes.size(); ++i) content.misbehave += (i ? "," : "") + httpModes[i];
    content.port = uint16_t(httpPort);

    // Signals are taken by sigwait below, not by a handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must come before either server starts: new threads inherit this mask. A thread started
    // earlier would leave the signals unblocked, and SIGTERM could then end the process by its
    // default action instead of waiting for sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string error;
    ContentServer http(content);
    if (!http.Start(error)) {
        orvel::Log::Error("gameshell-devserver: " + error);
        return 1;
    }
    std::unique_ptr<GameServer> game;
    if (gamePort >= 0) {
        gameOptions.host = content.host;
        gameOptions.port = uint16_t(gamePort);
        gameOptions.misbehave = gameModes.empty() ? "" : gameModes[0];
        game = std::make_unique<GameServer>(gameOptions);
        if (!game->Start(error)) {
            orvel::Log::Error("gameshell-devserver: game server: " + error);
            return 1;
        }
    }
    // The ports are asked of the running servers, not taken from the flags, since 0 on the command
    // line becomes a real port only once a server listens.
    std::string listening = "gameshell-devserver: content " + content.root + " on http://" + content.host + ":" +
                            std::to_string(http.port()) + "/";
    if (game) listening += ", game server on " + content.host + ":" + std::to_string(game->port());
    orvel::Log::Info(listening);
    if (!readyFile.empty()) {
        // Whoever waits for this file would otherwise wait for nothing: a file we cannot write ends the run.
        std::string tmp = readyFile + ".tmp";
        bool written;
        {
            std::ofstream out(tmp);
            out << "http_port=" << http.port() << "\n";
            if (game) out << "game_port=" << game->port() << "\n";
            // Closing flushes the buffer, so the state read on the next line also covers write
            // errors that show up only then.
            out.close();
            written = bool(out);
        }
        if (!written || std::rename(tmp.c_str(), readyFile.c_str()) != 0) {
            std::remove(tmp.c_str());
            orvel::Log::Error("gameshell-devserver: cannot write the ready file " + readyFile);
            if (game) game->Stop();
            http.Stop();
            return 1;
        }
    }

    int sig = 0;
    // The main thread sleeps here while the servers work on their own threads. Either signal leads
    // to the same orderly stop.
    sigwait(&signals, &sig);
    if (game) game->Stop();
    http.Stop();
    return 0;
}
