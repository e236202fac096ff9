-- The hero's presentation: a pooled glow on its right hand, a head bar above it, floating damage
-- numbers, and its animator switching to the attack clip.
ActorsDemo = { done = false }

local function log(text) Util.Log("Demo: actors: " .. text) end

function ActorsDemo.Start(hero)
    if not hero then
        ActorsDemo.done = true
        return
    end
    hero:SetActive(true)  -- taken from its pool inactive
    StartCoroutine(function() ActorsDemo.Run(hero) end)
end

function ActorsDemo.Run(hero)
    local glow = LuaHelper.GetResManager():LoadPrefab("fx", "Glow")
    if not glow then
        Util.LogError("Demo: actors: the Glow template is missing")
        ActorsDemo.done = true
        return
    end
    Pool.PoolManager.AddPool("fx_glow", glow, 1, 4)
    -- Attached to the bone (it follows the hand), back in its pool after its own duration.
    local fx = ActorUtils.PlayEffectOnBone(hero, "hand_r", Pool.PoolManager.Get("fx_glow", true), 1, 1, 0, true)
    local ctrl = fx:GetComponent("EffectCtrl")
    log("effect " .. fx.name .. " on the bone " .. fx.transform.parent.name .. ", back in its pool after "
        .. string.format("%.2f", ctrl.totalDuration) .. " s")

    local bar = hero:AddComponent("HeadBarCtrl")
    bar.nameHeight = 2.2
    WaitForSeconds(0.1)
    log("head bar at " .. math.floor(bar.ui.x) .. ", " .. math.floor(bar.ui.y) .. ", visible " .. tostring(bar.ui.visible)
        .. "; bars in the shared layer: " .. HeadBarCtrl.viewLayer.numChildren)

    local anim = hero:GetComponent("Animator")
    anim:SetBool("attack", true)
    WaitForSeconds(0.3)
    log("the animator plays " .. anim.currentState .. " (parameters: " .. table.concat(ActorUtils.getAnimatorParameters(anim), ", ") .. ")")
    anim:SetBool("attack", false)

    -- Numbers are placed through the engine's main camera: once the camera demo is back on it.
    while not (CameraDemo.backOnMain or CameraDemo.done) do WaitForSeconds(0.1) end
    local numbers = EmitManager.inst
    numbers:Emit(hero.transform, -120, 2, "ui://Fight/num", "ui://Fight/crit")
    numbers:Emit(hero.transform, 35, -3, "ui://Fight/num", "ui://Fight/heal")
    WaitForSeconds(0.2)
    log("floating numbers showing: " .. numbers.view.numChildren)

    WaitForSeconds(1)
    log("the glow is back in its pool: " .. tostring(not fx.activeSelf) .. "; numbers still showing: " .. numbers.view.numChildren)
    ActorsDemo.done = true
end
