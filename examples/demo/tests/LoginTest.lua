-- A script test of the demo's network side, as a team's CI runs one: scripts/demo runs it with
--   gameshell exec --app build/demo/app examples/demo/tests/LoginTest.lua --strict
-- inside the started framework, on the app's own scripts (Logic/Network, Config/DemoServer), against
-- the dev game server. It lives beside the game's sources and never ships in its content.
require("Config.DemoServer")
-- The parts of the game this test leaves out.
Game = { StartSecondPackage = function() end, OnChat = function() end }
require("Logic.Network")

AppConst.SocketAddress = DemoServer.host
AppConst.SocketPort = DemoServer.port
LuaHelper.GetNetManager():SendConnect()

StartCoroutine(function()
    -- Game time; under a fixed step it keeps to the real clock while the socket is open.
    local waited = 0
    while not (Game.loggedIn and Game.pingAnswered) and waited < 5 do
        WaitForSeconds(0.1)
        waited = waited + 0.1
    end
    assert(Game.loggedIn, "no login answer within 5 s")
    assert(Game.pingAnswered, "no ping answer within 5 s")
    Network.Logout()
    Util.Log("Demo test: logged in and pinged")
end)
