/*
 * Follows MoveCtrl through path moves, joystick control, pooling and script calls on small meshes
 * built by each test. A test loads its mesh, creates an actor, calls MoveTo with the end first and
 * the start second, then steps the engine. What happened is read from the recorded report lines
 * and from the state of the component and its agent. Loading the mesh comes first, because the
 * agent needs it to stand on.
 */
#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "orvel/nav/NavMesh.h"

using orvel::NavMesh;
using orvel::Vector3;

namespace {

using MoveCtrlPaths = worldtest::World;

// An L of floor ([0,10]×[0,2] and [8,10]×[0,10]): (1,0,1) → (9,0,9) turns one corner.
void LoadL() {
    // The two strips meet along z = 2 between x = 8 and x = 10, so a path from one arm to the
    // other bends around the inner corner near (8, 2).
    auto src = test::FineSettings();
    test::AddFloor(src, 0, 0, 10, 2);
    test::AddFloor(src, 8, 2, 10, 10);
    test::Load(src);
}

TEST_F(MoveCtrlPaths, ThePlayerReportsEachNewCornerThenStopsOnce) {
    LoadL();
    auto* hero = Actor({1, 0, 1}, 7);
    ASSERT_TRUE(hero->MoveTo({9, 0, 9}, {1, 0, 1}));
    EXPECT_TRUE(hero->enabled());
    orvel::NavMeshPath expected;
    // The same query made directly gives the corners to compare with. Three is the least for this
    // shape: start, turn and end.
    ASSERT_TRUE(NavMesh::CalculatePath({1, 0, 1}, {9, 0, 9}, NavMesh::AllAreas, expected));
    ASSERT_GE(expected.corners.size(), 3u);

    ASSERT_TRUE(StepUntilStopped());
    auto reports = Reports();
    // One report per new corner headed for (corners passed within one frame are never headed
    // for), then one stop. The first heads for the path's first turn, the last for its end.
    ASSERT_GE(reports.size(), 3u) << ::testing::PrintToString(reports);
    char head[32], tail[32];
    // Formatted with the same %.1f as the recorder, so the texts can be compared. Only the corner
    // headed for is matched; an end at (9, 9) gives "MoveTo(7,9.0,9.0,".
    std::snprintf(head, sizeof head, "MoveTo(7,%.1f,%.1f,", expected.corners[1].x, expected.corners[1].z);
    std::snprintf(tail, sizeof tail, "MoveTo(7,%.1f,%.1f,", expected.corners.back().x, expected.corners.back().z);
    EXPECT_EQ(reports.front().rfind(head, 0), 0u) << reports.front();
    // The last two characters are the corner count and the bracket, such as "3)". This holds while
    // the path has fewer than ten corners.
    EXPECT_EQ(reports.front().substr(reports.front().size() - 2), std::to_string(expected.corners.size()) + ")");
    EXPECT_EQ(reports[reports.size() - 2].rfind(tail, 0), 0u) << reports[reports.size() - 2];
    EXPECT_EQ(reports.back(), "OnStop(7)");
    EXPECT_EQ(Count("OnStop"), 1);
    // The script receives the whole 100-slot array whatever the path's length, indexed from 0, so
    // the count argument tells how many entries are valid.
    EXPECT_EQ(Eval("return lastCorners.Length"), "100");
    EXPECT_EQ(Eval("return #lastCorners"), "100");
    EXPECT_EQ(Eval("return lastCorners[0] ~= nil and lastCorners[100] == nil"), "true");

    // Idle: the component and the agent are off; no more reports.
    EXPECT_FALSE(hero->enabled());
    EXPECT_FALSE(AgentOf(hero)->enabled());
    engine->RunFrames(5);
    EXPECT_EQ(Reports().size(), reports.size());
    EXPECT_NEAR(hero->transform().position().x, 9, 0.1);
    EXPECT_NEAR(hero->transform().position().z, 9, 0.1);
}

TEST_F(MoveCtrlPaths, OtherActorsOnlyReportTheirStop) {
    LoadL();
    auto* other = Actor({1, 0, 1}, 8, false);
    ASSERT_TRUE(other->MoveTo({9, 0, 9}, {1, 0, 1}));
    ASSERT_TRUE(StepUntilStopped());
    // Comparing the whole list also proves that no MoveTo line was written for an actor whose
    // isSelf is false.
    EXPECT_EQ(Reports(), std::vector<std::string>{"OnStop(8)"});
}

TEST_F(MoveCtrlPaths, OffsetDistanceEndsTheMoveEarlyAsItsAbsoluteValue) {
    LoadL();
    auto* hero = Actor({1, 0, 1}, 7, false);
    ASSERT_TRUE(hero->MoveTo({9, 0, 9}, {1, 0, 1}, -3));
    EXPECT_EQ(hero->offsetDistance, 3);
    ASSERT_TRUE(StepUntilStopped());
    // Stopped within one frame's walk (0.5) after coming within 3 of the end.
    float z = hero->transform().position().z;
    // The last leg runs almost along z, so 3 short of z = 9 is about 6. A frame's walk of 0.5 may
    // carry the actor past that, hence 5.9 to 6.6.
    EXPECT_GT(z, 9 - 3 - 0.1f);
    EXPECT_LT(z, 9 - 3 + 0.6f);
}

TEST_F(MoveCtrlPaths, MoreThanAHundredCornersReportTheFirstHundred) {
    test::Load(test::Serpentine(60));
    auto* hero = Actor({0.5f, 0, 0.5f}, 7);
    // The end lies at z = 59 * 2 + 0.5 = 118.5, deep enough into the serpentine for more than 100
    // corners, which is asserted below.
    Vector3 end{0.5f, 0, 59 * 2 + 0.5f};
    ASSERT_TRUE(hero->MoveTo(end, {0.5f, 0, 0.5f}));
    engine->Step();
    ASSERT_EQ(Count("MoveTo"), 1);
    EXPECT_EQ(hero->numCorner, 100);
    EXPECT_EQ(Eval("return lastCount"), "100");
    orvel::NavMeshPath full;
    ASSERT_TRUE(NavMesh::CalculatePath({0.5f, 0, 0.5f}, end, NavMesh::AllAreas, full));
    ASSERT_GT(full.corners.size(), 100u);
    // The last slot equals the full path's corner of the same index, so a long path is cut off
    // after 100 corners, not thinned out.
    EXPECT_EQ(hero->corners->items[99], full.corners[99]);
}

TEST_F(MoveCtrlPaths, NextPosDecidesWhatIsReported) {
    LoadL();
    auto* hero = Actor({1, 0, 1}, 7);
    ASSERT_TRUE(hero->MoveTo({9, 0, 9}, {1, 0, 1}));
    engine->Step();
    ASSERT_EQ(Count("MoveTo"), 1);
    engine->Step();
    EXPECT_EQ(Count("MoveTo"), 1);  // same corner ahead: nothing new

    // A new move resets _nextPos, so its first corner is reported even though it is the same.
    ASSERT_TRUE(hero->MoveTo({9, 0, 9}, hero->transform().position()));
    // The reset value differs from the corner ahead, and that difference is what makes the next
    // step report again.
    EXPECT_EQ(hero->_nextPos, Vector3(0));
    engine->Step();
    EXPECT_EQ(Count("MoveTo"), 2);
}

TEST_F(MoveCtrlPaths, TheJoystickTakesOverWithoutAStopReport) {
    LoadL();
    auto* hero = Actor({1, 0, 1}, 7);
    ASSERT_TRUE(hero->MoveTo({9, 0, 9}, {1, 0, 1}));
    engine->Step();
    // The first step already reported a corner. Clearing it lets the empty checks below speak for
    // the joystick phase alone.
    ClearReports();
    hero->SetJoystick(true, 0);
    EXPECT_TRUE(AgentOf(hero)->isStopped());
    // Taking the stick halts the agent's path but leaves the component running; it is the release
    // that turns the component off.
    EXPECT_TRUE(hero->enabled());
    engine->RunFrames(5);
    EXPECT_TRUE(Reports().empty());  // no corners, no stop while the stick is held

    hero->SetJoystick(false, 0);
    EXPECT_FALSE(hero->enabled());
    Vector3 released = hero->transform().position();
    engine->RunFrames(5);
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(AgentOf(hero)->enabled());  // releasing does not disable the agent
    EXPECT_EQ(hero->transform().position(), released) << "idle after release";
}

TEST_F(MoveCtrlPaths, AMoveWhileTheStickIsHeldRunsUnreported) {
    LoadL();
    auto* hero = Actor({1, 0, 1}, 7);
    hero->SetJoystick(true, 0);
    // The reverse order of the previous test: the move comes while the stick is held. It sets the
    // agent going again, yet the held stick still keeps corner and stop reports back.
    ASSERT_TRUE(hero->MoveTo({9, 0, 9}, {1, 0, 1}));
    EXPECT_FALSE(AgentOf(hero)->isStopped());
    EXPECT_TRUE(AgentOf(hero)->hasPath());
    // The way is about 7.1 + 7.1 = 14.2 units. At 0.5 a frame, 60 frames cover 30, so the actor
    // has time to arrive.
    engine->RunFrames(60);
    EXPECT_TRUE(Reports().empty());
    EXPECT_NEAR(hero->transform().position().z, 9, 0.1);  // the agent walked it all the same
}

TEST_F(MoveCtrlPaths, MoveToKeepsAnActorWithinATenthOfTheStartHeight) {
    LoadL();
    struct Case {
        const char* what;
        Vector3 from;
        bool teleported;
    };
    // Both starts are 8 units away along x, so only height decides: a gap of 0.05 is within 0.1
    // and the actor stays, while 0.5 is beyond it and the actor is moved.
    const Case cases[] = {
        {"far apart, same height", {9, 0.05f, 1}, false},
        {"half a unit higher", {9, 0.5f, 1}, true},
    };
    for (auto& c : cases) {
        auto* hero = Actor({1, 0, 1}, 7);
        Vector3 before = hero->transform().position();
        ASSERT_TRUE(hero->MoveTo({9, 0, 9}, c.from)) << c.what;
        Vector3 after = hero->transform().position();
        if (c.teleported) EXPECT_NEAR(after.x, 9, 0.1) << c.what;
        else EXPECT_EQ(after, before) << c.what;
        // Removed so that the next case starts with a fresh actor at (1, 0, 1) and not with one
        // already under way.
        orvel::DestroyImmediate(&hero->gameObject());
    }
    // An agent off the mesh (stopped and disabled) is placed at the start.
    auto* hero = Actor({1, 0, 1}, 7);
    ASSERT_TRUE(hero->StopMove());
    // The heights are equal here, so the height rule alone would have left the actor at x = 1.
    // Landing at x = 5 shows that the disabled agent is what matters.
    ASSERT_TRUE(hero->MoveTo({9, 0, 9}, {5, 0, 1}));
    EXPECT_NEAR(hero->transform().position().x, 5, 0.1);
}

TEST_F(MoveCtrlPaths, MoveToSnapsEndsOntoTheMeshOrGivesUp) {
    test::LoadFloor(20, 100);  // a floor at height 100
    auto* hero = Actor({2, 100, 2}, 7, false);
    // 150 above the floor, nothing below: the downward probes find it.
    ASSERT_TRUE(hero->MoveTo({10, 250, 10}, {2, 100, 2}));
    ASSERT_TRUE(StepUntilStopped());
    EXPECT_NEAR(hero->transform().position().y, 100, 0.2);
    EXPECT_NEAR(hero->transform().position().x, 10, 0.2);
}

TEST_F(MoveCtrlPaths, ProbesStopAtHeightTwenty) {
    test::LoadFloor(20, 0);
    auto* hero = Actor({2, 0, 2}, 7, false);
    // The end is again 150 above the floor, as in the previous test, but this floor is at 0.
    // Probes that stop at height 20 never get near it, so MoveTo fails.
    ASSERT_FALSE(hero->MoveTo({10, 150, 10}, {2, 0, 2}));
    EXPECT_FALSE(hero->enabled());  // left as it was
    EXPECT_FALSE(AgentOf(hero)->hasPath());
    orvel::GameObject* inactive = orvel::GameObject::Create("Inactive");
    auto* asleep = Actor({2, 0, 2}, 9);
    // The actor's own active flag stays on; it is inactive through its parent. Its target lies on
    // the mesh, so the refusals below come from inactivity.
    asleep->transform().SetParent(&inactive->transform());
    inactive->SetActive(false);
    EXPECT_FALSE(asleep->MoveTo({10, 0, 10}, {2, 0, 2}));
    EXPECT_FALSE(asleep->StopMove());
}

TEST_F(MoveCtrlPaths, ReturningToThePoolStopsTheMoveQuietly) {
    LoadL();
    auto* hero = Actor({1, 0, 1}, 7);
    ASSERT_TRUE(hero->MoveTo({9, 0, 9}, {1, 0, 1}));
    engine->Step();
    ASSERT_TRUE(hero->GetPath().has_value());
    // The message is matched by its text, so the string must equal the handler's name letter for
    // letter.
    hero->gameObject().BroadcastMessage("DeSpwan");
    EXPECT_FALSE(hero->enabled());
    EXPECT_FALSE(AgentOf(hero)->enabled());
    EXPECT_FALSE(hero->GetPath().has_value());
    engine->RunFrames(3);
    EXPECT_EQ(Count("OnStop"), 0);
}

TEST_F(MoveCtrlPaths, ScriptsSeeTheExportsAndTheDestroyReport) {
    LoadL();
    auto* hero = Actor({1, 0, 1}, 7);
    hero->gameObject().SetName("Hero");
    // These names are globals, so the later Eval calls can read them. Plain tables with x, y and z
    // serve as vectors, and CheckPoint returns the adjusted point as a second result. The path to
    // (1, 0, 9) has no result because that point lies outside the L.
    Eval(R"(
        hero = OrvelEngine.GameObject.Find('Hero'):GetComponent('MoveCtrl')
        hero.data = {tag = 'mine'}
        hero.offsetDistance = -1
        started = hero:MoveTo({x = 9, y = 0, z = 9}, {x = 1, y = 0, z = 1})
        found, point = NavUtils.CheckPoint({x = 5, y = 3, z = 1})
        corners = NavUtils.CalculatePath({x = 1, y = 0, z = 1}, {x = 9, y = 0, z = 9})
        none = NavUtils.CalculatePath({x = 1, y = 0, z = 1}, {x = 1, y = 0, z = 9})
    )");
    EXPECT_EQ(Eval("return started"), "true");
    EXPECT_EQ(Eval("return hero.offsetDistance"), "0");  // MoveTo sets it from its own argument
    EXPECT_EQ(Eval("return found and math.abs(point.y) < 0.2"), "true");
    EXPECT_EQ(Eval("return #corners >= 3"), "true");
    EXPECT_EQ(Eval("return none == nil"), "true");
    engine->Step();
    EXPECT_EQ(Eval("return #hero:GetPath() >= 2"), "true");
    EXPECT_EQ(Eval("return hero:StopMove()"), "true");
    EXPECT_EQ(Eval("return hero:GetPath() == nil"), "true");
    orvel::DestroyImmediate(&hero->gameObject());
    // Destruction is immediate, so the report is there without another step. It carries the table
    // that the script stored in `data`, which outlived StopMove. `hero` must not be used after
    // this.
    EXPECT_EQ(Reports().back(), "OnDestroy(7,mine)");
}

}  // namespace
