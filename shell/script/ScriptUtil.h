#pragma once
// The script call bridge and the general operations of `Util` for the scripts. The content-path
// and digest members of Util live low, with the configuration (shell/config); the glue joins both.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lua/Value.h"

namespace orvel {
class GameObject;
}

class ScriptUtil {
public:
    // Calls the script function module + "." + func (or the full dotted name). None when there
    // is no Lua manager (or it was destroyed) or no such function. A script error is raised
    // (lua::Error); too many arguments for the script stack raise "stack overflow".
    static std::optional<lua::Values> CallMethod(std::string_view module, std::string_view func,
                                                 std::span<const lua::Arg> args);
    static std::optional<lua::Values> CallMethod(std::string_view module, std::string_view func,
                                                 std::initializer_list<lua::Arg> args = {}) {
        return CallMethod(module, func, std::span<const lua::Arg>(args.begin(), args.size()));
    }
    static std::optional<lua::Values> CallMethod2(std::string_view moduleFunc, std::span<const lua::Arg> args);
    static std::optional<lua::Values> CallMethod2(std::string_view moduleFunc, std::initializer_list<lua::Arg> args = {}) {
        return CallMethod2(moduleFunc, std::span<const lua::Arg>(args.begin(), args.size()));
    }

    static int Int(double o);
    static int64_t Long(double o);
    // Rounded to 2 decimal places.
    static double Float(double o);
    // [min, max) for integers (min when max <= min), [min, max] for numbers.
    static int Random(int min, int max);
    static double Random(double min, double max);
    // The part after the last "_" (the whole text when there is none).
    static std::string Uid(const std::string& uid);
    // Milliseconds since 1970-01-01 00:00 UTC.
    static int64_t GetTime();
    static orvel::GameObject* Child(orvel::GameObject* go, const std::string& subnode);
    static orvel::GameObject* Peer(orvel::GameObject* go, const std::string& subnode);
    static void ClearChild(orvel::GameObject* go);
    static void ClearMemory();
    static std::string GetRelativePath();
    static void Log(std::string_view str);
    static void LogWarning(std::string_view str);
    static void LogError(std::string_view str);
    static bool CheckEnvironment() { return true; }
    static int CheckRuntimeFile() { return 0; }
};
