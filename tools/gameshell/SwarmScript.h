#pragma once
// What a script learns of its place in a swarm, and how it measures: the global table `Swarm`
// with `index` (1..count, the same across shards) and `count`, so that each bot can pick an
// account of its own, and
//   Swarm.Timer(name[, labels]) ... :Stop()   a latency, in seconds (Stop returns it)
//   Swarm.Observe(name, seconds[, labels])    a latency measured by the script
//   Swarm.Count(name[, n[, labels]])          adds n (default 1) to a counter
//   Swarm.Gauge(name, value[, labels])        this client's value (the swarm sums the clients')
// Absent outside `gameshell swarm`:
//
//   local account = Swarm and ("bot-" .. Swarm.index) or "player"
class SwarmRecorder;

// Gives the current engine's scripts the table (call after InstallShell, before the first scene).
// `recorder` (may be null) takes the measurements; it outlives the engine.
void ExportSwarmPlace(int index, int count, SwarmRecorder* recorder);
