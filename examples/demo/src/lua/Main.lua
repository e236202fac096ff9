-- Entry script: runs once the content is current, before the game scripts.
require "Config/DemoServer"   -- written by scripts/demo: where the demo game server listens

function Main()
    Util.Log("Demo: Main() ran; content " .. AppConst.appVersion .. "|" .. AppConst.scriptVersion .. "|" .. AppConst.resVersion
        .. ", game server " .. DemoServer.host .. ":" .. DemoServer.port)
end
