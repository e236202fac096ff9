#pragma once
// Reads an app package folder (app.json, resources/, scenes/, content/) into engine options.
#include <string>

#include "orvel/Engine.h"

struct RunnerOptions {
    std::string app;                 // the app package folder
    std::string data;                // the persistent data folder; empty: the default per app
    std::string platform = "linux";  // android | ios | linux
    std::string network = "wifi";    // wifi | carrier | none
    double fixedDt = 0;              // > 0: fixed-step clock
};

// Fills `out`; false with a message naming the file and the fault.
bool LoadAppPackage(const RunnerOptions& options, orvel::EngineOptions& out, std::string& error);

// The default persistent data folder of an app: $XDG_DATA_HOME (or ~/.local/share)/gameshell/<product>.
std::string DefaultDataFolder(const std::string& productName);
