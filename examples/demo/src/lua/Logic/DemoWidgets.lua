-- The demo's widgets: the stick of the package "buildin", dragged by name (UI.Drag) for a
-- second, steers the hero under the follow camera; a studio model panel shows a hero from the
-- pool; an image holder loads an icon from the dev server through the icon cache.
DemoWidgets = {}

local function log(text) Util.Log("Demo: widgets: " .. text) end
local function at(v) return string.format("(%.1f, %.1f, %.1f)", v.x, v.y, v.z) end

-- Runs inside the session's coroutine, after the walk in the field.
function DemoWidgets.Run()
    local heroObject = OrvelEngine.GameObject.Find("Hero")
    if not heroObject then
        Util.LogError("Demo: widgets: no hero in the scene")
        return
    end
    local hero = heroObject:GetComponent("MoveCtrl")
    local rig = MainCamera.inst
    if rig then rig.target = heroObject end

    -- The stick, bottom left; the scripts turn its angle into the hero's joystick direction.
    local joy = JoystickExtension.From(UI.CreateObject("buildin", "Joystick"))
    joy.position = { x = 60, y = UI.Root().height - 360 }
    UI.Root():AddChild(joy)
    local moves, lastAngle = 0, nil
    -- Its events are members: Add, Remove, Set and Clear (AddEventListener by name works too).
    joy.onMove:Add(function(angle)
        -- The first move puts the hero's agent on the mesh (a move to where it stands) in the same
        -- frame as the stick takes over: a frame between them would end that move, agent and all.
        if moves == 0 then hero:MoveTo(hero.transform.position, hero.transform.position) end
        moves, lastAngle = moves + 1, angle
        hero:SetJoystick(true, angle)
    end)
    joy.onEnd:Set(function()
        hero:SetJoystick(false, lastAngle or 0)
        log("stick released after " .. moves .. " moves")
    end)

    -- A finger on the stick, found by name, pulls it down (back from the door, towards the camera)
    -- for a second: UI.Drag goes through the stage's touch input as a player's finger does.
    local from = hero.transform.position
    local eyeFrom = rig and rig.eye.position
    UI.Drag("Joystick", { x = 0, y = 100 }, 1)
    log(string.format("the stick (angle %.0f) moved the hero from %s to %s", lastAngle or 0, at(from),
        at(hero.transform.position)))
    if rig then log("the follow camera's eye went from " .. at(eyeFrom) .. " to " .. at(rig.eye.position)) end

    -- A hero from the pool in a studio model panel (filmed into its own render texture).
    local panel = ModelPanelExtension2.From(UI.CreateObject("buildin", "ModelPanel2"))
    UI.Root():AddChild(panel)
    local model = Pool.PoolManager.Get("heroes")
    panel:SetModel(model, 1, 180)
    local texture = panel.camera.targetTexture
    log("model panel shows " .. tostring(panel.go and panel.go.name) .. " from the pool, filmed into "
        .. texture.width .. "x" .. texture.height)

    -- One icon from the dev server (the one that takes the voice uploads).
    local server = AudioRecorder.uploadUrl:match("^(https?://[^/]+)") or "http://127.0.0.1"
    local icon = MyGLoader.New()
    icon.url = server .. "/icons/hero.png"
    local waited = 0
    while icon.textureWidth == 0 and not icon.errorShown and waited < 5 do
        WaitForSeconds(0.1)
        waited = waited + 0.1
    end
    log("icon " .. icon.url .. ": " .. (icon.textureWidth > 0 and (icon.textureWidth .. "x" .. icon.textureHeight)
        or "failed") .. ", " .. MyGLoader.CachedIconCount() .. " cached")
    panel:Dispose()
    joy:Dispose()
end
