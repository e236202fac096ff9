-- The demo game: a short, scripted session that touches every service of the shell once.
-- Game.OnInitOK runs when the content is current and the scripts are loaded.
Game = { loggedIn = false, secondPackageDone = false, chatLines = 0 }
require "Logic/CameraDemo"
require "Logic/ActorsDemo"
require "Logic/DemoWorld"
require "Logic/DemoWidgets"

local function log(text) Util.Log("Demo: " .. text) end

require "Logic/Platform"   -- SDK, analytics, device utilities, crash reporter

function Game.OnInitOK()
    log("Game.OnInitOK: content " .. AppConst.appVersion .. "|" .. AppConst.scriptVersion .. "|" .. AppConst.resVersion
        .. " from " .. Util.DataPath .. " at frame " .. OrvelEngine.Time.frameCount)

    -- A panel from the bundle "demo" (template DemoPanel), under the object tagged GuiCamera.
    LuaHelper.GetPanelManager():CreatePanel("Demo", function(panel)
        log("panel " .. panel.name .. " created")
    end)

    -- A pool of heroes from the bundle actor/hero (which depends on the bundle common).
    local hero = LuaHelper.GetResManager():LoadPrefab("actor/hero", "Hero")
    if hero then
        local pool = Pool.PoolManager.AddPool("heroes", hero, 2, 8)
        local a = Pool.PoolManager.Get("heroes")
        local b = Pool.PoolManager.Get("heroes")
        log("pool heroes: took " .. a.name .. " and " .. b.name)
        Pool.PoolManager.Put(a)
        Pool.PoolManager.Put(b)
        -- The hero the main camera rig follows (Logic/CameraDemo), with its effects, head bar and
        -- floating numbers (Logic/ActorsDemo).
        local shown = Pool.PoolManager.Get("heroes")
        CameraDemo.Start(shown)
        ActorsDemo.Start(shown)
    else
        Util.LogError("Demo: the Hero template is missing")
        CameraDemo.done = true
        ActorsDemo.done = true
    end

    -- The chat window on the world channel and the chat strip; the server's chat lines reach
    -- them through the chat store (Network.OnChat).
    Game.chatPanel = ChatPanelExtession.Create()
    Game.chatStrip = SmallChatPanelExtession.Create()
    if Game.chatPanel then Game.chatPanel.channel = ChatChannel.WORLD end

    -- From the next start on, the second package waits for the background download below.
    OrvelEngine.Prefs.SetInt("secoundPak", 0)

    -- The game server of the dev servers.
    AppConst.SocketAddress = DemoServer.host
    AppConst.SocketPort = DemoServer.port
    log("connecting to " .. DemoServer.host .. ":" .. DemoServer.port)
    LuaHelper.GetNetManager():SendConnect()

    Platform.Start()
    -- Background music from the second package, when it is here already (else once it arrives).
    Game.PlayMusic()
    -- A voice message: recorded from the microphone, uploaded, fetched back and played.
    StartCoroutine(Game.VoiceMessage)

    StartCoroutine(Game.Session)
end

-- The theme of the second package (bundle 2/sound/bgm) on the music channel, if the player allows music.
function Game.PlayMusic()
    local sound = LuaHelper.GetSoundManager()
    sound:PlayBacksound("BGM/Theme", sound.CanPlayBackSound())
    if sound.bgmAudio.isPlaying then
        log("music: " .. sound.bgmAudio.clip.name .. " (" .. string.format("%.1f", sound.bgmAudio.clip.length) .. " s) playing")
    else
        log("music: not here yet (the second package brings it)")
    end
end

