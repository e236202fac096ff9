/*
 * Creates the GPS component on demand and answers both coordinates with empty text.
 */
#include "shell/platform/GPS.h"

#include "orvel/ComponentTypes.h"
#include "orvel/GameObject.h"

GPS* GPS::inst() {
    if (GPS* live = SingleInstance<GPS>::inst()) return live;
    // Creation happens only when the lookup finds no live instance, so repeated reads share one.
    orvel::GameObject::Create("GPS")->AddComponent<GPS>();
    return SingleInstance<GPS>::inst();
}

void GPS::RegisterType() { orvel::ComponentTypes::Register<GPS>("GPS"); }

std::string GPS::latitude() { return ""; }
std::string GPS::longitude() { return ""; }
