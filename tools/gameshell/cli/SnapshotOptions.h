#pragma once
// --snapshot DIR and --snapshot-every SEC, the same on run and exec.
#include <CLI/CLI.hpp>

#include "tools/gameshell/SnapshotRecorder.h"

void AddSnapshotOptions(CLI::App& command, SnapshotOptions& snapshot);
// Makes the folder before the engine starts; false (said on stderr) when it cannot.
bool PrepareSnapshots(const SnapshotOptions& snapshot);
