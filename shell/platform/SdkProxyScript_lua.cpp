// Script glue of SdkProxyScript: the members the bridge has (start-up steps, the GPS fields).
#include "lua/Class.h"
#include "shell/platform/SdkProxyScript.h"

namespace {
SdkProxyScript* Inst() { return SdkProxyScript::inst(); }
void Step(SdkProxyScript& s, int step) { s.Step(step); }
void StepWithSub(SdkProxyScript& s, int step, int substep) { s.Step(step, substep); }
}  // namespace

void LuaExport_SdkProxyScript(lua_State* L) {
    lua::Class<SdkProxyScript>(L, "SdkProxyScript")
        .Base<orvel::Component>()
        .Method<&Step>("Step")
        .Method<&StepWithSub>("Step")
        .Field<&SdkProxyScript::latitude>("latitude")
        .Field<&SdkProxyScript::longitude>("longitude")
        .StaticProperty<&Inst>("inst");
}
