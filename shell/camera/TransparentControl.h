#pragma once
// Fades out what stands between a rig's eye and its look point: every frame a ray from the eye
// to a point `height` above the look node finds the colliders of the layer "OcclusionTran"; their
// renderers get see-through copies of their materials that fade to `destTransparent` over
// `fadeInTime`, and their own materials back in the first frame they no longer block the view.
#include <memory>
#include <vector>

#include "orvel/Component.h"
#include "orvel/GameObject.h"
#include "orvel/render/Material.h"
#include "orvel/render/Renderer.h"

namespace orvel {
class Shader;
}

class TransparentControl : public orvel::Component {
public:
    struct TransparentParam {
        std::vector<orvel::MaterialPtr> materials;   // the renderer's own see-through instances
        std::vector<orvel::MaterialPtr> sharedMats;  // its shared materials before the fade
        float currentFadeTime = 0;
        bool isTransparent = false;  // still in the way this frame
    };
    struct Faded {
        orvel::Ref<orvel::Renderer> renderer;
        TransparentParam param;
    };

    orvel::Ref<orvel::GameObject> look;
    orvel::Ref<orvel::GameObject> eye;
    std::shared_ptr<orvel::Shader> occlusionTransparent;
    float height = 3;
    float destTransparent = 0.2f;
    float fadeInTime = 1;
    int transparentLayer = 0;
    std::vector<Faded> transparentDic;

    void OnStart() override;
    void OnUpdate() override;
    static void RegisterType();

private:
    void Add(orvel::Renderer& renderer);
};
