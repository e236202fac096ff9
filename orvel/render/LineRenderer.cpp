/*
 * Stores the points of a line with bounds-checked access, and registers the component's fields by
 * name. The point list is registered as one flat list of numbers, three per point, so the reader
 * and writer lambdas in RegisterType must keep the same x, y, z order.
 */
#include "orvel/render/LineRenderer.h"

#include <algorithm>

#include "orvel/ComponentTypes.h"

namespace orvel {

// A negative count acts as 0 and empties the line; unchecked, the cast to size_t would ask for a
// huge size.
void LineRenderer::SetPositionCount(int count) { positions_.resize(size_t(std::max(0, count)), Vector3(0)); }

void LineRenderer::SetPosition(int index, const Vector3& position) {
    if (index >= 0 && index < positionCount()) positions_[size_t(index)] = position;
}

Vector3 LineRenderer::GetPosition(int index) const {
    return index >= 0 && index < positionCount() ? positions_[size_t(index)] : Vector3(0);
}

void LineRenderer::RegisterType() {
    ComponentTypes::Register<LineRenderer>("LineRenderer")
        .Field("useWorldSpace", &LineRenderer::useWorldSpace)
        .Field("startWidth", &LineRenderer::startWidth)
        .Field("endWidth", &LineRenderer::endWidth)
        .Field(FieldInfo{"positions", FieldKind::FloatList,
                         [](const Component& c) {
                             // Points (1,2,3) and (4,5,6) become 1, 2, 3, 4, 5, 6.
                             std::vector<double> out;
                             for (auto& p : static_cast<const LineRenderer&>(c).positions())
                                 out.insert(out.end(), {p.x, p.y, p.z});
                             return FieldValue(out);
                         },
                         [](Component& c, const FieldValue& v) {
                             auto& n = std::get<std::vector<double>>(v);
                             std::vector<Vector3> points;
                             // Stops when fewer than three numbers remain: seven numbers give two
                             // points and the last is dropped.
                             for (size_t i = 0; i + 2 < n.size(); i += 3) points.emplace_back(n[i], n[i + 1], n[i + 2]);
                             static_cast<LineRenderer&>(c).SetPositions(std::move(points));
                         }});
}

}  // namespace orvel
