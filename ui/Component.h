#pragma once
// A container of elements, with controllers (named page sets that switch what children show)
// and the construction hook through which package items and custom types build themselves.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Element.h"

namespace ui {

class Controller;

class Component : public Element {
public:
    Component();
    ~Component() override;

    size_t numChildren() const { return children_.size(); }
    const std::vector<ElementPtr>& children() const { return children_; }
    ElementPtr GetChildAt(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    // The first direct child with this name; null when none.
    ElementPtr GetChild(std::string_view name) const;
    template <class T>
    std::shared_ptr<T> GetChild(std::string_view name) const { return std::dynamic_pointer_cast<T>(GetChild(name)); }
    // A descendant by a path of child names separated by '.' ("dialogBg.closeBtn").
    ElementPtr GetChildByPath(std::string_view path) const;
    int GetChildIndex(const Element* child) const;  // -1 when not a child

    // Adding an element that has another parent moves it; adding one of ours moves it to the end
    // (or to `index`). A disposed element or this component itself (or an ancestor) is refused.
    ElementPtr AddChild(ElementPtr child);
    ElementPtr AddChildAt(ElementPtr child, size_t index);
    ElementPtr RemoveChild(const Element* child, bool dispose = false);
    ElementPtr RemoveChildAt(size_t index, bool dispose = false);
    void RemoveChildren(bool dispose = false);
    void SetChildIndex(const Element* child, size_t index);

    Controller* GetController(std::string_view name) const;
    const std::vector<std::shared_ptr<Controller>>& controllers() const { return controllers_; }
    Controller& AddController(std::string name, std::vector<std::string> pages);

    // Batching of this subtree's draw calls (a hint for the renderer; kept as state).
    bool batching() const { return batching_; }
    void SetBatching(bool on) { batching_ = on; }
    // An opaque component is hit by touches anywhere inside its rectangle, children or not.
    bool opaque() const { return opaque_; }
    void SetOpaque(bool opaque) { opaque_ = opaque; }

    // The construction hook: builds controllers and children from the item's description.
    // Custom types override it, call the base first and then find their children by name.
    virtual void ConstructFromXML(const XmlNode& xml);

    void Setup(const XmlNode& node) override;
    void Dispose() override;
    Element* HitTest(orvel::Vector2 global) override;

    // Re-applies the display rules of the children after `controller` changed page.
    virtual void OnControllerChanged(Controller& controller);

protected:
    void SetOnStage(bool onStage) override;
    // After a child was added or removed.
    virtual void OnChildrenChanged() {}
    static void ApplyRules(Element& child, const Controller& controller);

private:
    std::vector<ElementPtr> children_;
    std::vector<std::shared_ptr<Controller>> controllers_;
    bool batching_ = false;
    bool opaque_ = true;
};

using ComponentPtr = std::shared_ptr<Component>;

}  // namespace ui
