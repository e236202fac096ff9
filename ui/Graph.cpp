/*
 * Holds what a graph or image shows as state: a shape and colour, a 3D content, or a package URL.
 * Content and graph point at each other, so attaching, replacing and disposing update both sides.
 */
#include "ui/Graph.h"

#include "ui/ModelHost.h"
#include "ui/Package.h"
#include "ui/XmlNode.h"

namespace ui {

void Graph::DrawRect(float width, float height, orvel::Color color) {
    SetSize(width, height);
    shape_ = Shape::Rect;
    color_ = color;
}

void Graph::DrawEllipse(float width, float height, orvel::Color color) {
    SetSize(width, height);
    shape_ = Shape::Ellipse;
    color_ = color;
}

void Graph::SetContent(std::shared_ptr<ModelHost> content) {
    if (content_ == content) return;
    // The replaced content is detached, not disposed; clearing owner_ keeps it from pointing at a
    // graph that no longer holds it.
    if (content_) content_->owner_ = nullptr;
    content_ = std::move(content);
    if (content_) content_->owner_ = this;
}

void Graph::Setup(const XmlNode& node) {
    Element::Setup(node);
    if (auto* v = node.Find("shape")) shape_ = *v == "rect" ? Shape::Rect : *v == "ellipse" ? Shape::Ellipse : Shape::Empty;
    if (node.Has("color")) color_ = node.GetColor("color", color_);
}

void Graph::Dispose() {
    if (isDisposed()) return;
    auto content = std::move(content_);
    content_.reset();
    if (content) {
        content->owner_ = nullptr;
        content->Dispose();
    }
    Element::Dispose();
}

void Image::SetUrl(std::string url) {
    url_ = std::move(url);
    // The item's size applies only at 0 x 0; a size of 50 x 0 is kept.
    if (width() == 0 && height() == 0)
        if (auto* item = Packages::GetItemByURL(url_)) SetSize(item->width, item->height);
}

void Image::Setup(const XmlNode& node) {
    Element::Setup(node);
    if (node.Has("color")) color_ = node.GetColor("color", color_);
}

}  // namespace ui
