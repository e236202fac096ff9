// UI packages from downloaded bundles: any description is refused with an error, or each of its
// items builds (or is refused) in bounded time and memory.
#include <memory>
#include <string>
#include <string_view>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<orvel::Engine> engine = [] {
        auto e = fuzz::QuietEngine();
        ui::Install(*e);
        return e;
    }();
    ui::Packages::RemoveAll();
    std::string error;
    auto package = ui::Packages::AddFromXml(std::string_view(reinterpret_cast<const char*>(data), size), "UI/fuzz", &error);
    if (!package) return 0;
    for (auto& item : package->items()) ui::Packages::CreateObject(package->name(), item->name);
    return 0;
}
