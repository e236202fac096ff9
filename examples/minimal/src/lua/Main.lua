-- Entry point: the shell calls Main() once the scripts are loaded.
function Main()
    print("minimal example: Main")
end
