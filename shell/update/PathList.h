#pragma once
// The paths of a file list in one buffer, each followed by a NUL: a list of 10,000 files costs a
// few allocations in all, not one per path.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class PathList {
public:
    PathList() = default;
    PathList(const std::vector<std::string>& paths) {  // NOLINT: a list of strings is a path list
        for (auto& p : paths) Add(p);
    }

    void Add(std::string_view path) {
        starts_.push_back(text_.size());
        text_.append(path);
        text_.push_back('\0');
    }
    size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    // Path i, NUL-terminated right after the view's end.
    std::string_view operator[](size_t i) const {
        size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
        return std::string_view(text_).substr(starts_[i], end - 1 - starts_[i]);
    }

private:
    std::string text_;
    std::vector<size_t> starts_;
};
