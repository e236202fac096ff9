#include "tools/gameshell/ExitCode.h"

#include "orvel/Engine.h"

namespace exitcode {

int OfApp(const orvel::Engine& engine) { return engine.packageBroken() ? kUsage : engine.exitCode(); }

}  // namespace exitcode
