#pragma once
// Points the background download reports ("ResMgr.OnDownload", "ResMgr.OnProgress") at the
// call bridge. Called when the Lua manager is created; per app.
void InstallScriptHooks();
