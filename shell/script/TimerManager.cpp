#include "shell/script/TimerManager.h"

#include <algorithm>

#include "shell/core/ManagerName.h"

void TimerManager::OnStart() { StartTimer(1); }

void TimerManager::OnDestroy() { StopTimer(); }

void TimerManager::StartTimer(float value) {
    StopTimer();
    interval = value;
    // A zero or negative interval would spin every frame; the engine repeats at most once per frame.
    call_ = CallRepeating(0, std::max(1e-6, double(value)), [this] { Run(); });
}

void TimerManager::StopTimer() {
    if (call_) CancelCall(call_);
    call_ = 0;
}

bool TimerManager::Listed(const std::shared_ptr<TimerInfo>& info) const {
    return info && std::find(objects.begin(), objects.end(), info) != objects.end();
}

void TimerManager::AddTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (info && !Listed(info)) objects.push_back(info);
}

void TimerManager::RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (Listed(info)) info->delete_ = true;
}

void TimerManager::StopTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (Listed(info)) info->stop = true;
}

void TimerManager::ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (Listed(info)) info->delete_ = false;
}

void TimerManager::Run() {
    // A target may add or remove infos while ticking: walk a copy.
    auto snapshot = objects;
    for (auto& info : snapshot) {
        if (info->stop || info->delete_) continue;
        if (info->target) info->target->TimerUpdate();
        info->tick++;
    }
    for (size_t i = objects.size(); i-- > 0;)
        if (objects[i]->delete_) objects.erase(objects.begin() + long(i));
}

// Base's typed accessor, defined where the manager's type is complete.
TimerManager* Base::TimerMgr() { return Cached(m_TimerMgr, ManagerName::Timer); }
