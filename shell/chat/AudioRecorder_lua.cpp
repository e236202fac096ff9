// Script glue of the voice recorder: AudioRecorder and AudioRecordResultState.
#include <memory>
#include <string>

#include "lua/Class.h"
#include "lua/State.h"
#include "shell/chat/AudioRecorder.h"

namespace {

AudioRecorder* Inst() { return AudioRecorder::inst(); }
// The member pointer is a template argument, so this pair yields a separate getter and setter
// function for each of the six text settings, as StaticProperty needs. Reads and writes go
// straight to the per-engine statics, so a changed value counts from the next upload.
template <std::string AudioRecorder::Shared::*M>
std::string Get() { return AudioRecorder::Statics().*M; }
template <std::string AudioRecorder::Shared::*M>
void Set(std::string v) { AudioRecorder::Statics().*M = std::move(v); }

// Hands the state over as a number, which scripts compare with the AudioRecordResultState
// constants registered below.
int StartRecord(AudioRecorder& r) { return int(r.StartRecord()); }
// recorder:StopRecord() -> state, filePath, data (the WAV bytes as a string).
int StopRecord(lua_State* L) {
    lua::Box* b = lua::ToBox(L, 1);
    // The box must still resolve to a live object and be of the recorder's class; otherwise, as
    // with a call by dot instead of colon, the script gets an error.
    auto* r = b && b->Resolve() ? static_cast<AudioRecorder*>(lua::CastBox(b, &lua::ClassOf<AudioRecorder>())) : nullptr;
    if (!r) return luaL_error(L, "AudioRecorder.StopRecord: call it as AudioRecorder.inst:StopRecord()");
    std::string filePath, data;
    int state;
    try {
        // A C++ exception is turned into a script error with the same text.
        state = int(r->StopRecord(filePath, data));
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
        return lua_error(L);
    }
    lua_pushinteger(L, state);
    lua_pushlstring(L, filePath.data(), filePath.size());
    // Pushed with its length because WAV bytes contain zeros, at which a plain C string would end.
    lua_pushlstring(L, data.data(), data.size());
    return 3;
}
// Calling the coroutine only makes the sequence; StartSequence has the recorder run it. The reply
// reaches the script through OnGetAudio, not as a return value.
void UploadAudio(AudioRecorder& r, const std::string& url, const std::string& data) { r.StartSequence(r.UploadAudio(url, data)); }
// The script shares ownership of the clip, but the next StartRecord still destroys its contents.
std::shared_ptr<orvel::AudioClip> RecordedClip(const AudioRecorder& r) { return r.recordedClip; }

}  // namespace

void LuaExport_AudioRecorder(lua_State* L) {
    lua::Class<AudioRecordResultState>(L, "AudioRecordResultState")
        .Constant("Success", int(AudioRecordResultState::Success))
        .Constant("NoMicrophone", int(AudioRecordResultState::NoMicrophone))
        .Constant("TooShort", int(AudioRecordResultState::TooShort))
        .Register();

    using S = AudioRecorder::Shared;
    // The recording state and times are read-only for scripts, since StartRecord and StopRecord
    // depend on them. StopRecord is bound raw because it returns three values.
    lua::Class<AudioRecorder>(L, "AudioRecorder")
        .Base<orvel::Component>()
        .StaticProperty<&Inst>("inst")
        .StaticProperty<&Get<&S::uploadUrl>, &Set<&S::uploadUrl>>("uploadUrl")
        .StaticProperty<&Get<&S::uid>, &Set<&S::uid>>("uid")
        .StaticProperty<&Get<&S::token>, &Set<&S::token>>("token")
        .StaticProperty<&Get<&S::logintime>, &Set<&S::logintime>>("logintime")
        .StaticProperty<&Get<&S::plantform>, &Set<&S::plantform>>("plantform")
        .StaticProperty<&Get<&S::appversion>, &Set<&S::appversion>>("appversion")
        .Field<&AudioRecorder::maxClipLength>("maxClipLength")
        .ReadOnlyField<&AudioRecorder::isRecording>("isRecording")
        .Property<&RecordedClip>("recordedClip")
        .Field<&AudioRecorder::_sampleWindow>("_sampleWindow")
        .ReadOnlyField<&AudioRecorder::recordTimer>("recordTimer")
        .ReadOnlyField<&AudioRecorder::startTime>("startTime")
        .Method<&StartRecord>("StartRecord")
        .Method<&AudioRecorder::GetLevelMax>("GetLevelMax")
        .Raw("StopRecord", StopRecord)
        .Method<&UploadAudio>("UploadAudio")
        .Method<&AudioRecorder::DownloadAndPlay>("DownloadAndPlay")
        .Register();
}
