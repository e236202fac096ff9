#pragma once
// Objects that turn toward the camera: HeadBarBillBoard faces the way the camera in use looks (seen
// flat-on); LookAtMainCamera looks at the main camera, freely or (LookMode) only about its
// vertical axis.
#include "orvel/Component.h"
#include "orvel/GameObject.h"

class HeadBarBillBoard : public orvel::Component {
public:
    orvel::Ref<orvel::GameObject> cam;  // recorded when it starts; unused afterwards
    void OnStart() override;
    void OnLateUpdate() override;
};

class LookAtMainCamera : public orvel::Component {
public:
    bool LookMode = false;
    void OnUpdate() override;
};
