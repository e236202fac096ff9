#include "tools/gameshell/cli/SnapshotOptions.h"

#include <cstdio>
#include <string>

#include "tools/gameshell/cli/OptionChecks.h"

void AddSnapshotOptions(CLI::App& command, SnapshotOptions& snapshot) {
    command.add_option("--snapshot", snapshot.dir,
                       "Write pictures of the screen to this folder: snapshot-0001.png, ... one more at an error and at quit");
    command.add_option("--snapshot-every", snapshot.every, "Seconds of app time between pictures (default 1)")
        ->check(Seconds(true));
}

bool PrepareSnapshots(const SnapshotOptions& snapshot) {
    std::string error;
    if (snapshot.dir.empty() || SnapshotRecorder::Prepare(snapshot, error)) return true;
    std::fprintf(stderr, "gameshell: %s\n", error.c_str());
    return false;
}
