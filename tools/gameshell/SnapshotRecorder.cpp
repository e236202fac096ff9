/*
 * Writes numbered PNG pictures of the screen: at an interval of app time, after frames that logged
 * an error, and once at quit. The log listener and the engine hooks share one State through a
 * shared_ptr, so the hooks stay valid after the recorder is gone. The listener only raises a flag,
 * since it may run on any thread; the EndOfFrame hook takes the picture. Prepare has to come
 * first, because writing a picture does not create the folder.
 */
#include "tools/gameshell/SnapshotRecorder.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Time.h"
#include "picture/Snapshot.h"

struct SnapshotRecorder::State {
    SnapshotOptions options;
    std::atomic<bool> errorSeen{false};  // set by the log listener on any thread
    int count = 0;
    int errorPictures = 0;
    double next = 0;
    bool failed = false;
    bool final = false;
    std::string firstErrorPicture;

    // The path written, or empty.
    std::string Write(const char* suffix) {
        if (failed) return {};
        char name[64];
        // One counter serves all three kinds of picture, so the numbers give the order in which
        // they were taken.
        std::snprintf(name, sizeof name, "snapshot-%04d%s.png", ++count, suffix);
        const std::filesystem::path path = std::filesystem::path(options.dir) / name;
        std::string png = picture::SnapshotPng(orvel::Screen::width(), orvel::Screen::height());
        std::ofstream out(path, std::ios::binary);
        out.write(png.data(), std::streamsize(png.size()));
        // A full disk may only show when the last bytes go out at the close: a picture is whole
        // or not there.
        out.close();
        if (!out) {
            failed = true;  // one warning, not one per frame
            std::error_code ec;
            std::filesystem::remove(path, ec);
            orvel::Log::Warning("gameshell: --snapshot: cannot write " + path.string() + "; no more pictures");
            return {};
        }
        return path.string();
    }
};

bool SnapshotRecorder::Prepare(const SnapshotOptions& options, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(options.dir, ec);
    if (ec || !std::filesystem::is_directory(options.dir)) {
        error = "--snapshot: cannot make the folder " + options.dir + (ec ? ": " + ec.message() : "");
        return false;
    }
    return true;
}

SnapshotRecorder::SnapshotRecorder(orvel::Engine& engine, SnapshotOptions options) : state_(std::make_shared<State>()) {
    state_->options = std::move(options);
    listener_ = orvel::Log::AddListener([state = state_](orvel::LogLevel level, std::string_view) {
        if (level == orvel::LogLevel::Error) state->errorSeen = true;
    });
    engine.AddFrameHook(orvel::FramePhase::EndOfFrame, [state = state_] {
        // The exchange reads and clears the flag in one step, so an error logged by another thread
        // just afterwards is kept for the next frame. Several errors within a frame give one
        // picture.
        if (state->errorSeen.exchange(false) && state->errorPictures < kMaxErrorPictures) {
            ++state->errorPictures;
            std::string written = state->Write("-error");
            if (state->firstErrorPicture.empty()) state->firstErrorPicture = written;
        }
        const double now = orvel::Time::time();
        // `next` starts at 0, so the first frame is pictured. The small tolerance lets a time that
        // rounding left just short of `next` count as due.
        if (now + 1e-9 >= state->next) {
            state->Write("");
            // Counting from the due time keeps small delays from adding up: with `every` at 1, a
            // picture at 1.02 leaves `next` at 2. A frame ending at 4.3 with `next` at 2 gives one
            // picture and sets `next` to 5.3.
            state->next += state->options.every;
            if (state->next <= now) state->next = now + state->options.every;  // a long frame skips, never bursts
        }
    });
    engine.AddQuitHook([state = state_] { WriteFinal(*state); });
}

void SnapshotRecorder::WriteFinal(State& state) {
    // The quit hook and WriteQuitPicture both end up here; whichever comes first takes the
    // picture.
    if (state.final) return;
    state.final = true;
    state.Write("-quit");
}

void SnapshotRecorder::WriteQuitPicture() { WriteFinal(*state_); }

SnapshotRecorder::~SnapshotRecorder() { orvel::Log::RemoveListener(listener_); }

int SnapshotRecorder::written() const { return state_->count; }

const std::string& SnapshotRecorder::firstErrorPicture() const { return state_->firstErrorPicture; }
