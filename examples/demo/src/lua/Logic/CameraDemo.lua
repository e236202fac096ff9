-- The cameras of the demo: the main rig follows the hero; a short scripted shot on the cut-scene
-- rig (a tweened eye and colour grading), back to the main rig, one camera shake with a
-- field-of-view kick, and a picture of the main camera saved as a PNG in the data folder.
CameraDemo = { done = false, backOnMain = false }

local function log(text) Util.Log("Demo: camera: " .. text) end

local function fmt(v) return string.format("(%.2f, %.2f, %.2f)", v.x, v.y, v.z) end

function CameraDemo.Start(hero)
    local rig = MainCamera.inst
    if not rig or not hero then
        Util.LogError("Demo: camera: no main camera rig or hero in the scene")
        CameraDemo.done = true
        return
    end
    rig.target = hero
    hero.transform.position = { x = 4, y = 0, z = 6 }
    StartCoroutine(CameraDemo.Shots)
end

function CameraDemo.Shots()
    local rig = MainCamera.inst
    local hero = rig.target
    WaitForSeconds(0.1)  -- the rig has followed the hero
    local cam = MainCamera.camera
    local head = hero.transform:Find("Body/Head")
    local p = cam:WorldToScreenPoint(head.position)
    log("the main rig follows " .. hero.name .. "; eye at " .. fmt(rig.eye.position) .. ", dist " .. rig.dist
        .. "; the hero's head is at pixel " .. math.floor(p.x) .. ", " .. math.floor(p.y) .. " of "
        .. cam.pixelWidth .. "x" .. cam.pixelHeight)

    -- A cut-scene shot: it starts from the main view, the eye swings round the hero.
    MainCamera.switchCamera(true)
    local story = MainCamera.storyInst
    local from = story.eye.position
    local to = { x = from.x + 3, y = from.y - 2, z = from.z + 4 }
    local tween = TweenUtils.TweenVector3(from, to, 0.5, function(v) story.eye.position = v end)
    TweenUtils.SetEase(tween, 7)  -- InOutQuad
    TweenUtils.SetTarget(tween, story.eye)
    story:EnableColorGrading(true, true)
    story:TweenColorGrading(0.5, -20, 0, 0, 1.2, 1.1, 0.5)
    log("switched to the cut-scene rig; the camera in use is its own: " .. tostring(MainCamera.camera == story.cam))
    WaitForSeconds(0.6)
    log("cut-scene eye at " .. fmt(story.eye.position))
    MainCamera.switchCamera(false)
    CameraDemo.backOnMain = true
    log("back on the main rig: " .. tostring(MainCamera.camera == rig.cam) .. ", cut-scene rig gone: "
        .. tostring(MainCamera.storyInst == nil))

    -- A hit: the camera shakes for 0.4 s and kicks its field of view.
    local rest = rig.eye.localPosition
    GameUtils.ShakeCamera(0, 0.4, 0.15)
    GameUtils.PlayFovAnim(0, 0.15, 48)
    WaitForSeconds(0.1)
    log("shaking: field of view " .. string.format("%.1f", rig.cam.fieldOfView))
    WaitForSeconds(0.7)
    local back = rig.eye.localPosition
    log("shake over, the eye is back in place: " .. tostring(back.x == rest.x and back.y == rest.y and back.z == rest.z)
        .. ", field of view " .. string.format("%.1f", rig.cam.fieldOfView))

    -- One frame of the main camera into a render texture, saved as a PNG.
    local rt = OrvelEngine.RenderTexture.New(320, 180, 24)
    rt.name = "DemoShot"
    rig.cam.targetTexture = rt
    rig.cam:Render()
    rig.cam.targetTexture = nil
    local folder = Util.DataPath .. "shots"
    GameUtils.SaveRenderTextureToPNG(rt, folder, "main_camera")
    log("saved " .. rt.width .. "x" .. rt.height .. " to " .. folder .. "/main_camera.png")
    CameraDemo.done = true
end
