#pragma once
// The custom UI types bound at start-up: the widgets of the package "buildin" and the app's
// image loader type.
#include "shell/resources/MyGLoader.h"
#include "shell/widgets/JoystickExtension.h"
#include "shell/widgets/ModelPanelExtension.h"
#include "shell/widgets/ModelPanelExtension2.h"
#include "shell/widgets/TouchPadExtension.h"
