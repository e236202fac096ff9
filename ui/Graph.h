#pragma once
// Plain shapes, package images, and the holder of a 3D content (ModelHost).
#include <memory>
#include <string>

#include "ui/Element.h"

namespace ui {

class ModelHost;

enum class Shape { Empty, Rect, Ellipse };

class Graph : public Element {
public:
    Shape shape() const { return shape_; }
    orvel::Color color() const { return color_; }
    void DrawRect(float width, float height, orvel::Color color);
    void DrawEllipse(float width, float height, orvel::Color color);
    void Clear() { shape_ = Shape::Empty; }

    // A 3D content shown in the graph's place; the graph owns it and disposes it with itself.
    void SetContent(std::shared_ptr<ModelHost> content);
    const std::shared_ptr<ModelHost>& content() const { return content_; }

    void Setup(const XmlNode& node) override;
    void Dispose() override;

private:
    Shape shape_ = Shape::Empty;
    orvel::Color color_{1, 1, 1, 1};
    std::shared_ptr<ModelHost> content_;
};

// An image item of a package, shown at its size unless sized otherwise.
class Image : public Element {
public:
    const std::string& url() const { return url_; }
    void SetUrl(std::string url);
    orvel::Color color() const { return color_; }
    void SetColor(orvel::Color color) { color_ = color; }

    void Setup(const XmlNode& node) override;

private:
    std::string url_;
    orvel::Color color_{1, 1, 1, 1};
};

}  // namespace ui
