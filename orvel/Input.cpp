/*
 * Keeps named axis values in the current engine's Statics; reading gives 0 when no engine is
 * current.
 */
#include "orvel/Input.h"

#include <map>

#include "orvel/Engine.h"

namespace orvel {
namespace {
struct InputAxes {
    // The transparent std::less<> lets find() take a string_view without building a string.
    std::map<std::string, float, std::less<>> values;
};
}  // namespace

float Input::GetAxis(std::string_view name) {
    if (!Engine::HasCurrent()) return 0;
    auto& axes = Engine::Current().Statics<InputAxes>().values;
    auto it = axes.find(name);
    return it == axes.end() ? 0 : it->second;
}

void Input::SetAxis(const std::string& name, float value) { Engine::Current().Statics<InputAxes>().values[name] = value; }

}  // namespace orvel
