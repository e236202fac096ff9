#pragma once
// Registered at start-up under "BugReport"; a stand-in under its final name until the crash
// reporter's set-up lands here.
#include "shell/core/Manager.h"

class BugReportInit : public Manager {};
