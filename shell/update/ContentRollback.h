#pragma once
// Rollback after a broken start. New content is on trial until it has started well (reached
// Game.OnInitOK and ran a settling time, or the scripts said so); each start of it that dies
// first (a script error before Game.OnInitOK returned, a fatal error, a crash, a kill) counts
// against it. After kMaxFailedStarts such starts the next launch puts the last content that
// started well back (ContentGeneration) and blocks the failed version until the server offers a
// newer one. The state lives in "<rollback folder>/state.json", written before each start and
// after each outcome, so a start that never comes back (a crash, a kill) is counted at the next
// launch. States and their moves: docs/update.md, "Rollback after a broken start".
#include <string>

class ContentRollback {
public:
    static constexpr int kMaxFailedStarts = 2;

    ContentRollback(std::string dataFolder, std::string rollbackFolder);

    struct Launch {
        bool rolledBack = false;
        std::string from, to, why;  // when rolled back: the failed version, the one back in place, the failure
        std::string note;           // what the log says of the content that runs
    };
    // At launch, before the data folder is touched: counts a start that never ended and rolls back
    // after kMaxFailedStarts.
    Launch OnLaunch();
    // True (with why) when the update flow must not install `offered`: the version rolled back,
    // until a newer one has been installed.
    bool Blocks(const std::string& offered, std::string& why) const;
    // The update flow has installed `version` in the data folder.
    void Installed(const std::string& version);
    // The content starts (before the scripts run); true when it is on trial.
    bool StartBegins();
    // A start on trial died in-process (the start no longer counts as open).
    void StartFailed(const std::string& why);
    // The content on trial started well: it is kept to go back to. False (with the reason logged
    // by the caller) when the keep failed; it is tried again at the next start.
    bool StartedWell(std::string& error);
    // The run ends with a start still open: a fatal end counts, a clean quit does not.
    void RunEnds(bool fatal, const std::string& why);

    bool onTrial() const { return starting_; }
    const std::string& running() const { return running_; }
    std::string runningName() const;  // "version 3", or "the shipped content"
    int failedStarts() const { return failedStarts_; }
    std::string keptFolder() const { return root_ + "good/"; }

private:
    void Load();
    void Save();

    std::string data_, root_;
    std::string good_;      // the version kept in good/ ("" none)
    std::string running_;   // the version in the data folder
    bool proven_ = false;   // running_ started well
    bool starting_ = false; // a start of running_ is under way
    int failedStarts_ = 0;
    std::string lastFailure_;
    std::string blocked_, blockedWhy_;
};
