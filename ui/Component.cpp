/*
 * Keeps an ordered list of children and a list of controllers, and holds each child's parent link,
 * stage state and controller-driven look in step with them. Adding and removing go through
 * AddChildAt and RemoveChildAt, which update the list and parent link before stage handlers run.
 * Construction from XML makes the controllers first, then adds children through the same path.
 * Loops that may run handlers work on a copy of the child list.
 */
#include "ui/Component.h"

#include <algorithm>

#include "orvel/Log.h"
#include "ui/Controller.h"
#include "ui/Package.h"
#include "ui/XmlNode.h"

namespace ui {

Component::Component() = default;

Component::~Component() {
    // Children and controllers are shared and can outlive this component, so their plain back
    // pointers are cleared.
    for (auto& child : children_) child->parent_ = nullptr;
    for (auto& c : controllers_) c->owner_ = nullptr;
}

ElementPtr Component::GetChild(std::string_view name) const {
    for (auto& child : children_)
        if (child->name() == name) return child;
    return nullptr;
}

// Walks one name per level: "panel.ok" finds "panel" here, then "ok" inside it. A missing name, or
// a middle element that is not a component, gives null.
ElementPtr Component::GetChildByPath(std::string_view path) const {
    const Component* current = this;
    ElementPtr found;
    while (true) {
        auto dot = path.find('.');
        found = current->GetChild(path.substr(0, dot));
        if (!found || dot == std::string_view::npos) return found;
        current = dynamic_cast<Component*>(found.get());
        if (!current) return nullptr;
        path.remove_prefix(dot + 1);
    }
}

int Component::GetChildIndex(const Element* child) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return int(i);
    return -1;
}

ElementPtr Component::AddChild(ElementPtr child) { return AddChildAt(std::move(child), children_.size()); }

ElementPtr Component::AddChildAt(ElementPtr child, size_t index) {
    if (!child || child->isDisposed() || isDisposed()) return child;
    // Walking up from this component catches a child that is the component itself or one of its
    // ancestors, which would make a loop in the tree.
    for (const Element* p = this; p; p = p->parent_)
        if (p == child.get()) {
            orvel::Log::Error("UI: '" + child->name() + "' cannot be added inside itself");
            return child;
        }
    if (child->parent_ == this) {
        SetChildIndex(child.get(), index);
        return child;
    }
    if (child->parent_) child->parent_->RemoveChild(child.get());
    // Clamped only after leaving the old parent, since handlers run by that removal may change
    // this list too.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + std::ptrdiff_t(index), child);
    child->parent_ = this;
    // The rules are applied before the child goes on stage, so its stage handlers see the
    // visibility and position of the current pages.
    for (auto& c : controllers_) ApplyRules(*child, *c);
    OnChildrenChanged();
    if (onStage()) child->SetOnStage(true);
    return child;
}

ElementPtr Component::RemoveChild(const Element* child, bool dispose) {
    int index = GetChildIndex(child);
    return index < 0 ? nullptr : RemoveChildAt(size_t(index), dispose);
}

ElementPtr Component::RemoveChildAt(size_t index, bool dispose) {
    if (index >= children_.size()) return nullptr;
    // This reference keeps the child alive once the list lets go of it.
    ElementPtr child = children_[index];
    children_.erase(children_.begin() + std::ptrdiff_t(index));
    child->parent_ = nullptr;
    if (child->onStage()) child->SetOnStage(false);
    OnChildrenChanged();
    if (dispose) child->Dispose();
    return child;
}

void Component::RemoveChildren(bool dispose) {
    while (!children_.empty()) RemoveChildAt(children_.size() - 1, dispose);
}

void Component::SetChildIndex(const Element* child, size_t index) {
    int old = GetChildIndex(child);
    if (old < 0) return;
    ElementPtr keep = children_[size_t(old)];
    children_.erase(children_.begin() + old);
    // The index counts positions after the child is taken out: in A, B, C, moving A to 1 gives B,
    // A, C, and moving it to 3 is clamped to 2 and gives B, C, A.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + std::ptrdiff_t(index), keep);
}