function Game.VoiceMessage()
    local recorder = AudioRecorder.inst
    AudioRecorder.uid = "demo-player"
    AudioRecorder.token = "demo-token"
    AudioRecorder.plantform = AppConst.plantform
    AudioRecorder.appversion = AppConst.appVersion
    if recorder:StartRecord() ~= AudioRecordResultState.Success then
        log("voice: no microphone")
        Game.voiceDone = true
        return
    end
    WaitForSeconds(0.5)
    local level = recorder:GetLevelMax()
    WaitForSeconds(1.0)
    local state, path, data = recorder:StopRecord()
    if state ~= AudioRecordResultState.Success then
        log("voice: recording failed (" .. state .. ")")
        Game.voiceDone = true
        return
    end
    log(string.format("voice: recorded %.1f s (level %.2f), %d bytes, kept in %s; uploading to %s",
        recorder.recordTimer, level, #data, path, AudioRecorder.uploadUrl))
end

-- The voice server's reply to an upload. The dev server answers with the parts it read and where
-- it keeps the file ("audio.url=/uploads/N/audio"); the demo plays the message back from there.
function OnGetAudio(reply)
    local where = reply:match("audio%.url=(%S+)")
    log("voice: uploaded; the server stored " .. tostring(where))
    if where then
        local server = AudioRecorder.uploadUrl:match("^(https?://[^/]+)")
        AudioRecorder.inst:DownloadAndPlay(server .. where)
        -- The player's own voice line in the chat: a right-hand voice bubble on the world channel.
        ChatManager.AddMsg(ChatChannel.WORLD, "demo-player", "", 1, "", true, true, server .. where,
            AudioRecorder.inst.recordTimer)
        log("chat: my voice line is on the world channel, now " .. ChatManager.Count(ChatChannel.WORLD) .. " lines")
        StartCoroutine(function()
            local chat = LuaHelper.GetSoundManager().chatAudio
            for _ = 1, 20 do
                if chat.isPlaying then break end
                WaitForSeconds(0.1)
            end
            log("voice: played back " .. tostring(chat.isPlaying))
            Game.voiceDone = true
        end)
    else
        Game.voiceDone = true
    end
end

-- Ends the session once the server conversation and the second package are done
-- (or after ten seconds, whatever happened).
function Game.Session()
    local waited = 0
    while not (Game.loggedIn and Game.pingAnswered and Game.secondPackageDone and Game.chatLines >= 2 and CameraDemo.done
               and ActorsDemo.done and Game.voiceDone)
          and not Game.disconnected and waited < 10 do
        WaitForSeconds(0.25)
        waited = waited + 0.25
    end
    DemoWorld.Run()
    DemoWidgets.Run()
    log("session over: logged in " .. tostring(Game.loggedIn) .. ", ping " .. tostring(Game.pingAnswered)
        .. ", second package " .. tostring(Game.secondPackageDone) .. ", chat lines " .. Game.chatLines
        .. ", voice " .. tostring(Game.voiceDone) .. "; quitting")
    Network.Logout()
    WaitForSeconds(0.5)
    OrvelEngine.Application.Quit()
end

function Game.OnChat(channel, sender, what)
    Game.chatLines = Game.chatLines + 1
    local panel = Game.chatPanel
    log("chat on channel " .. channel .. " from " .. sender .. ": " .. what .. "; the chat panel shows "
        .. ChatManager.Count(panel and panel.channel or ChatChannel.WORLD) .. " lines, " .. (panel and panel.unreadCount or 0)
        .. " unread; the strip " .. ChatManager.Count(ChatChannel.SMALL))
end

-- The background download of the second package (files of priority 2 and more).
function Game.StartSecondPackage()
    log("downloading the second package in the background")
    OrvelEngine.GameObject.Find("GameManager"):GetComponent("DownloadManager"):DownloadAssets(2)
end

ResMgr = ResMgr or {}

function ResMgr.OnProgress(loaded, total, done, count)
    log("second package: " .. done .. "/" .. count .. " files, " .. loaded .. "/" .. total .. " bytes")
end

function ResMgr.OnDownload(ok)
    log("second package " .. (ok and "downloaded" or "failed"))
    Game.secondPackageDone = true
    if ok and not LuaHelper.GetSoundManager().bgmAudio.isPlaying then Game.PlayMusic() end
end

function Game.OnQuit()
    log("Game.OnQuit")
end
