/*
 * Static access to one set of fog and ambient light values per engine, where a setter's value is
 * what the next getter call returns, with no separate apply step.
 */
#pragma once
// Scene-wide render settings of the running app: fog and ambient light.
#include "orvel/Math.h"

namespace orvel {

// Numbering starts at 1, so a zero-initialised FogMode equals none of these.
enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

class RenderSettings {
public:
    static bool fog();
    static void SetFog(bool on);
    static Color fogColor();
    static void SetFogColor(const Color& color);
    static FogMode fogMode();
    static void SetFogMode(FogMode mode);
    static float fogDensity();
    static void SetFogDensity(float density);
    static float fogStartDistance();
    static void SetFogStartDistance(float distance);
    static float fogEndDistance();
    static void SetFogEndDistance(float distance);
    static Color ambientLight();
    static void SetAmbientLight(const Color& color);
};

}  // namespace orvel
