#pragma once
// One sub-command of `gameshell`: its options are on `app`, and `run` carries it out once the
// command line is parsed. Each Add*Command keeps its parsed values alive in the closure.
#include <CLI/CLI.hpp>

#include <functional>

struct SubCommand {
    CLI::App* app = nullptr;
    std::function<int()> run;
};

SubCommand AddRunCommand(CLI::App& cli);
SubCommand AddExecCommand(CLI::App& cli);
SubCommand AddSwarmCommand(CLI::App& cli);
SubCommand AddTestCommand(CLI::App& cli);
