#pragma once
// The invisible full-area pad (the item "TouchPadPanel" of the package "buildin"): one finger's
// drags become "onChangeX" / "onChangeY" deltas (UI units, y down; the scripts turn the camera
// with them), and a tap of at most 0.2 seconds picks the world through the camera in use:
// "onHitTerrain" with the point on the terrain, or "onHitObj" with the actor's MoveCtrl.objId.
#include "shell/widgets/FingerDrag.h"
#include "ui/Component.h"

class TouchPadExtension : public ui::Component {
public:
    static constexpr double kTapSeconds = 0.2;
    static constexpr float kPickDistance = 1000;

    // Layers the tap ray may hit ("terrain" and "actor"); the scripts may change it.
    int layerMask = 0;
    int terrainLayer = -1;

    ui::Event& onHitTerrain() { return GetEvent("onHitTerrain"); }
    ui::Event& onHitObj() { return GetEvent("onHitObj"); }
    ui::Event& onChangeX() { return GetEvent("onChangeX"); }
    ui::Event& onChangeY() { return GetEvent("onChangeY"); }

    int touchId() const { return drag_.touchId; }

    void ConstructFromXML(const ui::XmlNode& xml) override;

private:
    void OnTap(const ui::TouchInfo& touch);

    FingerDrag drag_;
};
