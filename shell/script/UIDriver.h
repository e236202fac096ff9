#pragma once
// Finding what is on screen by name, for scripts and specs that drive the UI as a player would:
// UI elements by a path of names ("HUD/MoveButton"), scene objects by their path ("World/Hero"),
// where to touch an element, and a listing of what is shown for failure messages.
//
// A path is a list of names separated by '/': the first names an element anywhere under the UI
// root, each further one an element anywhere below the previous. Elements without a name are
// passed through, so the path that ShownPaths lists for an element always finds it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/Math.h"
#include "ui/Element.h"

namespace orvel {
class GameObject;
}

namespace UIDriver {

// The element at `path`: the first one shown on screen, else the first one in the tree (breadth
// first); null when none has that path.
ui::ElementPtr Find(std::string_view path);
// On the stage, not disposed, and it and every ancestor visible (by itself and by its parent's
// controller) and not fully transparent.
bool IsShown(const ui::Element& element);
// Its names from below the UI root down to it ("HUD/MoveButton"); unnamed ancestors are left out.
std::string PathOf(const ui::Element& element);
// The path of every named element shown, in tree order.
std::vector<std::string> ShownPaths();
// At most `limit` of them joined by ", " ("nothing" when none; "… and N more" past the limit).
std::string DescribeScreen(size_t limit = 40);

// Where a finger touching `element` lands: its centre in stage pixels (origin top left, y down).
// None with `why` when a touch there would not reach it: it is not shown, or something else is on
// top of it, or it (or an ancestor) takes no touches.
std::optional<orvel::Vector2> TouchPoint(const ui::Element& element, std::string& why);

// An active scene object by name or path (as OrvelEngine.GameObject.Find); null when none.
orvel::GameObject* FindObject(std::string_view path);
// The paths of the active scene objects, at most `limit`, joined as DescribeScreen does.
std::string DescribeObjects(size_t limit = 40);

}  // namespace UIDriver
