#pragma once
// Wires the shell into a fresh engine: registers every component type the content may name,
// the script exports and the start-up command, and installs the per-frame systems (UI stage,
// tweens, web requests, native messages).
// The runner, the script harness and the end-to-end tests call it once per engine.
namespace orvel {
class Engine;
}

void InstallShell(orvel::Engine& engine);

// Registers every component type the content may name, with its field descriptions (part of
// InstallShell). Needs no engine: the content builder checks templates and scenes against them.
void RegisterShellComponentTypes();
