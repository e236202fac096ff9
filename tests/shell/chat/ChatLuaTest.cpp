// The chat as the scripts see it: adding what the server sent, reading the store, the panels.
#include "ChatTestSupport.h"
#include "lua/State.h"
#include "orvel/GameObject.h"
#include "shell/boot/LuaExports.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/script/LuaManager.h"

using chattest::ChatTest;

namespace {

class ChatLua : public ChatTest {
protected:
    void SetUp() override {
        // The base step comes first because it creates the engine and loads the packages the
        // panels need.
        ChatTest::SetUp();
        orvel::GameObject::Create("GameManager");
        InstallShellExports();
        lua = AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua)->lua();
    }
    // Gives back only the first returned value as text; no value and nil both read "nil". A script
    // error is not caught here, so it leaves as an exception.
    std::string Eval(const std::string& code) {
        auto v = lua->DoString(code);
        return v.empty() || v[0].isNil() ? "nil" : v[0].toString();
    }
    lua::State* lua = nullptr;
};

TEST_F(ChatLua, ScriptsAddReadAndClearTheStore) {
    // The feed counts 2 because both lines land there, while world holds 1. Booleans pass through
    // tostring since table.concat takes only strings and numbers. Marking the clip as read leaves
    // unread true.
    EXPECT_EQ(Eval(R"(
        ChatManager.AddMsg(ChatChannel.WORLD, "Ann", "", 12, "hi [:88]", false, false, "", 0)
        ChatManager.AddMsg(ChatChannel.TEAM, "Bob", "", 30, "", true, true, "http://v/1.wav", 3.5)
        local team = ChatManager.GetChannel(ChatChannel.TEAM)
        local m = team[1]
        m.audioIsRead = true
        return table.concat({#ChatManager.GetChannel(1), ChatManager.Count(ChatChannel.SMALL), m.sender, m.senderLevel,
                             tostring(m.isAudio), m.audioLength, tostring(m.unread), m.channel}, " ")
    )"), "1 2 Bob 30 true 3.5 true 4");
    // The script wrote to the stored object itself, so C++ sees the flag.
    EXPECT_TRUE(ChatManager::GetChannel(4)->front()->audioIsRead);
    EXPECT_THROW(lua->DoString("ChatManager.GetChannel(4)[1].sender = 'Eve'"), lua::Error);
    EXPECT_EQ(Eval("ChatManager.ClearAll() return tostring(#ChatManager.GetChannel(1) + ChatManager.Count(99))"), "0");
}

TEST_F(ChatLua, ScriptsMakePanelsAndParseEmoji) {
    ChatManager::AddMsg(3, "Ann", "", 12, "guild", false, false, "", 0);
    EXPECT_EQ(Eval(R"(
        local panel = ChatPanelExtession.Create()
        panel.channel = ChatChannel.GUILD
        local strip = SmallChatPanelExtession.Create(UI.Root())
        return table.concat({panel.channel, panel.unreadCount, tostring(panel.visible), strip.name,
                             EmojiParser.inst:Parse("[:88]")}, " ")
    )"), "3 0 true SmallChatPanel <img src='ui://Emoji/88'/>");
    // Create() without a parent also puts its panel on the root, hence two children.
    EXPECT_EQ(ui::Root::Instance().numChildren(), 2u);
}

}  // namespace
