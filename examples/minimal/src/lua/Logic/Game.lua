Game = {}

function Game.OnInitOK()
    print("minimal example: Game.OnInitOK")
end

return Game
