#pragma once
// Pictures of the running app: what the player would see (the main camera's world under the UI
// stage), and the world painter behind cameras that render into textures.
//
//   std::string png = picture::SnapshotPng(orvel::Screen::width(), orvel::Screen::height());
//   picture::InstallScenePainter();   // render textures of cameras show the world
#include <memory>
#include <string>

#include "picture/Canvas.h"

namespace picture {

// The screen at width x height pixels: the main camera's view (black without one), then the stage
// and the immediate-mode GUI over it (scaled when the picture is not the screen's size).
std::unique_ptr<Canvas> RenderScreen(int width, int height);
std::string SnapshotPng(int width, int height);

// Cameras with a target texture paint the world into it (the screen is painted on demand only).
void InstallScenePainter();

}  // namespace picture
