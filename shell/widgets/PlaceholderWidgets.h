#pragma once
// Stand-ins, under their final names, for the custom UI types that the entry component binds
// before their own code lands: the app's image loader type and the widgets of the package
// "buildin". Each is replaced by its real class.
#include "orvel/GameObject.h"
#include "orvel/Object.h"
#include "ui/Component.h"
#include "ui/ImageLoader.h"

class MyGLoader : public ui::ImageLoader {};        // shell/resources: external images and icons
class TouchPadExtension : public ui::Component {};  // shell/widgets: "TouchPadPanel"
class JoystickExtension : public ui::Component {};  // shell/widgets: "Joystick"

// shell/widgets: "ModelPanel". Only placing the main model, which the loading screen uses.
class ModelPanelExtension : public ui::Component {
public:
    // The main model; replaced (the old one destroyed) by SetModel.
    orvel::Ref<orvel::GameObject> go;

    void SetModel(orvel::GameObject* model, float scale, float angle);

private:
    orvel::Ref<orvel::GameObject> root_;
};
class ModelPanelExtension3 : public ModelPanelExtension {};  // shell/widgets: "ModelPanel3"
class ModelPanelExtension2 : public ui::Component {};        // shell/widgets: "ModelPanel2"
