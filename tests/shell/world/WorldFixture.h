/*
 * Records what the C++ components tell the scripts. The constructor defines an ActorMoveProxy in
 * Lua whose functions append lines to the global `reports`; Reports, Count and ClearReports read
 * or reset that table through Eval. Tests load a mesh, call Actor, start a move and step the
 * engine, often with StepUntilStopped. Lines pile up until cleared, so an earlier OnStop ends a
 * later wait at once.
 */
#pragma once
// A script host whose "ActorMoveProxy" records every report, and helpers to put actors on a
// small navigation mesh built in the test.
#include <gtest/gtest.h>

#include <string>

#include "orvel/GameObject.h"
#include "orvel/nav/NavMeshAgent.h"
#include "shell/world/MoveCtrl.h"
#include "tests/shell/script/ScriptHostFixture.h"
#include "tests/support/NavTestMesh.h"

namespace worldtest {

// The Lua globals `lastCorners` and `lastCount` hold just the latest MoveTo report; each new one
// overwrites them.
class World : public scripttest::ScriptHost {
public:
    World() {
        MoveCtrl::RegisterType();
        // Each report as one line: name(objId, ...) with corners as x,z rounded to 0.1.
        Eval(R"(
            local function p(v) return string.format('%.1f,%.1f', v.x, v.z) end
            reports = {}
            ActorMoveProxy = {}
            function ActorMoveProxy.MoveTo(id, nextPos, first, n, corners)
                lastCorners, lastCount = corners, n
                table.insert(reports, 'MoveTo(' .. id .. ',' .. p(nextPos) .. ',' .. p(first) .. ',' .. n .. ')')
            end
            function ActorMoveProxy.OnStop(id) table.insert(reports, 'OnStop(' .. id .. ')') end
            function ActorMoveProxy.OnDestroy(id, data) table.insert(reports, 'OnDestroy(' .. id .. ',' .. tostring(data and data.tag) .. ')') end
            function ActorMoveProxy.OnTriggerEnter(door, id) table.insert(reports, 'Enter(' .. door .. ',' .. id .. ')') end
            function ActorMoveProxy.OnTriggerStay(door, id) table.insert(reports, 'Stay(' .. door .. ',' .. id .. ')') end
            function ActorMoveProxy.OnTriggerExit(door, id) table.insert(reports, 'Exit(' .. door .. ',' .. id .. ')') end
        )");
    }

    std::vector<std::string> Reports() {
        std::vector<std::string> out;
        int n = std::stoi(Eval("return #reports"));
        // Lua counts from 1, so the loop runs from 1 to n inclusive.
        for (int i = 1; i <= n; ++i) out.push_back(Eval("return reports[" + std::to_string(i) + "]"));
        return out;
    }
    int Count(const std::string& prefix) {
        int n = 0;
        // A prefix match: "OnStop" counts stops of any actor, and "OnStop(7" would also count
        // actor 70. Close the bracket to pin one id.
        for (auto& r : Reports()) n += r.rfind(prefix, 0) == 0;
        return n;
    }
    // A fresh table works because the recorder functions look up the global `reports` on each
    // call.
    void ClearReports() { Eval("reports = {}"); }

    // An actor at `at` with an agent (enabled) and a MoveCtrl.
    MoveCtrl* Actor(orvel::Vector3 at, double objId, bool isSelf = true, float speed = 5) {
        auto* go = orvel::GameObject::Create("Actor" + std::to_string(int(objId)));
        // Placed before the agent is added, so that the agent starts at this spot on the mesh.
        go->transform().SetPosition(at);
        auto* agent = go->AddComponent<orvel::NavMeshAgent>();
        agent->speed = speed;
        auto* move = go->AddComponent<MoveCtrl>();
        move->objId = objId;
        move->isSelf = isSelf;
        return move;
    }
    orvel::NavMeshAgent* AgentOf(MoveCtrl* m) { return m->agent.Get(); }
    // Returns false when the frames run out first; 300 frames of 0.1 s are 30 s of game time. A
    // stop by any actor ends the wait.
    bool StepUntilStopped(int frames = 300) {
        return engine->RunUntil([&] { return Count("OnStop") > 0; }, uint64_t(frames));
    }
};

}  // namespace worldtest
