#pragma once
// The check of a file list against the data folder by MD5, in list order, with the hashing done
// ahead on worker threads (HashAhead). The caller finishes the entries one by one, as a check
// of one file after another would, and gets the same outcomes in the same order:
//
//   ContentCheck check(guard, paths);
//   for (size_t i = 0; i < paths.size(); ++i) {
//       while (!check.WaitNext(deadline)) { /* yield a frame, then wait again */ }
//       ContentCheck::Outcome outcome = check.FinishNext(md5s[i]);
//   }
//
// Everything but the hashing (the inside-the-folder check, the stat, the digest cache) runs on
// the caller's thread, a bounded window of entries ahead of the one being finished.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/config/Md5Cache.h"
#include "shell/update/DataFolder.h"
#include "shell/update/HashAhead.h"
#include "shell/update/PathList.h"

class ContentCheck {
public:
    struct Outcome {
        bool inside = true;    // false: the path would leave the data folder (`why` says how); nothing was read
        std::string why;
        bool exists = false;   // something is at the path
        bool current = false;  // a regular file whose bytes match the digest
        std::string digest;    // when not current: the digest its bytes were found to have ("" when unknown)
    };

    ContentCheck(data_folder::Guard& guard, PathList paths, unsigned threads = HashAhead::UsableCores());

    // The index of the entry to finish next.
    size_t next() const { return next_; }
    bool done() const { return next_ == paths_.size(); }
    std::string_view path(size_t i) const { return paths_[i]; }
    // Looks further ahead, then waits until the next entry can be finished, at most until `deadline`.
    bool WaitNext(std::chrono::steady_clock::time_point deadline);
    // Finishes the next entry against its expected digest (its cache entry is written or dropped).
    Outcome FinishNext(const std::string& md5);

    // Entries looked up ahead of the next one, at most.
    static constexpr size_t kMaxAhead = 256;

private:
    struct Ahead {
        bool inside = false;
        std::string why;
        md5_cache::Lookup found;
        bool hashing = false;  // its file is with the hasher
        bool again = false;    // looked up again when it is next (see LookAhead)
    };
    // Path i in a buffer reused path after path (valid until the next call).
    const std::string& Path(size_t i) { return scratch_.assign(paths_[i]); }
    Ahead& At(size_t k) { return ahead_[(head_ + k) % kMaxAhead]; }  // entry next_ + k
    void LookUp(const std::string& path, Ahead& a);
    void LookAhead();

    data_folder::Guard& guard_;
    PathList paths_;
    std::string scratch_;
    HashAhead hasher_;
    size_t next_ = 0;
    // Entries next_ .. next_ + count_ - 1 from head_ on, in a ring whose slots (and their
    // buffers) are reused entry after entry.
    std::vector<Ahead> ahead_;
    size_t head_ = 0, count_ = 0;
    bool mayRepeat_ = false;   // the list may name a path twice (it is not in strictly increasing order)
    std::unordered_map<size_t, int> pending_;  // while mayRepeat_: hashes of the paths in ahead_ (a clash only stops the look-ahead)
    bool stalled_ = false;     // the last entry of ahead_ must be finished before looking further
};
