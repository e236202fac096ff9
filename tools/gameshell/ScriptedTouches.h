#pragma once
// Scripted touch input for the runner: which fingers touch the screen at which frames.
//
//   --touch "0:150,570@100"                one finger (id 0) goes down at frame 100
//   --touch "0:250,570;1:900,300@101"      at frame 101 finger 0 is at 250,570, finger 1 goes down
//   --touch "1:900,300@140"                at frame 140 finger 0 (not listed) lifts, 1 stays
//   --touch "@160"                         every finger lifts
//   --touch "0:640,360@2.5s"               finger 0 goes down once 2.5 s of app time have passed
//
// Each entry is the set of fingers touching at that frame: a finger not yet down begins, one
// down already moves (if it moved), one down but not listed ends where it was. Positions are
// stage pixels from the top left (y down). A file holds one entry per line; '#' starts a comment.
// An entry keyed to app time ("@2.5s", the clock --seconds counts) plays at the first frame that
// starts at or after it, so a slow server delays nothing that is keyed to the screen.
#include <map>
#include <string>
#include <vector>

namespace orvel {
class Engine;
}

struct TouchPoint {
    int id = 0;
    float x = 0, y = 0;
};

// When an entry plays: at a frame number, or once this much app time has passed.
struct TouchMoment {
    bool seconds = false;
    double at = 0;
    auto operator<=>(const TouchMoment&) const = default;
};

// Moment -> the fingers touching from then on.
using TouchScript = std::map<TouchMoment, std::vector<TouchPoint>>;

// Adds one entry to `script`; false with `error` on a malformed entry.
bool ParseTouchEntry(const std::string& entry, TouchScript& script, std::string& error);
// Adds every entry of a file; false with `error` naming the line.
bool ReadTouchFile(const std::string& path, TouchScript& script, std::string& error);
// Plays the script into the UI stage at the start of the listed frames.
void InstallScriptedTouches(orvel::Engine& engine, TouchScript script);
