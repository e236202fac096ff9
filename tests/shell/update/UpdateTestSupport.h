#pragma once
// An engine whose persistent data (settings store, data folder) lives in a temp folder.
#include <string>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "tests/support/NginxServer.h"

namespace test {

inline orvel::EngineOptions UpdateEngine(const TempDir& dir, orvel::RuntimePlatform platform = orvel::RuntimePlatform::LinuxPlayer) {
    orvel::Log::SetConsoleEnabled(false);
    orvel::EngineOptions o;
    o.fixedDelta = 1.0 / 30;
    o.app.platform = platform;
    o.app.persistentDataPath = dir / "data";
    o.app.dataPath = dir / "app";
    o.app.streamingAssetsPath = platform == orvel::RuntimePlatform::Android ? "jar:file://" + (dir / "app") + "!/assets"
                                                                            : dir / "app/content";
    return o;
}

}  // namespace test
