-- The demo's network side as a team's CI tests it: scripts/demo runs
--   gameshell test examples/demo/tests --app build/demo/app -o junit -Xoutput build/demo/tests.xml
-- inside the started framework, on the app's own scripts (Logic/Network, Config/DemoServer), against
-- the dev game server. It lives beside the game's sources and never ships in its content.
--
-- A test file's own globals stay in that file (busted's environment); what the game's scripts must see
-- is set on _G.

-- Waits up to `seconds` of game time for `predicate`; true when it held.
local function within(seconds, predicate)
  local waited = 0
  while not predicate() and waited < seconds do
    WaitForSeconds(0.1)
    waited = waited + 0.1
  end
  return predicate() and true or false
end

describe("the demo's network script", function()
  setup(function()
    require("Config.DemoServer")
    -- The parts of the game this test leaves out.
    _G.Game = { StartSecondPackage = function() end, OnChat = function() end }
    require("Logic.Network")
    AppConst.SocketAddress = DemoServer.host
    AppConst.SocketPort = DemoServer.port
    LuaHelper.GetNetManager():SendConnect()
  end)

  teardown(function()
    Network.Logout()
    -- The server's orderly close of the logged-out connection (allowed in scripts/demo).
    WaitForSeconds(0.5)
  end)

  -- Game time; under a fixed step it keeps to the real clock while the socket is open.
  it("logs in against the game server", function()
    assert.is_true(within(5, function() return Game.loggedIn end), "no login answer within 5 s")
  end)

  it("is answered a ping", function()
    assert.is_true(within(5, function() return Game.pingAnswered end), "no ping answer within 5 s")
    Util.Log("Demo test: logged in and pinged")
  end)
end)
