-- The demo's walk in the field: the hero follows a path round a hole to the door, the scripts
-- hear its corners, the door and its stop, then the joystick pushes it for a second.
DemoWorld = { stopped = false }

local function log(text) Util.Log("Demo: " .. text) end
local function at(v) return string.format("(%.1f, %.1f, %.1f)", v.x, v.y, v.z) end

ActorMoveProxy = ActorMoveProxy or {}

function ActorMoveProxy.MoveTo(objId, nextPos, firstPos, numCorner, corners)
    log("ActorMoveProxy.MoveTo " .. objId .. ": heading for " .. at(nextPos) .. ", " .. numCorner .. " corners")
end

function ActorMoveProxy.OnStop(objId)
    log("ActorMoveProxy.OnStop " .. objId)
    DemoWorld.stopped = true
end

function ActorMoveProxy.OnTriggerEnter(doorId, objId)
    log("ActorMoveProxy.OnTriggerEnter door " .. doorId .. ", actor " .. objId)
end

function ActorMoveProxy.OnTriggerExit(doorId, objId)
    log("ActorMoveProxy.OnTriggerExit door " .. doorId .. ", actor " .. objId)
end

function ActorMoveProxy.OnDestroy(objId, data) end

-- Runs inside the session's coroutine.
function DemoWorld.Run()
    LuaHelper.GetResManager():LoadAssetBundle("1/sen/field")
    if not OrvelEngine.SceneManager.LoadScene("Field") then
        Util.LogError("Demo: the field scene is missing")
        return
    end
    WaitForSeconds(0.1)
    log("field loaded, navigation mesh " .. tostring(OrvelEngine.NavMesh.loaded))
    local hero = OrvelEngine.GameObject.Find("Hero"):GetComponent("MoveCtrl")
    local door = OrvelEngine.GameObject.Find("Door").transform.position
    local found, target = NavUtils.CheckPoint(door)
    log("walking to the door at " .. at(target) .. " (on the mesh: " .. tostring(found) .. ")")
    hero:MoveTo(target, hero.transform.position)
    local waited = 0
    while not DemoWorld.stopped and waited < 10 do
        WaitForSeconds(0.1)
        waited = waited + 0.1
    end
    log("at the door: " .. at(hero.transform.position))
    hero:MoveTo(target, hero.transform.position)  -- the agent is enabled for the joystick
    hero:SetJoystick(true, -90)                   -- pushed up: along the camera's forward
    WaitForSeconds(1)
    hero:SetJoystick(false, -90)
    log("after a second of joystick: " .. at(hero.transform.position))
end
