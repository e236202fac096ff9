#include "shell/resources/SoundManager.h"

#include "shell/core/ManagerName.h"

// Base's typed accessor, defined where the manager's type is complete.
SoundManager* Base::SoundMgr() { return Cached(m_SoundMgr, ManagerName::Sound); }
