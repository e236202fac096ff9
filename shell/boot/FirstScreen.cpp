#include "shell/boot/FirstScreen.h"

#include "orvel/ComponentTypes.h"
#include "orvel/Log.h"
#include "orvel/Time.h"

void FirstScreen::OnStart() {
    waitTime = 1;
    asyncOp = orvel::SceneManager::LoadSceneAsync("main");
    // Held back even when it finishes early, so the first scene is seen for its full second.
    if (asyncOp) asyncOp->SetAllowSceneActivation(false);
    lastTime = orvel::Time::time();
}

void FirstScreen::OnUpdate() {
    if (asyncOp && orvel::Time::time() - lastTime > waitTime) {
        asyncOp->SetAllowSceneActivation(true);
        asyncOp.reset();
        orvel::Log::Info("FirstScreen: \"main\" replaces the first scene");
    }
}

void FirstScreen::RegisterType() { orvel::ComponentTypes::Register<FirstScreen>("FirstScreen"); }
