/*
 * Gives scripts a way into named Lua functions, plus small helpers for numbers, time, scene
 * objects, memory and logging. A call by module and function is joined into one dotted name and
 * passed to the Lua manager, which is looked up afresh on each call. The class holds no state of
 * its own: the random generator is kept with the current engine.
 */
#include "shell/script/ScriptUtil.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "orvel/Application.h"
#include "orvel/Assets.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/script/LuaLoader.h"
#include "shell/script/LuaManager.h"
#include "shell/config/Util.h"

namespace {

// The engine test comes first, so without a current engine callers get null and AppFacade is not
// touched.
LuaManager* TheLuaManager() {
    if (!orvel::Engine::HasCurrent()) return nullptr;
    return AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
}

struct RandomState {
    std::mt19937 engine{std::random_device{}()};
};

// Both Random overloads draw from this one sequence. It needs a current engine, though an empty
// range returns before getting here.
std::mt19937& Rng() { return orvel::Engine::Current().Statics<RandomState>().engine; }

// Converts with clamping, since casting an out-of-range double is undefined; NaN fails v == v and
// gives 0. The upper test must be >=: for int64_t, double(max) rounds up to 2^63, which itself no
// longer fits.
template <class T>
T Saturate(double v) {
    if (!(v == v)) return 0;
    if (v <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (v >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return T(v);
}

}  // namespace

std::optional<lua::Values> ScriptUtil::CallMethod(std::string_view module, std::string_view func,
                                                  std::span<const lua::Arg> args) {
    // The dotted name is built on the stack: no allocation for names of ordinary length.
    char buffer[256];
    // The 1 is for the dot, so "ab" and "cd" need 5 bytes. No terminator is stored, so a name of
    // exactly 256 bytes still fits.
    size_t n = module.size() + 1 + func.size();
    if (n <= sizeof buffer) {
        std::memcpy(buffer, module.data(), module.size());
        buffer[module.size()] = '.';
        std::memcpy(buffer + module.size() + 1, func.data(), func.size());
        return CallMethod2(std::string_view(buffer, n), args);
    }
    std::string name;
    name.reserve(n);
    name.append(module).append(".").append(func);
    return CallMethod2(name, args);
}

std::optional<lua::Values> ScriptUtil::CallMethod2(std::string_view moduleFunc, std::span<const lua::Arg> args) {
    LuaManager* lua = TheLuaManager();
    if (!lua) return std::nullopt;
    return lua->CallFunction(moduleFunc, args);
}

int ScriptUtil::Int(double o) { return Saturate<int>(std::nearbyint(o)); }

int64_t ScriptUtil::Long(double o) { return Saturate<int64_t>(std::nearbyint(o)); }

// Halves go away from zero here: 0.125 becomes 12.5, then 13, then 0.13.
double ScriptUtil::Float(double o) { return std::round(o * 100.0) / 100.0; }

int ScriptUtil::Random(int min, int max) {
    if (max <= min) return min;
    // The distribution includes both its bounds, hence max - 1: Random(1, 4) gives 1, 2 or 3. The
    // early return also keeps max - 1 from overflowing.
    return std::uniform_int_distribution<int>(min, max - 1)(Rng());
}

double ScriptUtil::Random(double min, double max) {
    if (max <= min) return min;
    return std::uniform_real_distribution<double>(min, std::nextafter(max, max + 1))(Rng());
}

std::string ScriptUtil::Uid(const std::string& uid) {
    // "a_b_12" gives "12", and a trailing "_" gives an empty string.
    size_t pos = uid.rfind('_');
    return pos == std::string::npos ? uid : uid.substr(pos + 1);
}

int64_t ScriptUtil::GetTime() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

orvel::GameObject* ScriptUtil::Child(orvel::GameObject* go, const std::string& subnode) {
    if (!go) return nullptr;
    orvel::Transform* t = go->transform().Find(subnode);
    return t ? &t->gameObject() : nullptr;
}

orvel::GameObject* ScriptUtil::Peer(orvel::GameObject* go, const std::string& subnode) {
    // The search starts at the parent, so an object without one has no peers.
    if (!go || !go->transform().parent()) return nullptr;
    orvel::Transform* t = go->transform().parent()->Find(subnode);
    return t ? &t->gameObject() : nullptr;
}

void ScriptUtil::ClearChild(orvel::GameObject* go) {
    if (!go) return;
    auto children = go->transform().children();  // destruction may change the list
    for (orvel::Transform* child : children) orvel::Destroy(&child->gameObject());
}

void ScriptUtil::ClearMemory() {
    orvel::Resources::UnloadUnusedAssets();
    if (LuaManager* lua = TheLuaManager()) lua->LuaGC();
}

std::string ScriptUtil::GetRelativePath() {
    if (orvel::Application::isMobilePlatform()) {
        return "file:///" + Util::DataPath();
    }
    return "file://" + orvel::Application::streamingAssetsPath() + "/";
}

void ScriptUtil::Log(std::string_view str) { orvel::Log::Info(str); }
void ScriptUtil::LogWarning(std::string_view str) { orvel::Log::Warning(str); }
void ScriptUtil::LogError(std::string_view str) { orvel::Log::Error(str); }
