#pragma once
// Publishes height-fog parameters to every shader, and its glow colour to a glow effect below it.
#include "orvel/Component.h"
#include "orvel/Math.h"

class HeightFog : public orvel::Component {
public:
    orvel::Color glowColor{0, 0, 0, 0};
    orvel::Color m_fogHeightColor{0.125f, 0, 0.625f, 1};
    float m_fogDistanceBottom = -5;
    float m_fogDistanceTop = 0;

    // Writes the values out again (after they were changed).
    void Refresh();
    void OnStart() override { Refresh(); }
    static void RegisterType();
};
