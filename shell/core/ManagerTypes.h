#pragma once
// Where the manager types come from. A manager that still lives in PlaceholderManagers.h moves
// out by deleting its placeholder there and including its own header here.
#include "shell/boot/AppView.h"
#include "shell/core/PlaceholderManagers.h"
#include "shell/core/ThreadManager.h"
#include "shell/net/NetworkManager.h"
#include "shell/net/SocketCommand.h"
#include "shell/resources/ObjectPoolManager.h"
#include "shell/resources/PanelManager.h"
#include "shell/resources/ResourceManager.h"
#include "shell/resources/SoundManager.h"
#include "shell/script/LuaManager.h"
#include "shell/script/TimerManager.h"
#include "shell/update/DownloadManager.h"
#include "shell/update/GameManager.h"
