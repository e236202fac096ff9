/*
 * Forwards script requests to the camera in use, the main rig, the clipboard or a voice recorder
 * link, looking the receiver up anew on each call. Camera and recorder calls without a receiver do
 * nothing or return 0, while saving a picture reports failure by throwing.
 */
#include "shell/camera/GameUtils.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "orvel/Engine.h"
#include "orvel/GUIUtility.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/render/Camera.h"
#include "orvel/render/Graphics.h"
#include "orvel/render/RenderTexture.h"
#include "shell/camera/MainCamera.h"
#include "shell/camera/ShakeCamera.h"
#include "shell/camera/VoiceRecorderLink.h"
#include "shell/platform/GameLib.h"

namespace fs = std::filesystem;

// One link per engine, so engines do not share recorder callbacks.
VoiceRecorderLink& VoiceRecorderLink::Get() { return orvel::Engine::Current().Statics<VoiceRecorderLink>(); }

void GameUtils::ShakeCamera(float delayTime, float duration, float power) {
    orvel::Camera* cam = MainCamera::camera();
    if (!cam) return;
    ::ShakeCamera* shake = cam->gameObject().GetComponent<::ShakeCamera>();
    // Added on the first shake and reused afterwards, so later requests reach the same component.
    if (!shake) shake = cam->gameObject().AddComponent<::ShakeCamera>();
    if (shake) shake->Play(delayTime, duration, power);
}

void GameUtils::StopShakeCamera() {
    // Looked up at the time of the stop: if the camera in use has changed since the shake began,
    // the one on the earlier camera goes on.
    orvel::Camera* cam = MainCamera::camera();
    if (::ShakeCamera* shake = cam ? cam->gameObject().GetComponent<::ShakeCamera>() : nullptr)
        orvel::DestroyImmediate(shake);
}

void GameUtils::PlayFovAnim(float dealy, float duration, float fov) {
    if (MainCamera* main = MainCamera::inst()) main->PlayFovAnim(dealy, duration, fov);
}

// Arguments are checked, then the pixels read and encoded, and only then is the disk touched, so a
// failure before that leaves an existing file as it was.
bool GameUtils::SaveRenderTextureToPNG(const std::shared_ptr<orvel::RenderTexture>& rt, const std::string& contents,
                                       const std::string& pngName) {
    if (!rt) throw std::invalid_argument("SaveRenderTextureToPNG: the render texture is nil");
    // The name is a file name in `contents`, not a path that could lead elsewhere.
    if (pngName.empty() || pngName == "." || pngName == ".." || pngName.find_first_of("/\\") != std::string::npos ||
        pngName.find('\0') != std::string::npos)
        throw std::invalid_argument("SaveRenderTextureToPNG: \"" + pngName + "\" is not a file name");
    // The pixels are read from the active render texture, so `rt` is made active for the read and
    // the previous one put back for later drawing.
    auto previous = orvel::RenderTexture::active();
    orvel::RenderTexture::SetActive(rt);
    orvel::Texture2D picture(pngName, rt->width(), rt->height());
    picture.ReadPixels(0, 0, rt->width(), rt->height());
    orvel::RenderTexture::SetActive(previous);
    std::string png = picture.EncodeToPNG();
    if (png.empty()) throw std::runtime_error("SaveRenderTextureToPNG: the pixels could not be encoded");
    std::error_code ec;
    fs::path folder(contents);
    // An empty folder means the current directory. A failure here does not throw; it shows when
    // the file cannot be opened, and its reason joins that message.
    if (!contents.empty()) fs::create_directories(folder, ec);
    // The extension is always appended: "shot" becomes shot.png, "shot.png" becomes shot.png.png.
    fs::path file = folder / (pngName + ".png");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(png.data(), std::streamsize(png.size()));
    // The flush is part of the test because written bytes may still sit in the buffer, and a full
    // disk would show only now.
    if (!out || !out.flush())
        throw std::runtime_error("SaveRenderTextureToPNG: cannot write " + file.string() +
                                 (ec ? " (" + ec.message() + ")" : std::string()));
    return true;
}

namespace {
// Warns with the operation's name when no recorder is connected. Most callers also test their own
// callback, and a missing one is skipped without a warning.
bool Recorder(const char* operation) {
    if (VoiceRecorderLink::Get().connected()) return true;
    orvel::Log::Warning(std::string("GameUtils.") + operation + ": there is no voice recorder (AudioRecorder)");
    return false;
}
}  // namespace

void GameUtils::AudioStartRecord() {
    if (Recorder("AudioStartRecord")) VoiceRecorderLink::Get().startRecord();
}
void GameUtils::AudioStopRecord() {
    if (Recorder("AudioStopRecord") && VoiceRecorderLink::Get().stopRecord) VoiceRecorderLink::Get().stopRecord();
}
float GameUtils::AudioGetLevelMax() {
    // A result of 0 can thus mean silence, no recorder or no level callback.
    if (!Recorder("AudioGetLevelMax") || !VoiceRecorderLink::Get().getLevelMax) return 0;
    return VoiceRecorderLink::Get().getLevelMax();
}
void GameUtils::AudioDownloadAndPlay(const std::string& url) {
    if (Recorder("AudioDownloadAndPlay") && VoiceRecorderLink::Get().downloadAndPlay)
        VoiceRecorderLink::Get().downloadAndPlay(url);
}

std::string GameUtils::clipboard() { return orvel::GUIUtility::systemCopyBuffer(); }

void GameUtils::SetClipboard(const std::string& text) {
    // Headless the engine's buffer stands for the system clipboard, so it holds what was copied.
    orvel::GUIUtility::SetSystemCopyBuffer(text);
    // Reading the clipboard goes to the engine's buffer only, never back through this call.
    GameLib::CopyTextToClipboard(text);
}
