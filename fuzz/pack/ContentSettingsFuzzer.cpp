// The content builder's content.json: any text gives the settings or a BuildError message; any
// other exception escapes and is a finding.
#include <string>

#include "tools/gameshell-pack/ContentBuilder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    pack::CheckContentSettings(std::string(reinterpret_cast<const char*>(data), size), error);
    return 0;
}
