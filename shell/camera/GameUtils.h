#pragma once
// The scripts' entry for camera shake and field of view on the camera in use, saving a render
// texture as PNG, the clipboard, the battery level and the voice recorder's calls.
#include <memory>
#include <string>

namespace orvel {
class RenderTexture;
}

class GameUtils {
public:
    // Shakes the camera in use (MainCamera::camera); nothing without one.
    static void ShakeCamera(float delayTime, float duration, float power);
    // Ends the shake of the camera in use at once (its node back in place, requests dropped).
    static void StopShakeCamera();
    // The main rig's field-of-view animation (never the cut-scene rig's); nothing without one.
    static void PlayFovAnim(float dealy, float duration, float fov);
    // Writes the pixels of `rt` to contents/pngName.png (creating the folder, replacing the file).
    // Throws std::invalid_argument for a missing texture or a name that is not a plain file
    // name, std::runtime_error when the file cannot be written. True otherwise.
    static bool SaveRenderTextureToPNG(const std::shared_ptr<orvel::RenderTexture>& rt, const std::string& contents,
                                       const std::string& pngName);
    // No battery information is provided.
    static int GetBatteryLevel() { return -1; }

    static void AudioStartRecord();
    static void AudioStopRecord();
    static float AudioGetLevelMax();
    static void AudioDownloadAndPlay(const std::string& url);

    // The engine's copy buffer; writing also hands the text to the device's clipboard.
    static std::string clipboard();
    static void SetClipboard(const std::string& text);
};
