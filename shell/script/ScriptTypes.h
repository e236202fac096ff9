#pragma once
// Registers the script host's component types by name, so scripts and content can add them
// (GameObject:AddComponent("LuaBehaviour")).
void RegisterScriptTypes();
