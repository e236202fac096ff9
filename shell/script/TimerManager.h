#pragma once
// An interval timer for objects of the shell, registered as "TimeManager" (idle in the shell as
// built: nothing registers timer infos).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/Manager.h"

// An object with a timer update operation.
class ITimerBehaviour {
public:
    virtual ~ITimerBehaviour() = default;
    virtual void TimerUpdate() = 0;
};

class TimerInfo {
public:
    TimerInfo(std::string className, std::shared_ptr<ITimerBehaviour> target)
        : target(std::move(target)), className(std::move(className)) {}

    int64_t tick = 0;
    bool stop = false;
    bool delete_ = false;  // "delete" in scripts
    std::shared_ptr<ITimerBehaviour> target;
    std::string className;
};

class TimerManager : public Manager {
public:
    float interval = 0;
    std::vector<std::shared_ptr<TimerInfo>> objects;

    void OnStart() override;
    void OnDestroy() override;

    float Interval() const { return interval; }
    void SetInterval(float value) { interval = value; }

    // Ticks every `value` seconds from now on (the first tick at once).
    void StartTimer(float value);
    void StopTimer();
    void AddTimerEvent(const std::shared_ptr<TimerInfo>& info);
    void RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info);
    void StopTimerEvent(const std::shared_ptr<TimerInfo>& info);
    void ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info);

    void Run();  // one tick

private:
    bool Listed(const std::shared_ptr<TimerInfo>& info) const;
    uint64_t call_ = 0;
};
