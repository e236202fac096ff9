/*
 * Keeps one BuildSettings per engine, starting from the header's defaults.
 */
#include "shell/config/BuildSettings.h"

#include "orvel/Engine.h"

BuildSettings& BuildSettings::Current() { return orvel::Engine::Current().Statics<BuildSettings>(); }
