/*
 * Gives the engine the diagnostics components by name. Three classes register through their own
 * RegisterType, while Test and TestShader declare none and are registered here directly.
 */
#include "shell/diagnostics/DiagnosticsTypes.h"

#include "orvel/ComponentTypes.h"
#include "shell/diagnostics/MyDebugger.h"
#include "shell/diagnostics/ShowFPSOverlay.h"
#include "shell/diagnostics/TestComponents.h"
#include "shell/diagnostics/Tester.h"

void RegisterDiagnosticsTypes() {
    MyDebugger::RegisterType();
    ShowFPSOverlay::RegisterType();
    Tester::RegisterType();
    orvel::ComponentTypes::Register<Test>("Test");
    orvel::ComponentTypes::Register<TestShader>("TestShader");
}
