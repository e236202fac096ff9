-- The demo's side of the game server protocol (docs/net.md, "The demo game server").
Network = {}

local LOGIN, ECHO, PING, LOGOUT = 1001, 1002, 1003, 1005
local NOTICE, CHAT = 2001, 2003
local CONNECTED, EXCEPTION, DISCONNECTED = 101, 102, 103

local function log(text) Util.Log("Demo: " .. text) end

local function send(id, fill)
    local buffer = ByteBuffer.New()
    buffer:WriteShort(id)
    if fill then fill(buffer) end
    LuaHelper.GetNetManager():SendMessage(buffer)
end

function Network.Start()
    log("network manager opened")
end

function Network.OnSocket(id, buffer)
    if id == CONNECTED then
        log("connected (101); logging in")
        -- Under `gameshell swarm` each bot logs in with an account of its own.
        local account = Swarm and ("demo-bot-" .. Swarm.index) or "demo-player"
        -- A soak times the login from the request to the answer (docs/swarm.md, "Latency").
        Network.loginTimer = Swarm and Swarm.Timer("login")
        send(LOGIN, function(b) b:WriteString(account); b:WriteString("demo-token") end)
    elseif id == EXCEPTION then
        log("connection dropped (102)")
        Game.disconnected = true
    elseif id == DISCONNECTED then
        log("the server closed the connection (103)")
        Game.disconnected = true
    elseif id == LOGIN then
        local result, playerId, name = buffer:ReadInt(), buffer:ReadLong(), buffer:ReadString()
        log("logged in: result " .. result .. ", player " .. tostring(playerId) .. ", name " .. name)
        if Network.loginTimer then Network.loginTimer:Stop() end
        if Swarm then Swarm.Count("logins") end
        Game.loggedIn = true
        send(PING, function(b) b:WriteLong(Util.GetTime()) end)
        Game.StartSecondPackage()
    elseif id == NOTICE then
        log("notice: " .. buffer:ReadString())
    elseif id == CHAT then
        Network.OnChat(buffer)
    elseif id == PING then
        local sent, server = buffer:ReadLong(), buffer:ReadLong()
        log("ping answered: round trip " .. tostring(Util.GetTime() - sent) .. " ms")
        Game.pingAnswered = true
    else
        log("message " .. id)
    end
end

-- A chat line from the server goes into the chat store, which shows it on the chat panels.
function Network.OnChat(buffer)
    local channel, sender, icon, level = buffer:ReadInt(), buffer:ReadString(), buffer:ReadString(), buffer:ReadInt()
    local text, isAudio, audioUrl, audioMs = buffer:ReadString(), buffer:ReadByte() ~= 0, buffer:ReadString(), buffer:ReadInt()
    ChatManager.AddMsg(channel, sender, icon, level, text, false, isAudio, audioUrl, audioMs / 1000)
    Game.OnChat(channel, sender, isAudio and ("voice " .. audioMs / 1000 .. " s") or text)
end

function Network.Logout()
    if LuaHelper.GetNetManager():IsConnected() then send(LOGOUT) end
end

function Network.Unload()
    log("network manager unloaded")
end
