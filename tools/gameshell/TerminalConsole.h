#pragma once
// What a person sees when the runner writes to a terminal: the log lines, and under them one
// live line with the start-up progress bar and the update text. Off a terminal the log lines
// are all there is.
namespace orvel {
class Engine;
}

// Takes over the log's terminal output when stderr is a terminal; does nothing otherwise.
void InstallTerminalConsole(orvel::Engine& engine);
