/*
 * Ties each script component class to its string name and base type, the two managers to Manager
 * and LuaBehaviour to View.
 */
#include "shell/script/ScriptTypes.h"

#include "orvel/ComponentTypes.h"
#include "shell/script/LuaBehaviour.h"
#include "shell/script/LuaManager.h"
#include "shell/script/TimerManager.h"

void RegisterScriptTypes() {
    orvel::ComponentTypes::Register<LuaManager>("LuaManager").Base<Manager>();
    orvel::ComponentTypes::Register<TimerManager>("TimerManager").Base<Manager>();
    orvel::ComponentTypes::Register<LuaBehaviour>("LuaBehaviour").Base<View>();
}
