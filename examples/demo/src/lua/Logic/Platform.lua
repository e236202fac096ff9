-- The demo's use of the platform services: the channel SDK (login and its answer), analytics,
-- device utilities, the notch data and the crash reporter.
Platform = { sdkLoggedIn = false }

local cjson = require "cjson.safe"

local function log(text) Util.Log("Demo: " .. text) end

function Platform.Start()
    -- Device facts through the maker's helpers (nil and defaults off Android).
    log("device: android id " .. tostring(AppUtils.GetAndroidId()) .. ", SIM " .. AppUtils.CheckSIM()
        .. ", memory " .. AppUtils.GetAvailMemory() .. "/" .. AppUtils.GetTotalMemory() .. " MB (meminfo "
        .. GameLib.GetSystemMemorySize() .. " MB), brightness " .. AppUtils.GetBrightness())
    AppUtils.SetBrightness(0.8)
    GameLib.CopyTextToClipboard("GameShell demo")
    -- The start asked for the notch data before the scripts ran; ask again to hear the answer.
    Notchfit.inst:obtainNotch()

    -- The crash reporter: who plays, and a handled error reported on purpose. The report file
    -- waits in the data folder and is posted to the dev server on the next start.
    BugReportAgent.SetUserId("demo-player")
    BugReportAgent.AddSceneData("demoStep", "platform")
    BugReportAgent.ReportException("DemoCheck", "Demo.Platform", "a handled error the demo reports on purpose")
    log("crash reporter " .. BugReportAgent.PluginVersion .. (BugReportAgent.IsInitialized and " is on" or " is off"))

    -- Turn the (simulated) device to the other landscape side: Game.OnDeviceOrientation hears it.
    OrvelEngine.Device.orientation = OrvelEngine.DeviceOrientation.LandscapeRight

    -- Login through the channel SDK; its answer comes back as Game.OnSdkMsg.
    local sdk = SdkProxyScript.inst
    if sdk then
        sdk:login()
    else
        log("this build carries no SDK bridge")
    end
end

function Game.OnSdkMsg(message)
    -- The answer may carry a login token: the log gets its kind and code only.
    local answer = cjson.decode(message) or {}
    log("SDK answered " .. tostring(answer.type) .. " with code " .. tostring(answer.code))
    if answer.type == "login" and answer.code == 0 then
        Platform.sdkLoggedIn = true
        MTAProxy.SubmitMTAEvent(MTAType.MTA_TYPE_SDK_LOGIN, cjson.encode({ uid = answer.uid }))
        SdkProxyScript.inst:OnSelectRole("s1", "demo-player")
    end
end

function Game.OnScreenAdapation(notchData)
    log("screen notch data " .. notchData .. " (Notchfit.inst.notchDataStr " .. Notchfit.inst.notchDataStr .. ")")
end

function Game.OnDeviceOrientation(orientation)
    log("the device turned to " .. (orientation == 3 and "landscape left" or "landscape right"))
end
