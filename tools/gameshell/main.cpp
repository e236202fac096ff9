// gameshell: runs an app package (`run`), one Lua file inside the started framework (`exec`), a
// swarm of clients (`swarm`), or busted specs inside the framework (`test`). Each sub-command is a file of its own in cli/.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tools/gameshell/ExitCode.h"
#include "tools/gameshell/cli/SubCommand.h"

namespace {

// The first word names a command, or is an option (help); anything else is a mistyped command.
bool UnknownCommand(int argc, char** argv, const CLI::App& cli) {
    // Without a first word there is nothing to name, so the parser reports the missing command
    // itself. A leading dash is left to the parser too.
    if (argc < 2 || argv[1][0] == '-') return false;
    // The empty filter lists all registered subcommands. The overload without arguments would list
    // the parsed ones, and this runs before parsing.
    for (const CLI::App* command : cli.get_subcommands({}))
        if (command->get_name() == argv[1]) return false;
    return true;
}

// The parser's words for an option given twice, in the shell's.
std::string Plain(const std::string& message) {
    static const std::regex twice(R"(^(--[A-Za-z0-9-]+): At Most 1 required but received ([0-9]+)$)");
    std::smatch m;
    if (std::regex_match(message, m, twice)) return m[1].str() + " is given " + m[2].str() + " times; give it once";
    return message;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"GameShell: the headless client shell. Runs an app package or one Lua script."};
    cli.require_subcommand(1);
    const std::vector<SubCommand> commands = {AddRunCommand(cli), AddExecCommand(cli), AddSwarmCommand(cli), AddTestCommand(cli)};

    const std::string exitStatus =
        "Exit status of run and exec: 0 the app quit by itself (or the script finished); 3 a frame or time limit was reached; "
        "4 the app quit from an error dialog (network error, update failed, not enough storage; off a terminal the first one "
        "ends the run, --dialog ok retries); 1 a fatal error, an uncaught script error under exec, or an error under "
        "--strict that no --allow-error matches; 2 bad arguments or a broken app package; 128 + signal when interrupted; "
        "any other code: the app's own Application.Quit(N). docs/runner.md";
    for (const SubCommand& command : commands)
        if (command.app->get_footer().empty()) command.app->footer(exitStatus);
    cli.footer(exitStatus + "\ngameshell swarm --help for the swarm of clients, gameshell test --help for busted specs.");

    const char* usage = "(gameshell --help, gameshell COMMAND --help)";
    if (UnknownCommand(argc, argv, cli)) {
        std::fprintf(stderr, "gameshell: no command \"%s\"; the commands are run, exec, swarm and test\n%s\n", argv[1], usage);
        return exitcode::kUsage;
    }
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        // One short line: what is wrong, and where the usage is.
        std::fprintf(stderr, "gameshell: %s\n%s\n", Plain(e.what()).c_str(), usage);
        return exitcode::kUsage;
    }
    for (const SubCommand& command : commands)
        if (command.app->parsed()) return command.run();
    return exitcode::kUsage;
}
