#pragma once
// An image effect: a component on a camera's object that, after the camera has rendered, turns
// the rendered image (source) into the result (destination). Effects of one camera run in the
// order of their components; an effect that does not write its destination leaves it as it was.
#include "orvel/Component.h"
#include "orvel/render/RenderTexture.h"

namespace orvel {

class ImageEffect : public Component {
public:
    // Before the camera renders (lookup tables, per-frame parameters).
    virtual void OnPreRender() {}
    virtual void OnRenderImage(RenderTexture& source, RenderTexture& destination) = 0;
};

}  // namespace orvel
