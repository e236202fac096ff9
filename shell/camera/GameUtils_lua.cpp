// Script glue of GameUtils.
#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/render/RenderTexture.h"
#include "shell/camera/GameUtils.h"

// Exposes the static helpers of GameUtils to scripts under their C++ names, each bound directly
// with no adapter in between.
void LuaExport_GameUtils(lua_State* L) {
    // clipboard joins a getter and a setter, so scripts read and assign it like a variable. An
    // instance made through New holds no data.
    lua::Class<GameUtils>(L, "GameUtils")
        .New<>()
        .Static<&GameUtils::ShakeCamera>("ShakeCamera")
        .Static<&GameUtils::StopShakeCamera>("StopShakeCamera")
        .Static<&GameUtils::PlayFovAnim>("PlayFovAnim")
        .Static<&GameUtils::SaveRenderTextureToPNG>("SaveRenderTextureToPNG")
        .Static<&GameUtils::GetBatteryLevel>("GetBatteryLevel")
        .Static<&GameUtils::AudioStartRecord>("AudioStartRecord")
        .Static<&GameUtils::AudioStopRecord>("AudioStopRecord")
        .Static<&GameUtils::AudioGetLevelMax>("AudioGetLevelMax")
        .Static<&GameUtils::AudioDownloadAndPlay>("AudioDownloadAndPlay")
        .StaticProperty<&GameUtils::clipboard, &GameUtils::SetClipboard>("clipboard")
        .Register();
}
