-- The network side of the game: the shell calls Network.Start() when the network manager opens
-- and Network.OnSocket(id, buffer) for every message and connection event (101 connected,
-- 102 dropped, 103 closed). The minimal example never connects.
Network = {}

function Network.Start()
    print("minimal example: Network.Start")
end

function Network.OnSocket(id, buffer)
    print("minimal example: socket event " .. id)
end

return Network
