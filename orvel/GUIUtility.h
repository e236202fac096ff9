#pragma once
// The engine's copy buffer: the text the system clipboard holds, as the engine sees it.
#include <string>

namespace orvel {

class GUIUtility {
public:
    static const std::string& systemCopyBuffer();
    static void SetSystemCopyBuffer(std::string text);
};

}  // namespace orvel
