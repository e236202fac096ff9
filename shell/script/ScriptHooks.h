#pragma once
// Points the other subsystems' script callbacks (network events, background download reports)
// at the call bridge. Called when the Lua manager is created; per app.
void InstallScriptHooks();
