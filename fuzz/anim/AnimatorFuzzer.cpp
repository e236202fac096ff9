// Animator controllers from content, stepped on an animator: a controller is refused with a
// reason, or runs its states, transitions, parameters and clip events for a second of frames
// without undefined behaviour (a clip of 1e-25 seconds, a speed of 3e38) or a stall.
#include <any>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orvel/GameObject.h"
#include "orvel/anim/Animator.h"
#include "orvel/anim/AnimatorController.h"
#include "fuzz/FuzzEngine.h"

namespace {

// Counts what the clips send, so events are delivered and handled.
class Listener : public orvel::Component {
public:
    size_t heard = 0;
    bool ReceiveMessage(std::string_view, const std::any&) override {
        ++heard;
        return true;
    }
};

orvel::Engine& Engine() {
    static auto engine = fuzz::QuietEngine();
    return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvel::Engine& engine = Engine();
    std::string error;
    auto controller = orvel::AnimatorController::Parse("fuzz", std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!controller) {
        if (error.empty()) std::abort();
        return 0;
    }
    auto* go = orvel::GameObject::Create("Fuzz");
    go->AddComponent<Listener>();
    auto* animator = go->AddComponent<orvel::Animator>();
    animator->SetController(controller);
    for (int frame = 0; frame < 30; ++frame) {
        // Every parameter changes now and then; every state is asked for in turn.
        for (auto& p : animator->parameters()) {
            switch (p.type) {
                case orvel::AnimatorParameterType::Bool: animator->SetBool(p.name, frame % 3 == 0); break;
                case orvel::AnimatorParameterType::Trigger: if (frame % 4 == 0) animator->SetTrigger(p.name); break;
                case orvel::AnimatorParameterType::Int: animator->SetInteger(p.name, frame - 10); break;
                case orvel::AnimatorParameterType::Float: animator->SetFloat(p.name, float(frame) * 0.37f - 3); break;
            }
        }
        if (frame % 10 == 9 && !controller->states.empty()) {
            const auto& state = controller->states[size_t(frame / 10) % controller->states.size()];
            if (frame == 19) animator->Play(state.name);
            else animator->CrossFade(state.name, 0.2f);
        }
        engine.Step();
        auto info = animator->GetCurrentAnimatorStateInfo(0);
        if (std::isnan(info.length)) std::abort();
        animator->GetNextAnimatorStateInfo(0);
        animator->GetCurrentAnimatorClipInfo(0);
        animator->GetNextAnimatorClipInfo(0);
    }
    orvel::Destroy(go);
    engine.Step();
    return 0;
}
