#pragma once
// Registered at start-up under "ObjectPoolManager"; nothing calls it (scene-object pooling is
// PoolManager), so it has no operations.
#include "shell/core/Manager.h"

class ObjectPoolManager : public Manager {};
