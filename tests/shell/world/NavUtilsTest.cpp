#include <gtest/gtest.h>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/physics/Collider.h"
#include "shell/world/NavUtils.h"
#include "tests/support/NavTestMesh.h"

using orvel::Vector3;

namespace {

orvel::EngineOptions WithTerrainLayer() {
    orvel::EngineOptions o;
    o.fixedDelta = 0.1;
    o.app.layerNames.resize(32);
    o.app.layerNames[8] = "terrain";
    return o;
}

// A terrain slab on layer "terrain" whose top is at height `top`, over [0, 20]².
void Terrain(float top, int layer = 8) {
    auto* go = orvel::GameObject::Create("Terrain");
    go->SetLayer(layer);
    go->transform().SetPosition({10, top - 0.5f, 10});
    auto* box = go->AddComponent<orvel::BoxCollider>();
    box->size = {20, 1, 20};
    box->Refresh();
}

TEST(NavUtils, CheckPointDropsOntoTheTerrainThenSamples) {
    orvel::Engine engine(WithTerrainLayer());
    test::LoadFloor(20, 30);
    Terrain(30);
    Vector3 p{5, 120, 5};  // far above: only the terrain line cast finds it
    ASSERT_TRUE(NavUtils::CheckPoint(p));
    EXPECT_NEAR(p.y, 30, 0.2);
    EXPECT_EQ(NavUtils::layerMask(), 1 << 8);  // computed once and kept

    // Terrain hit but no mesh near it: false, and the point stays on the terrain.
    orvel::NavMesh::Clear();
    Vector3 q{5, 120, 5};
    EXPECT_FALSE(NavUtils::CheckPoint(q));
    EXPECT_NEAR(q.y, 30, 1e-3);
}

TEST(NavUtils, CheckPointFindsGroundWhoseTopIsAtZero) {
    orvel::Engine engine(WithTerrainLayer());
    test::LoadFloor(20, 0);
    Terrain(0);  // the line cast from 200 ends exactly on its top
    Vector3 p{5, 50, 5};
    ASSERT_TRUE(NavUtils::CheckPoint(p));
    EXPECT_NEAR(p.y, 0, 0.2);
}

TEST(NavUtils, CheckPointSamplesNearbyOrProbesFromAbove) {
    orvel::Engine engine(WithTerrainLayer());
    test::LoadFloor(20, 60);
    Terrain(60, 3);  // not on the terrain layer: the line cast ignores it
    struct Case {
        const char* what;
        Vector3 point;
        bool found;
    };
    const Case cases[] = {
        {"within 5", {5, 63, 5}, true},
        {"150 above, probed", {5, 210, 5}, true},
        {"below the mesh, probed", {5, -40, 5}, true},
        {"beside the mesh", {40, 60, 40}, false},
    };
    for (auto& c : cases) {
        Vector3 p = c.point;
        EXPECT_EQ(NavUtils::CheckPoint(p), c.found) << c.what;
        if (c.found) {
            EXPECT_NEAR(p.y, 60, 0.2) << c.what;
        }
    }
    // Area masks reach the sampling: no area selected, nothing found (without terrain).
    Vector3 p{5, 63, 5};
    EXPECT_FALSE(NavUtils::CheckPoint(p, 0));
    EXPECT_TRUE(NavUtils::CalculatePath({1, 60, 1}, {19, 60, 19}).has_value());
    EXPECT_FALSE(NavUtils::CalculatePath({1, 60, 1}, {19, 60, 19}, 0).has_value());
    EXPECT_FALSE(NavUtils::CalculatePath(nullptr, {19, 60, 19}).has_value());
}

}  // namespace
