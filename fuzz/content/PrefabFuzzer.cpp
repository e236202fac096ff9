// Templates (prefabs) and scenes from downloaded content: any text is refused with an error or
// parses into nodes that build into the scene. A probe type with a field of every kind lets
// the fields' values reach the members they are stored in.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/ComponentTypes.h"
#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/Prefab.h"
#include "fuzz/FuzzEngine.h"

namespace {

struct Probe : orvel::Component {
    bool flag = false;
    int count = 0;
    int64_t big = 0;
    float speed = 0;
    double weight = 0;
    std::string label;
    orvel::Vector2 offset{0, 0};
    orvel::Vector3 target{0, 0, 0};
    orvel::Color tint{1, 1, 1, 1};
    std::vector<std::string> names;
    std::vector<float> curve;
    std::vector<double> samples;
};

void Build(const orvel::NodeDesc& node) {
    orvel::GameObject* go = orvel::BuildNode(node, nullptr);
    if (go) orvel::DestroyImmediate(go);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<orvel::Engine> engine = [] {
        auto e = fuzz::QuietEngine();
        orvel::ComponentTypes::Register<Probe>("Probe")
            .Field("flag", &Probe::flag)
            .Field("count", &Probe::count)
            .Field("big", &Probe::big)
            .Field("speed", &Probe::speed)
            .Field("weight", &Probe::weight)
            .Field("label", &Probe::label)
            .Field("offset", &Probe::offset)
            .Field("target", &Probe::target)
            .Field("tint", &Probe::tint)
            .Field("names", &Probe::names)
            .Field("curve", &Probe::curve)
            .Field("samples", &Probe::samples);
        return e;
    }();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    orvel::NodeDesc node;
    if (orvel::ParseNode(text, node, error)) Build(node);
    std::vector<orvel::NodeDesc> scene;
    if (orvel::ParseScene(text, scene, error))
        for (auto& root : scene) Build(root);
    return 0;
}
