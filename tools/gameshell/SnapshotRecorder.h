#pragma once
// `--snapshot DIR [--snapshot-every SEC]`: pictures of the screen as the player would see it,
// written as DIR/snapshot-0001.png, snapshot-0002.png, ... every SEC seconds of app time (1 by
// default), one more at the end of a frame that logged an error (snapshot-NNNN-error.png, at most
// kMaxErrorPictures of them) and one at quit (snapshot-NNNN-quit.png). Pictures have the app's
// screen size.
#include <cstdint>
#include <memory>
#include <string>

namespace orvel {
class Engine;
}

struct SnapshotOptions {
    std::string dir;     // empty: no pictures
    double every = 1.0;  // seconds of app time between pictures
};

class SnapshotRecorder {
public:
    static constexpr int kMaxErrorPictures = 20;

    // Makes DIR; false with `error` when it cannot (before the engine starts).
    static bool Prepare(const SnapshotOptions& options, std::string& error);
    SnapshotRecorder(orvel::Engine& engine, SnapshotOptions options);
    ~SnapshotRecorder();
    SnapshotRecorder(const SnapshotRecorder&) = delete;
    SnapshotRecorder& operator=(const SnapshotRecorder&) = delete;

    int written() const;
    // The picture taken at the end of the frame of the first error; empty before one.
    const std::string& firstErrorPicture() const;
    // The quit picture now (the engine's quit does it otherwise); once.
    void WriteQuitPicture();

private:
    struct State;
    static void WriteFinal(State& state);
    std::shared_ptr<State> state_;
    uint64_t listener_ = 0;
};
