/*
 * Holds an element's geometry and state, converts points between coordinate spaces, and delivers
 * its events. Geometry setters only store numbers; matrices are rebuilt from them on every
 * conversion, so there is no cached transform to invalidate. Points travel through global
 * coordinates: the chain of parents is folded into one matrix, which is applied one way and
 * inverted the other, and hit tests use the inverse. Events are created by GetEvent alone, while
 * dispatching and bubbling merely look them up. Setup feeds package attributes through the setters
 * and stores the controller rules.
 */
#include "ui/Element.h"

#include <cmath>

#include "ui/Component.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "ui/XmlNode.h"

namespace ui {

// x' = a*x + c*y + tx, y' = b*x + d*y + ty
struct Element::Affine {
    // The defaults form the identity, so an untouched matrix leaves points where they are.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    orvel::Vector2 Apply(orvel::Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Order matters: the result applies this matrix first and `outer` second, so a child's matrix
    // is the receiver and its parent's the argument.
    Affine Then(const Affine& outer) const {  // outer ∘ this
        Affine r;
        r.a = outer.a * a + outer.c * b;
        r.b = outer.b * a + outer.d * b;
        r.c = outer.a * c + outer.c * d;
        r.d = outer.b * c + outer.d * d;
        r.tx = outer.a * tx + outer.c * ty + outer.tx;
        r.ty = outer.b * tx + outer.d * ty + outer.ty;
        return r;
    }
    orvel::Vector2 ApplyInverse(orvel::Vector2 p) const {
        float det = a * d - b * c;
        if (std::fabs(det) < 1e-12f) return {0, 0};  // collapsed (scale 0): no meaningful inverse
        // Undoes the steps in reverse: the translation comes off first, then the 2x2 part is
        // inverted.
        float x = p.x - tx, y = p.y - ty;
        return {(d * x - c * y) / det, (-b * x + a * y) / det};
    }
};

Element::Element() = default;
Element::~Element() = default;

void Element::SetPosition(float x, float y) {
    x_ = x;
    y_ = y;
}

void Element::SetSize(float width, float height) {
    width = std::max(0.0f, width);
    height = std::max(0.0f, height);
    // An unchanged size stops here, so neither the children nor OnSizeChanged hear of it.
    if (width == width_ && height == height_) return;
    float dw = width - width_, dh = height - height_;
    width_ = width;
    height_ = height;
    // Following children change by the same difference, not in proportion: a parent going from 100
    // to 120 wide takes a 50 wide child to 70. The loop runs over a copy of the list, since a
    // child's OnSizeChanged may alter the original. This element's own hook runs last, when the
    // children already have their new sizes.
    if (auto* self = dynamic_cast<Component*>(this))
        for (auto& child : std::vector<ElementPtr>(self->children()))
            if (child->followsParentSize_) child->SetSize(child->width_ + dw, child->height_ + dh);
    OnSizeChanged();
}

void Element::SetPivot(float px, float py, bool asAnchor) {
    pivot_ = {px, py};
    pivotAsAnchor_ = asAnchor;
}

void Element::SetScale(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
}

void Element::SetRotation(float degrees) { rotation_ = degrees; }
void Element::SetAlpha(float alpha) { alpha_ = std::clamp(alpha, 0.0f, 1.0f); }
void Element::SetVisible(bool visible) { visible_ = visible; }

void Element::RemoveFromParent() {
    if (parent_) parent_->RemoveChild(this);
}

std::string Element::resourceURL() const { return packageItem_ ? packageItem_->url : std::string(); }

void Element::Dispose() {
    if (disposed_) return;
    // Set before detaching, so a nested call made during the removal returns at once.
    disposed_ = true;
    auto keep = weak_from_this().lock();  // the parent may hold the last reference
    RemoveFromParent();
    events_.clear();
    userData.reset();
}

// Scales, then rotates, around the pivot, and places the pivot in the parent. With size 100x40,
// pivot (0.5, 0.5), position (10, 20), scale 2 and no rotation, the pivot is (50, 20) locally and
// lands on (60, 40), so tx = 60 - 2*50 = -40 and ty = 40 - 2*20 = 0. As an anchor the pivot lands
// on (10, 20) itself, giving tx = -90 and ty = -20.
Element::Affine Element::LocalToParent() const {
    float px = pivot_.x * width_, py = pivot_.y * height_;
    float rad = rotation_ * 3.14159265358979f / 180.0f;
    float cs = std::cos(rad), sn = std::sin(rad);
    Affine m;
    m.a = cs * scaleX_;
    m.b = sn * scaleX_;
    m.c = -sn * scaleY_;
    m.d = cs * scaleY_;
    float ox = x_ + (pivotAsAnchor_ ? 0 : px), oy = y_ + (pivotAsAnchor_ ? 0 : py);
    m.tx = ox - (m.a * px + m.c * py);
    m.ty = oy - (m.b * px + m.d * py);
    return m;
}

Element::Affine Element::LocalToTop() const {
    Affine m = LocalToParent();
    // Walks outward from the nearest parent; each step wraps what has been gathered so far in the
    // next parent's matrix.
    for (const Element* p = parent_; p; p = p->parent_) m = m.Then(p->LocalToParent());
    return m;
}

orvel::Vector2 Element::LocalToGlobal(orvel::Vector2 local) const { return LocalToTop().Apply(local); }
orvel::Vector2 Element::GlobalToLocal(orvel::Vector2 global) const { return LocalToTop().ApplyInverse(global); }

orvel::Vector2 Element::LocalToRoot(orvel::Vector2 local) const {
    // The root may itself be scaled or moved, so the point goes up to global coordinates and back
    // down through the root's inverse.
    return Root::Instance().GlobalToLocal(LocalToGlobal(local));
}

orvel::Vector2 Element::RootToLocal(orvel::Vector2 rootPoint) const {
    return GlobalToLocal(Root::Instance().LocalToGlobal(rootPoint));
}

orvel::Vector2 Element::TransformPoint(orvel::Vector2 local, const Element* target) const {
    auto global = LocalToGlobal(local);
    return target ? target->GlobalToLocal(global) : global;
}

bool Element::HitSelf(orvel::Vector2 global) const {
    auto p = GlobalToLocal(global);
    // Left and top edges count as inside, right and bottom do not, so a point on the shared border
    // of two adjoining elements hits one of them. An element of zero width or height is not hit.
    return p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_;
}

bool Element::ContainsGlobal(orvel::Vector2 global) const { return HitSelf(global); }

Element* Element::HitTest(orvel::Vector2 global) {
    // Either visibility flag hides the element from touches: the one set by code or package, and
    // the one a controller sets.
    if (!visible_ || !controllerVisible_ || !touchable_ || disposed_) return nullptr;
    return HitSelf(global) ? this : nullptr;
}

Event& Element::GetEvent(std::string_view name) {
    if (auto* e = FindEvent(name)) return *e;
    // Each event is allocated on its own, so references returned earlier stay valid when the
    // vector grows. They end when Dispose clears the list.
    events_.push_back(std::make_unique<Event>(std::string(name)));
    return *events_.back();
}

Event* Element::FindEvent(std::string_view name) const {
    for (auto& e : events_)
        if (e->name() == name) return e.get();
    return nullptr;
}

bool Element::DispatchEvent(std::string_view name, std::any data) {
    auto* e = FindEvent(name);
    if (!e) return false;
    // Holds a reference for the length of the call, because a handler may drop the last one.
    auto keep = weak_from_this().lock();
    EventContext context;
    context.type = e->name();
    context.sender = this;
    context.initiator = this;
    context.data = std::move(data);
    return e->Dispatch(context);
}

void Element::BubbleEvent(std::string_view name, EventContext& context) {
    // Hold the chain: a handler may detach or dispose elements on the way up.
    std::vector<std::shared_ptr<Element>> chain;
    for (Element* e = this; e; e = e->parent_)
        if (auto self = e->weak_from_this().lock()) chain.push_back(std::move(self));
    // An initiator set by the caller is kept; the sender, by contrast, changes at every step of
    // the way up.
    if (!context.initiator) context.initiator = this;
    for (auto& e : chain) {
        // A disposed element ends the walk, so ancestors above it are not called. One that was
        // merely detached does not, since the chain was taken beforehand.
        if (e->disposed_) break;
        if (auto* ev = e->FindEvent(name)) {
            context.type = ev->name();
            context.sender = e.get();
            ev->Dispatch(context);
        }
        if (context.propagationStopped) break;
    }
}

void Element::SetOnStage(bool onStage) {
    // Handlers run only on a real change of state, and they already see the new value in
    // onStage().
    if (onStage_ == onStage) return;
    onStage_ = onStage;
    DispatchEvent(onStage ? events::AddedToStage : events::RemovedFromStage);
}

// Replaces any earlier rule. It is only stored here; controllerVisible_ keeps its value.
void Element::SetDisplayRule(std::string controller, std::vector<int> pages) {
    displayRule_ = std::make_unique<DisplayRule>(DisplayRule{std::move(controller), std::move(pages)});
}

void Element::SetPositionRule(std::string controller, std::vector<orvel::Vector2> positions) {
    positionRule_ = std::make_unique<PositionRule>(PositionRule{std::move(controller), std::move(positions)});
}

void Element::Setup(const XmlNode& node) {
    if (auto* v = node.Find("name")) name_ = *v;
    // A missing coordinate falls back to the current one, so giving only x leaves y alone.
    if (node.Has("x") || node.Has("y")) SetPosition(node.GetFloat("x", x_), node.GetFloat("y", y_));
    if (node.Has("width") || node.Has("height")) {
        SetSize(node.GetFloat("width", width_), node.GetFloat("height", height_));
        // Reads the size back from the fields, so a negative width in the package is recorded as
        // 0.
        SetInitSize(width_, height_);
    }
    if (node.Has("pivot") || node.Has("anchor"))
        SetPivot(node.GetPair("pivot", pivot_).x, node.GetPair("pivot", pivot_).y, node.GetBool("anchor", pivotAsAnchor_));
    if (node.Has("scale")) {
        auto s = node.GetPair("scale", {scaleX_, scaleY_});
        SetScale(s.x, s.y);
    }
    if (node.Has("rotation")) SetRotation(node.GetFloat("rotation"));
    if (node.Has("alpha")) SetAlpha(node.GetFloat("alpha", 1));
    if (node.Has("visible")) SetVisible(node.GetBool("visible", true));
    if (node.Has("touchable")) SetTouchable(node.GetBool("touchable", true));
    if (node.Has("sortingOrder")) SetSortingOrder(node.GetInt("sortingOrder"));
    if (node.Has("followSize")) SetFollowParentSize(node.GetBool("followSize"));
    if (auto* rule = node.Find("showOn")) {
        // "controller:page,page" (checked when the package was loaded)
        auto colon = rule->find(':');
        std::vector<int> pages;
        // For "tab:0,2" the list starts after the colon as "0,2" and yields pages 0 and 2 for
        // controller "tab". The last piece has no comma, so substr takes the rest and the loop
        // ends. Pieces that do not parse are skipped.
        std::string_view list(*rule);
        list.remove_prefix(colon + 1);
        while (!list.empty()) {
            auto comma = list.find(',');
            int page = 0;
            if (ParseInt(list.substr(0, comma), page)) pages.push_back(page);
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
        SetDisplayRule(rule->substr(0, colon), std::move(pages));
    }
    if (auto* rule = node.Find("positions")) {
        // "controller:x,y;x,y" (checked when the package was loaded)
        auto colon = rule->find(':');
        std::vector<orvel::Vector2> positions;
        // Place in the list is the page number: "tab:0,0;40,10" gives (0, 0) for page 0 and (40,
        // 10) for page 1.
        std::string_view list(*rule);
        list.remove_prefix(colon + 1);
        while (!list.empty()) {
            auto semi = list.find(';');
            orvel::Vector2 p;
            if (ParsePair(list.substr(0, semi), p)) positions.push_back(p);
            if (semi == std::string_view::npos) break;
            list.remove_prefix(semi + 1);
        }
        SetPositionRule(rule->substr(0, colon), std::move(positions));
    }
}

}  // namespace ui
