/*
 * Moves bodies in and out of a trigger box at the origin and reads the Enter, Stay and Exit lines
 * that the script-side recorder collects. Bodies start 20 units away and are stepped once there,
 * so that the later move counts as an entry.
 */
#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "orvel/Time.h"
#include "orvel/physics/Collider.h"
#include "shell/world/DoorCtrl.h"

using orvel::Vector3;

namespace {

using Doors = worldtest::World;

orvel::GameObject* Door(double objId, bool withMoveCtrl = true) {
    auto* go = orvel::GameObject::Create("Door");
    // Inactive while it is assembled, so that the MoveCtrl and its objId are in place when
    // activation brings DoorCtrl up. Without a MoveCtrl, `objId` goes unused.
    go->SetActive(false);
    auto* box = go->AddComponent<orvel::BoxCollider>();
    box->isTrigger = true;
    box->size = {2, 2, 2};
    if (withMoveCtrl) go->AddComponent<MoveCtrl>()->objId = objId;
    go->AddComponent<DoorCtrl>();
    go->SetActive(true);
    return go;
}

// A body far from the door with two colliders, and a MoveCtrl when asked.
orvel::GameObject* Body(double objId, bool withMoveCtrl = true) {
    auto* go = orvel::GameObject::Create("Body");
    go->SetActive(false);
    go->transform().SetPosition({20, 0, 0});
    go->AddComponent<orvel::Rigidbody>();
    go->AddComponent<orvel::CapsuleCollider>();
    // The 0.3 offset keeps the two colliders distinct while both still overlap the door's box,
    // which reaches 1 unit each way.
    go->AddComponent<orvel::SphereCollider>()->center = {0.3f, 0, 0};
    if (withMoveCtrl) go->AddComponent<MoveCtrl>()->objId = objId;
    go->SetActive(true);
    return go;
}

TEST_F(Doors, ReportEnterStayAtMostEveryFifthOfASecondAndExit) {
    Door(100);
    auto* actor = Body(7);
    engine->Step();
    actor->transform().SetPosition({0, 0, 0});
    std::vector<double> stays;
    for (int frame = 0; frame < 30; ++frame) {
        int before = Count("Stay");
        engine->Step();
        if (Count("Stay") > before) stays.push_back(orvel::Time::realtimeSinceStartup());
        EXPECT_LE(Count("Stay") - before, 1) << "two colliders inside, still one stay";
    }
    // Both colliders entered; stays are 0.2 s apart or more, one door timer for both.
    EXPECT_EQ(Count("Enter(100,7)"), 2);
    // At 0.1 s a frame, 30 frames last 3 s, enough for 15 stays at 0.2 s. If rounding delays each
    // stay to the third frame, 10 remain, so 8 leaves some room.
    ASSERT_GE(stays.size(), 8u);
    for (size_t i = 1; i < stays.size(); ++i) EXPECT_GT(stays[i] - stays[i - 1], DoorCtrl::kStayInterval - 1e-9);
    actor->transform().SetPosition({20, 0, 0});
    engine->Step();
    EXPECT_EQ(Count("Exit(100,7)"), 2);
}

TEST_F(Doors, IgnoreBodiesWithoutAMoveCtrlAndNeedOneThemselves) {
    Door(100);
    auto* stranger = Body(0, false);
    engine->Step();
    stranger->transform().SetPosition({0, 0, 0});
    engine->RunFrames(10);
    stranger->transform().SetPosition({20, 0, 0});
    engine->Step();
    EXPECT_TRUE(Reports().empty());

    // This door stands on the same spot as the first, so the actor enters both. The two Enter
    // lines from door 100 show that the entry happened and that the second door's silence is its
    // own.
    Door(200, false);
    EXPECT_TRUE(Logged("DoorCtrl on \"Door\" has no MoveCtrl beside it"));
    auto* actor = Body(7);
    engine->Step();
    actor->transform().SetPosition({0, 0, 0});
    engine->RunFrames(3);
    for (auto& r : Reports()) EXPECT_EQ(r.find("(200"), std::string::npos) << r;
    EXPECT_EQ(Count("Enter(100,7)"), 2);
}

}  // namespace
