#pragma once
// The model panel with a private studio ("ModelPanel2"): the model stands under "UIModel", a
// scene object far outside the world (kept across scene loads), filmed by its own camera
// "UICamera" into a square render texture that the child "holder" (a loader) shows. Everything
// in the studio is on layer 30. Replaced models go back to the object pools.
#include <memory>

#include "orvel/render/Camera.h"
#include "orvel/render/RenderTexture.h"
#include "shell/widgets/ModelPanelBase.h"

class ModelPanelExtension2 : public ModelPanelBase {
public:
    static constexpr int UIModelLayer = 30;
    static constexpr int kDepthBits = 16;

    orvel::Ref<orvel::GameObject> rootGo;  // the studio "UIModel"
    orvel::Ref<orvel::Camera> camera;

    const orvel::RenderTexturePtr& renderTexture() const { return texture_; }
    // The texture's side for a panel of this width and designed width.
    static int TextureSide(float width, float designedWidth);

    void Flush() override;
    void ConstructFromXML(const ui::XmlNode& xml) override;
    void Dispose() override;

protected:
    void RemoveModel(orvel::GameObject* old) override;

private:
    void OnAdded();
    void OnRemoved();
    void CreateTexture();

    orvel::RenderTexturePtr texture_;
};
