// Script glue of the chat: the store's operations (how the game adds what the server sends),
// the messages, the channel numbers, the emoji parser and the two panels.
//
//   ChatManager.AddMsg(ChatChannel.WORLD, "Ann", "", 12, "hi [:88]", false, false, "", 0)
//   local panel = ChatPanelExtession.Create()     -- on the root; or Create(parentElement)
//   panel.channel = ChatChannel.WORLD
#include <memory>
#include <string>
#include <vector>

#include "lua/Class.h"
#include "shell/chat/ChatManager.h"
#include "shell/chat/ChatPanelExtession.h"
#include "shell/chat/ChatPanels.h"
#include "shell/chat/EmojiParser.h"
#include "shell/chat/SmallChatPanelExtession.h"

namespace {

// Holds nothing; it gives lua::Class a C++ type under which to register the ChatChannel table.
struct ChatChannelNames {};

// A snapshot of the channel's messages; the messages themselves are the store's.
std::vector<ChatMessagePtr> GetChannel(double channel) {
    // Only the pointers are copied: the result keeps its length when the store's list grows later,
    // while a script's write to unread or audioIsRead changes the very message the store holds.
    ChatListPtr list = ChatManager::GetChannel(channel);
    return {list->begin(), list->end()};
}
int Count(double channel) { return int(ChatManager::GetChannel(channel)->size()); }

// The parser comes first so that Method can bind this free function as a member:
// EmojiParser.inst:Parse(text) arrives here with inst as the parser.
std::string Parse(EmojiParser& parser, const std::string& text) { return parser.Parse(text); }

// A function pointer carries no default arguments, so Create() and Create(parent) each need a
// function of their own; null stands for the root.
std::shared_ptr<ChatPanelExtession> CreateChatPanelOnRoot() { return ChatPanels::CreateChatPanel(nullptr); }
std::shared_ptr<ChatPanelExtession> CreateChatPanelIn(std::shared_ptr<ui::Element> parent) {
    return ChatPanels::CreateChatPanel(parent);
}
std::shared_ptr<SmallChatPanelExtession> CreateSmallOnRoot() { return ChatPanels::CreateSmallChatPanel(nullptr); }
std::shared_ptr<SmallChatPanelExtession> CreateSmallIn(std::shared_ptr<ui::Element> parent) {
    return ChatPanels::CreateSmallChatPanel(parent);
}

}  // namespace

void LuaExport_Chat(lua_State* L) {
    // Scripts hand these numbers back as plain doubles, to GetChannel or panel.channel, with no
    // translation on the way. They are written out apart from the C++ ChatChannel, so a channel
    // must be renumbered in both places.
    lua::Class<ChatChannelNames>(L, "ChatChannel")
        .Constant("ALL", 0)
        .Constant("WORLD", 1)
        .Constant("MAP", 2)
        .Constant("GUILD", 3)
        .Constant("TEAM", 4)
        .Constant("HORN", 5)
        .Constant("FRIEND", 6)
        .Constant("SYSTEM", 7)
        .Constant("ZUDUI", 8)
        .Constant("SMALL", 99)
        .Register();

    lua::Class<ChatMessage>(L, "ChatMessage")
        .ReadOnlyField<&ChatMessage::channel>("channel")
        .ReadOnlyField<&ChatMessage::sender>("sender")
        .ReadOnlyField<&ChatMessage::senderIcon>("senderIcon")
        .ReadOnlyField<&ChatMessage::senderLevel>("senderLevel")
        .ReadOnlyField<&ChatMessage::msg>("msg")
        .ReadOnlyField<&ChatMessage::fromMe>("fromMe")
        .Field<&ChatMessage::unread>("unread")
        .ReadOnlyField<&ChatMessage::isAudio>("isAudio")
        .ReadOnlyField<&ChatMessage::audioUrl>("audioUrl")
        .ReadOnlyField<&ChatMessage::audioLength>("audioLength")
        .Field<&ChatMessage::audioIsRead>("audioIsRead")
        .Register();

    // GetChannel and Count are the wrappers above, so scripts get a copied list and not the
    // store's own.
    lua::Class<ChatManager>(L, "ChatManager")
        .Static<&ChatManager::AddMsg>("AddMsg")
        .Static<&GetChannel>("GetChannel")
        .Static<&Count>("Count")
        .Static<&ChatManager::ClearChannel>("ClearChannel")
        .Static<&ChatManager::ClearAll>("ClearAll")
        .Register();

    lua::Class<EmojiParser>(L, "EmojiParser")
        .StaticProperty<&EmojiParser::shared>("inst")
        .Method<&Parse>("Parse")
        .Register();

    // Both functions register under the name Create, and the call's arguments choose between them.
    // Assigning channel runs SetChannel, so it also marks messages as read; unreadCount has no
    // setter.
    lua::Class<ChatPanelExtession>(L, "ChatPanelExtession")
        .Base<ui::Element>()
        .Static<&CreateChatPanelOnRoot>("Create")
        .Static<&CreateChatPanelIn>("Create")
        .Property<&ChatPanelExtession::channel, &ChatPanelExtession::SetChannel>("channel")
        .Property<&ChatPanelExtession::unreadCount>("unreadCount")
        .Register();

    lua::Class<SmallChatPanelExtession>(L, "SmallChatPanelExtession")
        .Base<ui::Element>()
        .Static<&CreateSmallOnRoot>("Create")
        .Static<&CreateSmallIn>("Create")
        .Register();
}
