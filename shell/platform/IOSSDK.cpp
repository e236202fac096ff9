/*
 * Registers the iOS bridge as a component type named "IOSSDK".
 */
#include "shell/platform/IOSSDK.h"

#include "orvel/ComponentTypes.h"

void IOSSDK::RegisterType() { orvel::ComponentTypes::Register<IOSSDK>("IOSSDK"); }
