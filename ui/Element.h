#pragma once
// The base of every UI object: a rectangle in its parent's coordinates (position, size, pivot,
// scale, rotation), its look flags (alpha, visible, touchable), a name, user data and events.
// Elements are shared objects: the parent holds its children, scripts and widgets may hold more
// references; a disposed element is detached, inert and reports isDisposed().
//
// Coordinates: UI units, origin at the top-left of the parent, y down. "Global" means stage
// coordinates (screen pixels, y down); "root" means the UI root's design units.
#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/Math.h"
#include "ui/Event.h"

namespace ui {

class Component;
class Controller;
struct PackageItem;
struct XmlNode;

class Element : public std::enable_shared_from_this<Element> {
public:
    Element();
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Geometry.
    float x() const { return x_; }
    float y() const { return y_; }
    orvel::Vector2 position() const { return {x_, y_}; }
    void SetPosition(float x, float y);
    void SetX(float x) { SetPosition(x, y_); }
    void SetY(float y) { SetPosition(x_, y); }
    float width() const { return width_; }
    float height() const { return height_; }
    orvel::Vector2 size() const { return {width_, height_}; }
    void SetSize(float width, float height);
    void SetWidth(float width) { SetSize(width, height_); }
    void SetHeight(float height) { SetSize(width_, height); }
    // The size as designed (or as first built in code), kept for layouts that reset to it.
    float initWidth() const { return initWidth_; }
    float initHeight() const { return initHeight_; }
    void SetInitSize(float width, float height) { initWidth_ = width, initHeight_ = height; }
    // Pivot in fractions of the size; scale and rotation turn around it. As an anchor, the
    // position is where the pivot lies instead of where the top-left corner lies.
    orvel::Vector2 pivot() const { return pivot_; }
    bool pivotAsAnchor() const { return pivotAsAnchor_; }
    void SetPivot(float px, float py, bool asAnchor = false);
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    void SetScale(float sx, float sy);
    float rotation() const { return rotation_; }  // degrees, clockwise on screen
    void SetRotation(float degrees);

    // Look.
    float alpha() const { return alpha_; }
    void SetAlpha(float alpha);
    bool visible() const { return visible_; }
    void SetVisible(bool visible);
    // False while a controller of the parent hides it (a display rule of the package).
    bool visibleByController() const { return controllerVisible_; }
    void SetVisibleByController(bool visible) { controllerVisible_ = visible; }
    // Untouchable elements and their children receive no touches.
    bool touchable() const { return touchable_; }
    void SetTouchable(bool touchable) { touchable_ = touchable; }
    // Render order hint among siblings (drawing is not modelled; kept for the layers that set it).
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }
    // Bound to the parent's size: when the parent grows or shrinks, so does this element.
    bool followsParentSize() const { return followsParentSize_; }
    void SetFollowParentSize(bool follow) { followsParentSize_ = follow; }

    // A generic text and icon, for the kinds that have them (text fields, buttons, labels).
    virtual std::string text() const { return {}; }
    virtual void SetText(std::string text) {}
    virtual std::string icon() const { return {}; }
    virtual void SetIcon(std::string url) {}

    std::any userData;

    // Tree.
    Component* parent() const { return parent_; }
    bool onStage() const { return onStage_; }
    void RemoveFromParent();
    // The package item this element was built from (null for elements made in code).
    const PackageItem* packageItem() const { return packageItem_.get(); }
    std::string resourceURL() const;

    // Detaches from the parent, disposes children, drops every event handler.
    virtual void Dispose();
    bool isDisposed() const { return disposed_; }

    // Coordinates.
    orvel::Vector2 LocalToGlobal(orvel::Vector2 local) const;
    orvel::Vector2 GlobalToLocal(orvel::Vector2 global) const;
    orvel::Vector2 LocalToRoot(orvel::Vector2 local) const;
    orvel::Vector2 RootToLocal(orvel::Vector2 rootPoint) const;
    // A point of this element's space in `target`'s space (null target: global).
    orvel::Vector2 TransformPoint(orvel::Vector2 local, const Element* target) const;
    bool ContainsGlobal(orvel::Vector2 global) const;

    // Events. An element's event exists from its first use.
    Event& GetEvent(std::string_view name);
    Event* FindEvent(std::string_view name) const;
    // Calls the event on this element only; returns whether a handler ran.
    bool DispatchEvent(std::string_view name, std::any data = {});
    // Calls the event here and on each ancestor until a handler stops it.
    void BubbleEvent(std::string_view name, EventContext& context);
    Event& TouchBegan() { return GetEvent(events::TouchBegin); }
    Event& TouchMoved() { return GetEvent(events::TouchMove); }
    Event& TouchEnded() { return GetEvent(events::TouchEnd); }
    Event& Clicked() { return GetEvent(events::Click); }
    Event& AddedToStage() { return GetEvent(events::AddedToStage); }
    Event& RemovedFromStage() { return GetEvent(events::RemovedFromStage); }

    // Building from a package description: common attributes here, kinds add their own.
    // Only the attributes present are applied.
    virtual void Setup(const XmlNode& node);

    // Display rule: shown only while the parent's controller is on one of these pages.
    struct DisplayRule {
        std::string controller;
        std::vector<int> pages;
    };
    const DisplayRule* displayRule() const { return displayRule_.get(); }
    void SetDisplayRule(std::string controller, std::vector<int> pages);
    // Position rule: on page i of the parent's controller the element moves to positions[i]
    // (pages beyond the list keep the position).
    struct PositionRule {
        std::string controller;
        std::vector<orvel::Vector2> positions;
    };
    const PositionRule* positionRule() const { return positionRule_.get(); }
    void SetPositionRule(std::string controller, std::vector<orvel::Vector2> positions);

    // The deepest touchable, visible element under a global point (this one included).
    virtual Element* HitTest(orvel::Vector2 global);

    template <class T>
    std::shared_ptr<T> As() { return std::dynamic_pointer_cast<T>(shared_from_this()); }

protected:
    virtual void OnSizeChanged() {}
    // Called on this element and then its subtree when it joins or leaves the stage.
    virtual void SetOnStage(bool onStage);
    bool HitSelf(orvel::Vector2 global) const;

private:
    friend class Component;
    friend class Packages;
    struct Affine;
    Affine LocalToParent() const;
    Affine LocalToTop() const;

    std::string name_;
    float x_ = 0, y_ = 0, width_ = 0, height_ = 0, initWidth_ = 0, initHeight_ = 0;
    orvel::Vector2 pivot_{0, 0};
    bool pivotAsAnchor_ = false;
    float scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
    bool visible_ = true, controllerVisible_ = true, touchable_ = true, followsParentSize_ = false;
    int sortingOrder_ = 0;
    Component* parent_ = nullptr;
    bool onStage_ = false;
    bool disposed_ = false;
    std::shared_ptr<const PackageItem> packageItem_;
    std::vector<std::unique_ptr<Event>> events_;
    std::unique_ptr<DisplayRule> displayRule_;
    std::unique_ptr<PositionRule> positionRule_;
};

using ElementPtr = std::shared_ptr<Element>;

}  // namespace ui
