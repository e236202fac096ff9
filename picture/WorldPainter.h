#pragma once
// The world as a camera sees it, drawn simply: the navigation mesh as filled triangles, each
// collider as the outline of its bounds, each actor (a navigation agent or an animated object) as
// a marker with its name, the path an agent walks, particle effects as small stars. Points go through the camera's own projection, so the
// picture agrees with picking and head bars; what lies behind the camera is left out.
#include <cairo.h>

namespace orvel {
class Camera;
}

namespace picture {

// Into a picture of width x height pixels (the camera's view stretched over it); the camera's
// clear colour first when it clears to one and `clear` is set.
void PaintWorld(cairo_t* cr, const orvel::Camera& camera, int width, int height, bool clear = true);

}  // namespace picture
