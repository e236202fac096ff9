/*
 * Resolves slash-separated names against the live UI tree and judges whether an element can be
 * seen and touched. Find splits the path, Match follows it downwards through ForEachBelow, and
 * IsShown decides between several matches. ShownPaths walks the tree on its own, with IsShown to
 * prune and PathOf to name, and the Describe functions join such lists into one line. Nothing is
 * kept between calls, so each answer holds only for the tree as it was at that moment.
 */
#include "shell/script/UIDriver.h"

#include <cstdio>
#include <deque>

#include "orvel/GameObject.h"
#include "orvel/World.h"
#include "ui/Component.h"
#include "ui/Stage.h"

namespace UIDriver {
namespace {

// The parts are views into the caller's text, which must outlive them. Empty names are dropped:
// "/HUD//Move/" gives "HUD" and "Move".
std::vector<std::string_view> Split(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        // Without this break, npos + 1 would wrap to 0, remove_prefix would take nothing off and
        // the loop would never end.
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// Every element below `top` (not `top` itself), breadth first.
template <class Fn>
void ForEachBelow(const ui::Element& top, Fn&& fn) {
    // The queue holds raw pointers, so fn must not change the tree during the walk. Leaves are
    // passed to fn but never queued.
    std::deque<const ui::Component*> queue;
    if (auto* c = dynamic_cast<const ui::Component*>(&top)) queue.push_back(c);
    while (!queue.empty()) {
        const ui::Component* c = queue.front();
        queue.pop_front();
        for (const ui::ElementPtr& child : c->children()) {
            fn(child);
            if (auto* cc = dynamic_cast<const ui::Component*>(child.get())) queue.push_back(cc);
        }
    }
}

// Elements below `top` matching the rest of the path, in tree order.
void Match(const ui::Element& top, const std::vector<std::string_view>& parts, size_t index,
           std::vector<ui::ElementPtr>& out) {
    // The walk goes on below a matched name, so with A/A/B in the tree the path "A/B" collects the
    // same B twice. Find is not affected, as it returns a single element.
    ForEachBelow(top, [&](const ui::ElementPtr& e) {
        if (e->name() != parts[index]) return;
        if (index + 1 == parts.size()) out.push_back(e);
        else Match(*e, parts, index + 1, out);
    });
}

std::string Join(const std::vector<std::string>& items, size_t limit) {
    if (items.empty()) return "nothing";
    std::string out;
    for (size_t i = 0; i < items.size() && i < limit; ++i) out += (i ? ", " : "") + items[i];
    // With three items and a limit of 2 this gives "a, b, … and 1 more".
    if (items.size() > limit) out += ", … and " + std::to_string(items.size() - limit) + " more";
    return out;
}

std::string ObjectPath(const orvel::GameObject& go) {
    std::string path = go.name();
    for (const orvel::Transform* t = go.transform().parent(); t; t = t->parent()) path = t->gameObject().name() + "/" + path;
    return path;
}

}  // namespace

ui::ElementPtr Find(std::string_view path) {
    auto parts = Split(path);
    if (parts.empty() || !ui::Stage::isInstalled()) return nullptr;
    std::vector<ui::ElementPtr> found;
    Match(ui::Root::Instance(), parts, 0, found);
    for (auto& e : found)
        if (IsShown(*e)) return e;
    return found.empty() ? nullptr : found.front();
}

bool IsShown(const ui::Element& element) {
    if (element.isDisposed() || !element.onStage()) return false;
    // Each alpha is tested by itself, not multiplied: an element at 0.5 under a parent at 0.5
    // passes. Position and size play no part.
    for (const ui::Element* e = &element; e; e = e->parent())
        if (!e->visible() || !e->visibleByController() || e->alpha() <= 0) return false;
    return true;
}

std::string PathOf(const ui::Element& element) {
    std::string path;
    // Without a stage the root stays null, and the climb ends at the topmost parent instead.
    const ui::Element* root = ui::Stage::isInstalled() ? &ui::Root::Instance() : nullptr;
    for (const ui::Element* e = &element; e && e != root; e = e->parent())
        if (!e->name().empty()) path = path.empty() ? e->name() : e->name() + "/" + path;
    return path;
}

std::vector<std::string> ShownPaths() {
    std::vector<std::string> paths;
    if (!ui::Stage::isInstalled()) return paths;
    // Depth first, so that a panel's children follow it.
    std::vector<const ui::Element*> stack{&ui::Root::Instance()};
    while (!stack.empty()) {
        const ui::Element* e = stack.back();
        stack.pop_back();
        if (e != &ui::Root::Instance()) {
            // Skips the whole subtree, which loses nothing: IsShown fails for a child as soon as
            // one ancestor fails.
            if (!IsShown(*e)) continue;
            if (!e->name().empty()) paths.push_back(PathOf(*e));
        }
        if (auto* c = dynamic_cast<const ui::Component*>(e))
            for (size_t i = c->numChildren(); i-- > 0;) stack.push_back(c->children()[i].get());
    }
    return paths;
}

std::string DescribeScreen(size_t limit) { return Join(ShownPaths(), limit); }

std::optional<orvel::Vector2> TouchPoint(const ui::Element& element, std::string& why) {
    std::string path = PathOf(element);
    if (!IsShown(element)) {
        why = "'" + path + "' is not shown";
        return std::nullopt;
    }
    orvel::Vector2 centre = element.LocalToGlobal({element.width() / 2, element.height() / 2});
    ui::Element* hit = ui::Root::Instance().HitTest(centre);
    // A hit on a descendant counts as well, such as a label inside a button, so the climb starts
    // at the hit and looks for the element.
    for (const ui::Element* e = hit; e; e = e->parent())
        if (e == &element) return centre;
    char at[64];
    std::snprintf(at, sizeof at, " (%.0f, %.0f)", centre.x, centre.y);
    bool touchable = true;
    // Tested ahead of the hit result, so an untouchable element is reported as such even when
    // something else lies over it.
    for (const ui::Element* e = &element; e; e = e->parent()) touchable = touchable && e->touchable();
    if (!touchable) why = "'" + path + "' takes no touches (it or a parent is not touchable)";
    else if (!hit || hit == &ui::Root::Instance()) why = "nothing of '" + path + "' is under its centre" + at;
    else why = "'" + PathOf(*hit) + "' is on top of '" + path + "' at its centre" + at;
    return std::nullopt;
}

orvel::GameObject* FindObject(std::string_view path) {
    // Split only checks that there is at least one name; "" and "//" give null, and any other path
    // is passed on unchanged.
    if (Split(path).empty()) return nullptr;
    return orvel::GameObject::Find(path);
}

std::string DescribeObjects(size_t limit) {
    std::vector<std::string> paths;
    orvel::CurrentWorld().ForEachObject([&](orvel::GameObject& go) {
        if (go.activeInHierarchy()) paths.push_back(ObjectPath(go));
    });
    return Join(paths, limit);
}

}  // namespace UIDriver
