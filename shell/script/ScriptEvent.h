#pragma once
// An event of a UI element as a script member (`joy.onMove`): an object with Add(fn), Remove(fn),
// Set(fn) and Clear(), over the element's event of that name. It holds the element weakly, so a
// script keeping it past the element's life keeps nothing alive.
//
//   joy.onMove:Add(function(angle) hero:SetJoystick(true, angle) end)
//   joy.onEnd:Set(stop)   -- the only handler from now on
#include <memory>
#include <string>

namespace ui {
class Element;
}

struct ScriptEvent {
    std::weak_ptr<ui::Element> element;
    std::string name;
};

// The member object of `element`'s event `name` (the event is made when missing).
std::shared_ptr<ScriptEvent> EventMember(ui::Element& element, const std::string& name);
