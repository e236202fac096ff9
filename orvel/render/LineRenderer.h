#pragma once
// A line through a list of points (world space, or the object's local space). Headless the line
// is its points and widths, which tests and tools read back.
#include <vector>

#include "orvel/Component.h"
#include "orvel/Math.h"

namespace orvel {

class LineRenderer : public Component {
public:
    bool useWorldSpace = true;
    double startWidth = 1;
    double endWidth = 1;

    int positionCount() const { return int(positions_.size()); }
    // Grows with points at the origin, or drops points from the end.
    void SetPositionCount(int count);
    // Out-of-range indices are ignored (reads give the origin).
    void SetPosition(int index, const Vector3& position);
    Vector3 GetPosition(int index) const;
    void SetPositions(std::vector<Vector3> positions) { positions_ = std::move(positions); }
    const std::vector<Vector3>& positions() const { return positions_; }

    static void RegisterType();

private:
    std::vector<Vector3> positions_;
};

}  // namespace orvel
