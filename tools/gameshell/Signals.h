#pragma once
// Ctrl-C (SIGINT), kill (SIGTERM) and a closed terminal (SIGHUP) end the app at the next frame,
// through its normal quit path (settings committed, the game manager destroyed), with exit
// status 128 + the signal.
namespace orvel {
class Engine;
}

void WatchSignals(orvel::Engine& engine);
