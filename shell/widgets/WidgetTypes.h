#pragma once
// Where the custom UI types bound at start-up come from. A type that still lives in
// PlaceholderWidgets.h moves out by deleting its placeholder there and including its own
// header here.
#include "shell/widgets/PlaceholderWidgets.h"
