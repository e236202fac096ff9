#include "shell/resources/ObjectPoolManager.h"

#include "shell/core/ManagerName.h"

// Base's typed accessor, defined where the manager's type is complete.
ObjectPoolManager* Base::ObjPoolMgr() { return Cached(m_ObjectPoolMgr, ManagerName::ObjectPool); }
