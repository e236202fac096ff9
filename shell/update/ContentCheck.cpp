#include "shell/update/ContentCheck.h"

ContentCheck::ContentCheck(data_folder::Guard& guard, PathList paths, unsigned threads)
    : guard_(guard), paths_(std::move(paths)), hasher_(threads), ahead_(kMaxAhead) {
    // A list in strictly increasing order (as lists are packed) names no path twice, so its
    // entries need no book of the paths pending.
    for (size_t i = 1; i < paths_.size() && !mayRepeat_; ++i) mayRepeat_ = !(paths_[i - 1] < paths_[i]);
}

void ContentCheck::LookUp(const std::string& path, Ahead& a) {
    a.why.clear();
    a.hashing = a.again = false;
    struct stat linkStat;
    a.inside = guard_.Prepare(path, &a.why, &linkStat);
    if (a.inside) md5_cache::Find(path, &linkStat, a.found);
    else a.found.Clear();
}

void ContentCheck::LookAhead() {
    // An entry is looked up before the ones ahead of it are finished only when finishing them
    // cannot change what it finds. Finishing deletes files that are not current, which changes
    // what a second entry of the same path finds, what a link to the deleted file finds, and
    // what lies below a deleted folder or folder link. So an entry of a path already pending,
    // a link, or something other than a regular file or nothing stops the look-ahead, and is
    // looked up again when it is next.
    //
    // Entries are looked up in rounds (from half empty to full), so the workers are woken once
    // a round rather than once a file.
    if (count_ > 0 && (count_ > kMaxAhead / 2 || hasher_.inFlight() > hasher_.window() / 2)) return;
    while (!stalled_ && next_ + count_ < paths_.size() && count_ < kMaxAhead && !hasher_.Full()) {
        const std::string& path = Path(next_ + count_);
        Ahead& a = At(count_++);
        LookUp(path, a);
        int* pending = mayRepeat_ ? &pending_[std::hash<std::string>{}(path)] : nullptr;
        if ((pending && *pending > 0) || a.found.link || (a.found.exists && !a.found.regular)) {
            a.again = true;
            stalled_ = true;
        } else if (a.inside && a.found.NeedsHash()) {
            hasher_.Queue(path);
            a.hashing = true;
        }
        if (pending) ++*pending;
    }
}

bool ContentCheck::WaitNext(std::chrono::steady_clock::time_point deadline) {
    LookAhead();
    Ahead& head = At(0);
    if (head.again) {
        // Everything before it is finished, and nothing after it was looked up.
        LookUp(Path(next_), head);
        if (head.inside && head.found.NeedsHash()) {
            hasher_.Queue(scratch_);
            head.hashing = true;
        }
    }
    if (!head.hashing) return true;
    return hasher_.WaitNext(deadline);
}

ContentCheck::Outcome ContentCheck::FinishNext(const std::string& md5) {
    if (count_ == 0) LookAhead();
    // Its slot stays as it is until the next look-ahead.
    Ahead& a = At(0);
    head_ = (head_ + 1) % kMaxAhead;
    --count_;
    const std::string& path = Path(next_++);
    if (a.again) LookUp(path, a);  // finished without a wait: hashed below, here
    if (mayRepeat_)
        if (auto it = pending_.find(std::hash<std::string>{}(path)); --it->second == 0) pending_.erase(it);
    if (count_ == 0) stalled_ = false;

    Outcome outcome;
    outcome.inside = a.inside;
    outcome.why = std::move(a.why);
    if (!a.inside) return outcome;
    outcome.exists = a.found.exists;
    if (a.hashing) {
        md5_cache::Hashed hashed = hasher_.TakeNext();
        outcome.current = md5_cache::Finish(path, a.found, md5, &hashed);
        if (!outcome.current) outcome.digest = std::move(hashed.digest);
    } else {
        outcome.current = md5_cache::Finish(path, a.found, md5);
        if (!outcome.current && a.found.regular) outcome.digest = a.found.digest;
    }
    return outcome;
}
