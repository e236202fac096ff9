// The rigs and the engine's rendering types as the scripts see them, and bad input from scripts.
#include "CameraTestSupport.h"
#include "shell/camera/MainCamera.h"

using camtest::CameraTest;
using camtest::RigJson;

namespace {

TEST_F(CameraTest, ScriptsReachTheCameraInUseAndSwitchRigs) {
    Build(RigJson("Main", "MainCamera"));
    Frames(1);
    // The distance of 10 comes back as 6.5 because scripts meet the same clamp. The projected
    // point is the spot the eye aims at, one above the look node, so it lands in the middle of the
    // 1280x720 screen; adding 0.5 before floor rounds it. The mask is printed as a signed int, so
    // the expected text goes through int too.
    EXPECT_EQ(Eval(R"(
        local rig = MainCamera.inst
        local cam = MainCamera.camera
        rig.dist = 10
        local p = cam:WorldToScreenPoint(rig.look:TransformPoint({x = 0, y = 1, z = 0}))
        MainCamera.camera = nil      -- computed: assigning does nothing
        MainCamera.storyInst = rig
        local same = MainCamera.camera == cam and MainCamera.storyInst == nil
        MainCamera.switchCamera(true)
        local story = MainCamera.storyInst
        local switched = MainCamera.camera == story.cam and not cam.enabled
        MainCamera.switchCamera(false)
        return table.concat({rig.dist, math.floor(p.x + 0.5), math.floor(p.y + 0.5), tostring(same),
                             tostring(switched), tostring(MainCamera.storyInst), cam.cullingMask}, " ")
    )"),
              "6.5 640 360 true true nil " + std::to_string(int(~(1u << 9))));
    // Unlike camera and storyInst, inst can be assigned, and nil clears the registered rig.
    EXPECT_EQ(Eval("MainCamera.inst = nil return tostring(MainCamera.inst)"), "nil");
}

TEST_F(CameraTest, ScriptsGetClearErrorsOrNoneForBadRenderingInput) {
    struct Case {
        const char* code;
        const char* expect;
    };
    for (Case c : {
             // Rows that expect a value and rows that expect an error share one table, since Eval
             // returns either as text. In the row summing _A and _B, only the float set to 2 adds
             // anything: reading _A as a vector and the unset _B contribute 0 together.
             Case{"return tostring(OrvelEngine.Shader.Find('No/Such'))", "nil"},
             Case{"return OrvelEngine.Shader.Find('Hidden/Glow').name", "Hidden/Glow"},
             Case{"OrvelEngine.RenderTexture.New(0, 10, 0)", "out of range"},
             Case{"OrvelEngine.RenderTexture.New(9000, 10, 0)", "out of range"},
             Case{"OrvelEngine.Material.New(nil)", "shader is nil"},
             Case{"local m = OrvelEngine.Material.New(OrvelEngine.Shader.Find('Hidden/Glow'))"
                  " m:SetColor('_Color', {r = 1, g = 0, b = 0, a = 1}) m:SetFloat('_Color', 2)",
                  "_Color is a color, not a float"},
             Case{"local m = OrvelEngine.Material.New(OrvelEngine.Shader.Find('Hidden/Glow'))"
                  " m:SetFloat('_A', 2) return tostring(m:GetVector('_A').x + m:GetFloat('_B') + m:GetFloat('_A'))",
                  "2"},
             Case{"local rt = OrvelEngine.RenderTexture.New(4, 2, 24) rt:Clear({r = 0, g = 0, b = 1, a = 1})"
                  " return rt.width .. 'x' .. rt.height .. ' ' .. rt:GetPixel(1, 1).b",
                  "4x2 1"},
         }) {
        std::string got = Eval(c.code);
        // Searches for a part of the text, because an error message may carry more around the
        // expected words.
        EXPECT_NE(got.find(c.expect), std::string::npos) << c.code << " -> " << got;
    }
}

}  // namespace

namespace {
TEST_F(CameraTest, ScriptsUseGameUtils) {
    auto shots = app / "shots";
    // The raw string is closed and reopened around the path, which becomes a quoted Lua literal.
    EXPECT_EQ(Eval(R"(
        GameUtils.clipboard = "copied"
        local rt = OrvelEngine.RenderTexture.New(8, 4, 24)
        local saved = GameUtils.SaveRenderTextureToPNG(rt, ")" + shots.string() + R"(", "shot")
        GameUtils.ShakeCamera(0, 0.5, 0.2)   -- no camera in use: nothing
        return table.concat({GameUtils.GetBatteryLevel(), GameUtils.clipboard, tostring(saved),
                             tostring(GameUtils.New() ~= nil)}, " ")
    )"), "-1 copied true true");
    // The script passes the bare name "shot"; the extension is added when saving.
    EXPECT_TRUE(camtest::fs::exists(shots / "shot.png"));
    // A nil texture ends in a script error with this text instead of a false result.
    EXPECT_NE(Eval("GameUtils.SaveRenderTextureToPNG(nil, 'x', 'y')").find("the render texture is nil"), std::string::npos);
}
}  // namespace
