#include "tools/gameshell/SwarmStages.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

bool ParseDuration(const std::string& text, double& seconds) {
    if (text.empty()) return false;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value) || value < 0) return false;
    std::string unit(end);
    double scale = unit.empty() || unit == "s" ? 1 : unit == "ms" ? 0.001 : unit == "m" ? 60 : unit == "h" ? 3600 : -1;
    if (scale < 0) return false;
    seconds = value * scale;
    return true;
}

bool ParseStages(const std::string& text, std::vector<Stage>& stages, std::string& error) {
    stages.clear();
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        size_t colon = item.find(':');
        Stage stage;
        char* end = nullptr;
        std::string target = colon == std::string::npos ? "" : item.substr(colon + 1);
        long value = target.empty() ? -1 : std::strtol(target.c_str(), &end, 10);
        if (colon == std::string::npos || !ParseDuration(item.substr(0, colon), stage.seconds) || target.empty() || *end ||
            value < 0 || value > 100000) {
            error = "the stage \"" + item + "\" is not DURATION:CLIENTS (such as 30s:100, 5m:100, 30s:0; clients 0 to 100000)";
            return false;
        }
        stage.target = int(value);
        stages.push_back(stage);
    }
    if (stages.empty()) {
        error = "no stages; give DURATION:CLIENTS,... such as \"30s:100,5m:100,30s:0\"";
        return false;
    }
    if (text.back() == ',') {
        error = "a stage is missing after the last ','";
        return false;
    }
    return true;
}

SwarmSchedule SwarmSchedule::Ramp(int clients, double perSecond) {
    SwarmSchedule s;
    s.perSecond_ = perSecond;
    for (int i = 0; i < clients; ++i) s.times_.push_back({perSecond > 0 ? i / perSecond : 0});
    return s;
}

SwarmSchedule SwarmSchedule::FromStages(const std::vector<Stage>& stages) {
    SwarmSchedule s;
    s.stages_ = stages;
    std::vector<int> running;  // indices (0-based) in start order; the last started leaves first
    double at = 0;
    int level = 0;
    for (const Stage& stage : stages) {
        int from = level, to = stage.target;
        for (int j = from + 1; j <= to; ++j) {
            running.push_back(int(s.times_.size()));
            s.times_.push_back({at + stage.seconds * double(j - from) / double(to - from)});
        }
        for (int j = from - 1; j >= to; --j) {
            s.times_[size_t(running.back())].leave = at + stage.seconds * double(from - j) / double(from - to);
            running.pop_back();
        }
        level = to;
        at += stage.seconds;
    }
    for (int i : running) s.times_[size_t(i)].leave = at;
    s.end_ = at;
    return s;
}

int SwarmSchedule::TargetAt(double seconds) const {
    if (stages_.empty()) {
        if (perSecond_ <= 0) return clients();
        return std::min(clients(), int(std::floor(seconds * perSecond_)) + 1);
    }
    double at = 0;
    int level = 0;
    for (const Stage& stage : stages_) {
        if (seconds < at + stage.seconds) {
            double f = stage.seconds > 0 ? (seconds - at) / stage.seconds : 1;
            return int(std::floor(level + (stage.target - level) * f + 1e-9));
        }
        level = stage.target;
        at += stage.seconds;
    }
    return 0;
}
