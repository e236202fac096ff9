// Script glue of AppConst: every value of this app (read and write) and every constant (read-only)
// as a property of the class table: AppConst.plantform, AppConst.ExtName, AppConst.FrameworkRoot.
#include <string>

#include "lua/Class.h"
#include "shell/config/AppConst.h"

namespace {

template <class M>
using Member = M AppConst::*;

template <class M>
int GetValue(lua_State* L) {
    // Upvalue 1 is the userdata into which LuaExport_AppConst copied the member pointer. Current()
    // is looked up at each access, so the value belongs to the app running now.
    auto member = *static_cast<Member<M>*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua::Push(L, AppConst::Current().*member);
    return 1;
}

template <class M>
int SetValue(lua_State* L) {
    auto member = *static_cast<Member<M>*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Checked before the assignment, so a value of the wrong type raises a script error naming the
    // property (upvalue 2) and leaves the old value in place.
    if (!lua::Stack<M>::Is(L, 1, false))
        return luaL_error(L, "AppConst.%s expects %s, got %s", lua_tostring(L, lua_upvalueindex(2)),
                          lua::Stack<M>::Expected().c_str(), lua::TypeName(L, 1).c_str());
    AppConst::Current().*member = lua::Stack<M>::Get(L, 1);
    return 0;
}

// The getter's type alone identifies it, so no upvalue is needed; a lambda with captures would not
// compile here.
template <class G>
int GetConstant(lua_State* L) {
    lua::Push(L, G{}());  // stateless lambdas are default-constructible
    return 1;
}

}  // namespace

void LuaExport_AppConst(lua_State* L) {
    lua::Class<AppConst> cls(L, "AppConst");
    cls.New<>();
    AppConst::ForEachValue([&](const char* name, auto member) {
        using M = std::remove_cvref_t<decltype(AppConst::Current().*member)>;
        // Pushes the getter, then the setter, each with its own copy of the member pointer and the
        // name; StaticPropertyFromStack below takes the pair.
        for (lua_CFunction fn : {&GetValue<M>, &SetValue<M>}) {
            *static_cast<Member<M>*>(lua_newuserdata(L, sizeof(Member<M>))) = member;
            lua_pushstring(L, name);
            lua_pushcclosure(L, fn, 2);
        }
        cls.StaticPropertyFromStack(name, true);
    });
    AppConst::ForEachConstant([&](const char* name, auto getter) {
        lua_pushcfunction(L, &GetConstant<decltype(getter)>);
        // With false just the getter is on the stack, and the property has no setter.
        cls.StaticPropertyFromStack(name, false);
    });
    cls.Register();
}
