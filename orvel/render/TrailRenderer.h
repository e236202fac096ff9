#pragma once
// A trail behind a moving object: the positions its object passed through in the last `time`
// seconds, at least `minVertexDistance` apart. Headless, the trail is data (for tests and tools);
// nothing is drawn.
#include <vector>

#include "orvel/Component.h"
#include "orvel/Math.h"

namespace orvel {

class TrailRenderer : public Component {
public:
    double time = 5;                // seconds a point lives
    double minVertexDistance = 0.1;
    double startWidth = 1;
    double endWidth = 0;
    bool emitting = true;

    // Drops every point; the trail restarts from the object's current position.
    void Clear() { points_.clear(); }
    int positionCount() const { return int(points_.size()); }
    Vector3 GetPosition(int index) const { return points_.at(size_t(index)).position; }

    void OnLateUpdate() override;

    // Registers the type "TrailRenderer" with its fields (content may name it).
    static void RegisterType();

private:
    struct Point {
        Vector3 position;
        double born;
    };
    std::vector<Point> points_;
};

}  // namespace orvel
