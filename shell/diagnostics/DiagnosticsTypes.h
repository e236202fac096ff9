#pragma once
// Registers the diagnostics' component types (MyDebugger, ShowFPSOverlay, Tester, Test,
// TestShader), so that scenes may place them.
void RegisterDiagnosticsTypes();
