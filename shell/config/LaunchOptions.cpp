/*
 * Keeps one LaunchOptions per engine, shared by everything that calls Get.
 */
#include "shell/config/LaunchOptions.h"

#include "orvel/Engine.h"

LaunchOptions& LaunchOptions::Get() { return orvel::Engine::Current().Statics<LaunchOptions>(); }
