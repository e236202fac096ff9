#pragma once
// What the runner was told at launch that the shell's own parts read: how the dialog window is
// answered headless and the clock the update flow's date rule reads.
#include <string>

struct LaunchOptions {
    // "ask": print the question and read the answer on the terminal; "ok" / "cancel": answer at once;
    // "end": quit on an error prompt, confirm the rest; anything else (tests: "none"): only touches answer.
    std::string dialog = "ok";
    // "YYYY-MM-DD HH:MM:SS" to stand in for the device clock; empty: the real clock.
    std::string clock;

    // The options of the running app (per-app state).
    static LaunchOptions& Get();
};
