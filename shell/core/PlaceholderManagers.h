#pragma once
// Stand-ins, under their final names, for the managers and the two framework classes that the
// start-up command needs before their own code lands. Each is replaced by its real class.
#include "shell/core/ControllerCommand.h"
#include "shell/core/Manager.h"
#include "shell/core/View.h"

class PanelManager : public Manager {};       // shell/resources
class SoundManager : public Manager {};       // shell/resources
class ResourceManager : public Manager {};    // shell/resources
class DownloadManager : public Manager {};    // shell/update
class ObjectPoolManager : public Manager {};  // shell/resources
class GameManager : public Manager {};        // shell/update
class BugReportInit : public Manager {};      // shell/platform

class AppView : public View {};                  // shell/boot: the start-up progress view
