// The runtime configuration "plantformConfig" shipped with the app: any text either applies or
// fails with a ConfigError; any other exception escapes and is a finding.
#include <memory>
#include <string_view>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "shell/config/AppConst.h"
#include "fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<orvel::Engine> engine = fuzz::QuietEngine();
    try {
        AppConst::ApplyPlantformConfig(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ConfigError&) {
    }
    return 0;
}
