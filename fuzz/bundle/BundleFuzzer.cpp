// libFuzzer entry for the bundle reader: opens the input as a bundle and reads every object.
// Build: cmake -DGAMESHELL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ ... --target orvel_bundle_fuzzer
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/bundle/BuiltinAssetKinds.h"
#include "orvel/bundle/AssetBundle.h"
#include "fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<orvel::Engine> engine = [] {
        auto e = fuzz::QuietEngine();
        orvel::RegisterBuiltinAssetKinds();
        return e;
    }();
    auto bundle = orvel::AssetBundle::LoadFromMemory(std::string(reinterpret_cast<const char*>(data), size));
    if (bundle) {
        bundle->LoadAllAssets();
        bundle->Unload(true);
    }
    return 0;
}
