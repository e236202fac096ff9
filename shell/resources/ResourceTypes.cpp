#include "shell/resources/ResourceTypes.h"

#include "orvel/ComponentTypes.h"
#include "orvel/assets/BuiltinAssetKinds.h"
#include "shell/resources/PoolManager.h"
#include "shell/resources/SceneLoading.h"

void RegisterResourceTypes() {
    orvel::RegisterBuiltinAssetKinds();
    PoolManager::RegisterTypes();
    orvel::ComponentTypes::Register<SceneLoading>("SceneLoading");
}
