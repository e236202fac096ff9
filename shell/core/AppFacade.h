#pragma once
#include "shell/core/Facade.h"

// The app's facade. StartUp() runs the start-up command once.
class AppFacade : public Facade {
public:
    static AppFacade& Instance();

    void InitFramework() override;
    void StartUp();

    AppFacade();
};
