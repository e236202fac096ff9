/*
 * Reads and writes one text kept in the current engine's Statics, so both calls go through
 * Engine::Current().
 */
#include "orvel/GUIUtility.h"

#include "orvel/Engine.h"

namespace orvel {
namespace {
struct CopyBuffer {
    std::string text;
};
}  // namespace

const std::string& GUIUtility::systemCopyBuffer() { return Engine::Current().Statics<CopyBuffer>().text; }
void GUIUtility::SetSystemCopyBuffer(std::string text) { Engine::Current().Statics<CopyBuffer>().text = std::move(text); }

}  // namespace orvel
