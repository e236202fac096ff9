-- The demo's built-in widgets driven by name, as a team's UI tests drive its own (docs/testing.md):
-- found on the screen, touched at their centre through the stage's touch input, read back.

describe("the demo's widgets", function()
  it("the stick follows a finger dragged on it by name #ui", function()
    local stick = JoystickExtension.From(UI.CreateObject("buildin", "Joystick"))
    stick.position = { x = 60, y = UI.Root().height - 360 }
    UI.Root():AddChild(stick)
    local angles = {}
    stick:AddEventListener("onMove", function(angle) angles[#angles + 1] = angle end)
    UI.Drag(UI.WaitFor("Joystick"), { x = 0, y = 100 }, 0.5)   -- down, for half a second
    assert.is_true(#angles > 0, "the stick never moved")
    assert.are.equal(90, math.floor(angles[#angles] + 0.5))
    stick:Dispose()
    UI.WaitGone("Joystick")
  end)

  it("a button tapped by name is clicked #ui", function()
    local button = UI.CreateObject("buildin", "Button")
    button.name, button.text = "OkButton", "OK"
    UI.Root():AddChild(button)
    local clicks = 0
    button:AddClickListener(function() clicks = clicks + 1 end)
    UI.Tap("OkButton")
    assert.are.equal(1, clicks)
    assert.are.equal("OK", UI.Find("OkButton").text)
    button:Dispose()
  end)
end)
