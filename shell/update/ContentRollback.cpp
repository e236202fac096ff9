/*
 * Tracks whether the installed content has proved able to start, and puts the last proven content
 * back when it has not. The state is loaded once in the constructor, changed in memory and saved
 * after each transition, so the next process carries on from it. OnLaunch settles what the
 * previous run left open, StartBegins opens a start of unproven content, and StartFailed,
 * StartedWell or RunEnds closes it. Installed starts a new trial when the version changes.
 */
#include "shell/update/ContentRollback.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "orvel/Log.h"
#include "orvel/OutsideJson.h"
#include "shell/config/Util.h"
#include "shell/update/ContentGeneration.h"
#include "shell/update/DataFolder.h"
#include "shell/update/SignedRelease.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {
std::string Named(const std::string& version) { return version.empty() ? "the shipped content" : "version " + version; }
}  // namespace

ContentRollback::ContentRollback(std::string dataFolder, std::string rollbackFolder)
    : data_(std::move(dataFolder)), root_(std::move(rollbackFolder)) {
    if (!root_.empty() && root_.back() != '/') root_ += '/';
    Load();
}

std::string ContentRollback::runningName() const { return Named(running_); }

void ContentRollback::Load() {
    std::string text = Util::GetFileText(root_ + "state.json");
    // A missing or empty file leaves the defaults: no version name, not proven, no failed starts,
    // so the content goes on trial.
    if (text.empty()) return;
    std::string error;
    Json state = orvel::ParseOutsideJson<Json>(text, error);
    if (!error.empty() || !state.is_object()) {
        orvel::Log::Warning("content rollback: " + root_ + "state.json cannot be read (" + error + "); starting afresh");
        return;
    }
    good_ = state.value("good", "");
    running_ = state.value("running", "");
    proven_ = state.value("proven", false);
    starting_ = state.value("starting", false);
    failedStarts_ = state.value("failedStarts", 0);
    lastFailure_ = state.value("lastFailure", "");
    blocked_ = state.value("blocked", "");
    blockedWhy_ = state.value("blockedWhy", "");
}

void ContentRollback::Save() {
    Json state{{"good", good_},         {"running", running_},         {"proven", proven_},
               {"starting", starting_}, {"failedStarts", failedStarts_}, {"lastFailure", lastFailure_},
               {"blocked", blocked_},   {"blockedWhy", blockedWhy_}};
    std::error_code ec;
    fs::create_directories(root_, ec);
    // A failed write is only logged: this run goes on with the state in memory, and the next
    // launch reads the older file.
    if (auto w = data_folder::WriteFile(root_ + "state.json", state.dump(2) + "\n"); !w.ok)
        orvel::Log::Error("content rollback: cannot save its state: " + w.error);
}

ContentRollback::Launch ContentRollback::OnLaunch() {
    Launch launch;
    if (starting_) {
        // The last start of the content on trial never came back.
        starting_ = false;
        // With one failure saved and a start still open, this makes two, enough to roll back in
        // this same launch.
        ++failedStarts_;
        lastFailure_ = "the run ended before the content was ready (a crash or a kill)";
    }
    if (!proven_ && failedStarts_ >= kMaxFailedStarts) {
        std::string error;
        if (good_.empty() || good_ == running_) {
            // The count is kept here and after a failed restore, so the next launch tries again
            // while the content stays on trial.
            launch.note = "no content that started well is kept: nothing to go back to";
        } else if (!content_generation::Restore(keptFolder(), data_, error)) {
            launch.note = "going back to version " + good_ + " failed: " + error;
        } else {
            launch.rolledBack = true;
            launch.from = running_;
            launch.to = good_;
            launch.why = std::to_string(failedStarts_) + " failed starts, the last: " + lastFailure_;
            // Must come before running_ is overwritten below, or the good version would be blocked
            // instead of the failed one.
            blocked_ = running_;
            blockedWhy_ = launch.why;
            running_ = good_;
            proven_ = true;
            failedStarts_ = 0;
        }
    }
    if (launch.note.empty())
        launch.note = proven_ ? Named(running_) + " (it started well before)"
                              : Named(running_) + " on trial (" + std::to_string(failedStarts_) + " of " +
                                    std::to_string(kMaxFailedStarts) + " failed starts so far)";
    // Also writes the cleared starting_, so a start that never came back is counted once.
    Save();
    return launch;
}

bool ContentRollback::Blocks(const std::string& offered, std::string& why) const {
    // Only the version rolled back: an older one may come back, a newer one lifts the block.
    if (blocked_.empty() || signed_release::CompareVersions(offered, blocked_) != 0) return false;
    why = "version " + blocked_ + " was rolled back (" + blockedWhy_ + ")";
    return true;
}

void ContentRollback::Installed(const std::string& version) {
    // Installing the same version again keeps its failure count and its trial.
    if (version == running_) return;
    running_ = version;
    // Going back to the kept version needs no new trial; the empty name is excluded because an
    // empty good_ means none is kept.
    proven_ = !version.empty() && version == good_;
    failedStarts_ = 0;
    lastFailure_.clear();
    // With version 5 blocked, installing 4 keeps the block and installing 6 lifts it.
    if (!blocked_.empty() && signed_release::CompareVersions(version, blocked_) > 0) {
        blocked_.clear();
        blockedWhy_.clear();
    }
    Save();
}

bool ContentRollback::StartBegins() {
    if (proven_) return false;
    starting_ = true;
    Save();
    return true;
}

void ContentRollback::StartFailed(const std::string& why) {
    // A start counts once: after this, a fatal RunEnds for the same start finds it closed.
    if (!starting_) return;
    starting_ = false;
    ++failedStarts_;
    lastFailure_ = why;
    Save();
}

bool ContentRollback::StartedWell(std::string& error) {
    if (!starting_) return true;
    std::string note;
    // Runs before any field changes: on failure the start stays open and good_ still names the
    // earlier version.
    if (!content_generation::Keep(data_, keptFolder(), note, error)) return false;
    if (!note.empty()) orvel::Log::Warning("content rollback: " + note);
    starting_ = false;
    proven_ = true;
    failedStarts_ = 0;
    lastFailure_.clear();
    good_ = running_;
    Save();
    return true;
}

void ContentRollback::RunEnds(bool fatal, const std::string& why) {
    if (!starting_) return;
    if (fatal) {
        StartFailed(why);
        return;
    }
    starting_ = false;  // quit before it was ready: not held against it
    Save();
}