Controller* Component::GetController(std::string_view name) const {
    for (auto& c : controllers_)
        if (c->name() == name) return c.get();
    return nullptr;
}

Controller& Component::AddController(std::string name, std::vector<std::string> pages) {
    controllers_.push_back(std::make_shared<Controller>(this, std::move(name), std::move(pages)));
    return *controllers_.back();
}

// Only rules naming this controller count. A display rule shows the child when the selected page
// is in its list; a position rule without an entry for that page leaves the child where it is.
void Component::ApplyRules(Element& child, const Controller& controller) {
    int page = controller.selectedIndex();
    if (auto* rule = child.displayRule(); rule && rule->controller == controller.name())
        child.SetVisibleByController(std::find(rule->pages.begin(), rule->pages.end(), page) != rule->pages.end());
    if (auto* rule = child.positionRule(); rule && rule->controller == controller.name() && page >= 0 &&
                                           size_t(page) < rule->positions.size())
        child.SetPosition(rule->positions[size_t(page)].x, rule->positions[size_t(page)].y);
}

void Component::OnControllerChanged(Controller& controller) {
    auto children = children_;
    for (auto& child : children) ApplyRules(*child, controller);
}

void Component::Setup(const XmlNode& node) {
    Element::Setup(node);
    if (node.Has("opaque")) opaque_ = node.GetBool("opaque", true);
    if (node.Has("batching")) batching_ = node.GetBool("batching");
}

void Component::ConstructFromXML(const XmlNode& xml) {
    for (auto& node : xml.children) {
        if (node.tag != "controller") continue;
        std::vector<std::string> pages;
        std::string_view list = node.Find("pages") ? std::string_view(*node.Find("pages")) : std::string_view();
        // "a,,b" gives three pages, the middle one with an empty name, while a trailing comma adds
        // none.
        while (!list.empty()) {
            auto comma = list.find(',');
            pages.emplace_back(list.substr(0, comma));
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
        auto& c = AddController(node.GetString("name"), std::move(pages));
        int selected = node.GetInt("selected", 0);
        // Set directly because no children are built yet; AddChild applies the selected page to
        // each one later. An index out of range is ignored.
        if (selected >= 0 && size_t(selected) < c.pageCount()) c.selected_ = selected;
    }
    for (auto& node : xml.children) {
        if (node.tag == "controller") continue;
        if (auto child = Packages::BuildElement(node)) AddChild(std::move(child));
    }
}

void Component::Dispose() {
    if (isDisposed()) return;
    // Keeps this component alive to the end of the call, even if a handler drops the last outside
    // reference.
    auto keep = weak_from_this().lock();
    Element::Dispose();
    // Moving the list out lets disposal handlers touch children_ without disturbing the loop.
    auto children = std::move(children_);
    children_.clear();
    for (auto& child : children) {
        child->parent_ = nullptr;
        child->Dispose();
    }
    for (auto& c : controllers_) c->owner_ = nullptr;
}

// Tries the last child first, so later children win where they overlap. A hidden or untouchable
// component blocks its whole subtree, and one that is not opaque is hit only through its children.
Element* Component::HitTest(orvel::Vector2 global) {
    if (!visible() || !visibleByController() || !touchable() || isDisposed()) return nullptr;
    for (size_t i = children_.size(); i-- > 0;)
        if (auto* hit = children_[i]->HitTest(global)) return hit;
    return opaque_ && HitSelf(global) ? this : nullptr;
}

// This element changes before its children. A child that a handler has moved elsewhere is skipped,
// as its stage state now follows its new parent.
void Component::SetOnStage(bool onStage) {
    if (this->onStage() == onStage) return;
    Element::SetOnStage(onStage);
    auto children = children_;  // stage handlers may change the children
    for (auto& child : children)
        if (child->parent_ == this) child->SetOnStage(onStage);
}

}  // namespace ui
