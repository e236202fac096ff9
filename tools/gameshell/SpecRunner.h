#pragma once
// `gameshell test SPEC... [busted options]`: busted specs run inside the started framework, as
// `exec` runs a script (ScriptHarness.h): the app's content and scripts, the managers, the network
// and the frame loop. busted is the one installed on the machine (its Lua modules and the C
// modules it needs, found at build time); it runs in a coroutine that the frame loop resumes, so a
// test body may wait across frames (WaitForSeconds, Yield, WaitUntil) while the world goes on.
// Everything after the shell's own options goes to busted: the test files and folders, its output
// handlers (-o junit -Xoutput FILE, TAP, json, the terminal ones) and its filters (--tags,
// --filter, ...).
//
// Exit status: 0 every test passed, 1 a test failed or errored (or a script error outside the
// tests), 2 bad arguments (the shell's or busted's, a spec path that does not exist), 3 when the
// specs still run after `frames` frames, 128 + signal when interrupted.
#include <string>
#include <vector>

#include "tools/gameshell/ScriptHarness.h"

struct SpecOptions {
    HarnessOptions harness;               // --app, --path, --fixed-dt, --frames, --snapshot
    std::vector<std::string> bustedArgs;  // the test paths and busted's own options, in order
};

int RunSpecs(const SpecOptions& options);
