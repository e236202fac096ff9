#pragma once
// Named input axes ("Mouse X", "Mouse Y", "Horizontal", ...): the runner or a test sets each
// frame's values; reading an axis nobody set gives 0.
#include <string>
#include <string_view>

namespace orvel {

class Input {
public:
    static float GetAxis(std::string_view name);
    static void SetAxis(const std::string& name, float value);
};

}  // namespace orvel
