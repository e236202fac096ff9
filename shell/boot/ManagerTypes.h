#pragma once
// Every manager type, for the entry alone (the start-up command and the type registry): the one
// place that knows them all. A new manager adds its header here.
#include "shell/boot/AppView.h"
#include "shell/core/ThreadManager.h"
#include "shell/net/NetworkManager.h"
#include "shell/net/SocketCommand.h"
#include "shell/platform/BugReportInit.h"
#include "shell/resources/ObjectPoolManager.h"
#include "shell/resources/PanelManager.h"
#include "shell/resources/ResourceManager.h"
#include "shell/resources/SoundManager.h"
#include "shell/script/LuaManager.h"
#include "shell/script/TimerManager.h"
#include "shell/update/DownloadManager.h"
#include "shell/update/GameManager.h"
