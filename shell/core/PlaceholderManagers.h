#pragma once
// Stand-ins, under their final names, for the managers that the start-up command needs before
// their own code lands. Each is replaced by its real class.
#include "shell/core/Manager.h"

class BugReportInit : public Manager {};      // shell/platform
