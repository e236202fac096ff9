#pragma once
// The options of `gameshell swarm` that shape and judge a soak: --stages, --threshold, --shard,
// --linger, --summary and --report (docs/swarm.md). Added to the swarm's command after its
// --clients and --ramp, which --stages replaces.
#include <CLI/CLI.hpp>

#include "tools/gameshell/Swarm.h"

void AddSoakOptions(CLI::App& swarmCommand, SwarmOptions& options);

// The exit status as the command's help tells it.
extern const char* const kSwarmExitStatus;
