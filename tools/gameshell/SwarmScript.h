#pragma once
// What a script learns of its place in a swarm: the global table `Swarm` with `index` (1..count)
// and `count`, so that each bot can pick an account of its own. Absent outside `gameshell swarm`.
//
//   local account = Swarm and ("bot-" .. Swarm.index) or "player"

// Gives the current engine's scripts the table (call after InstallShell, before the first scene).
void ExportSwarmPlace(int index, int count);
