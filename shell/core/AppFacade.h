#pragma once
#include "shell/core/Facade.h"

// The app's facade. StartUp() runs the start-up command once; the entry registers that command
// under NotiConst::START_UP (InstallShell), since it is the one place that knows every manager.
class AppFacade : public Facade {
public:
    static AppFacade& Instance();

    void InitFramework() override;
    void StartUp();

    AppFacade();
};
