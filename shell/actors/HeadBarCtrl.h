#pragma once
// Gives an actor an empty UI container (`ui`, which the scripts fill with names, titles and health
// bars) in one shared, batched UI layer beneath all other UI, and keeps it over a point above the
// actor each frame. The bar shows only while the camera in use draws the bar's layer.
#include <memory>

#include "orvel/Component.h"
#include "orvel/Math.h"

namespace ui {
class Component;
}

class HeadBarCtrl : public orvel::Component {
public:
    // The layer holding every head bar; made with the first head bar, never removed by them.
    static std::shared_ptr<ui::Component> viewLayer();

    std::shared_ptr<ui::Component> ui;
    orvel::Vector3 _offset{0, 0, 0};  // anchor in the actor's local space
    int _layer = 0;
    int _layerMask = 1;

    float nameHeight() const { return _offset.y; }
    void SetNameHeight(float height) { _offset.y = height; }
    int layer() const { return _layer; }
    void SetLayer(int layer);

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnLateUpdate() override;
    static void RegisterType();
};
