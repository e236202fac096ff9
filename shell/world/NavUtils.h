#pragma once
// Static helpers for the scripts over the navigation mesh: snapping points onto it (through
// the "terrain" layer first) and computing paths.
#include <optional>
#include <vector>

#include "orvel/Math.h"

namespace orvel {
class NavMeshAgent;
}

class NavUtils {
public:
    // The mask of the layer "terrain", computed on first use (while it is still 0) and kept.
    static int layerMask();
    static void SetLayerMask(int mask);

    // Moves `point` onto the navigation mesh: dropped onto the terrain and sampled nearby, else
    // sampled where it is, else probed from above (heights 200 down to 20). False when no mesh
    // point is found; `point` may then have moved to a terrain hit.
    static bool CheckPoint(orvel::Vector3& point, int areas = -1);
    static std::optional<std::vector<orvel::Vector3>> CalculatePath(const orvel::Vector3& srcPos,
                                                                    const orvel::Vector3& targetPos, int areas = -1);
    static std::optional<std::vector<orvel::Vector3>> CalculatePath(orvel::NavMeshAgent* agent,
                                                                    const orvel::Vector3& targetPos);

    // Drops `point` onto the terrain below it (a line from height 200 to 0) and samples the mesh
    // within 5 units of the hit.
    static bool __CheckPointCast(orvel::Vector3& point);
};
