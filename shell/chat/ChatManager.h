#pragma once
// The chat store: the messages received since the app started, in memory, one list per channel
// plus a short mixed feed for the small chat strip. It does no networking and no formatting;
// the scripts add what the server sends (ChatManager.AddMsg, docs/chat.md). Every added message
// is passed to the live chat panels.
//
//   ChatManager::AddMsg(1, "Ann", "ui://Chat/icon_ann", 12, "hi [:88]", false, false, "", 0);
//   const ChatList& world = *ChatManager::GetChannel(1);
#include <map>
#include <string>

#include "shell/chat/ChatMessage.h"

class ChatManager {
public:
    static constexpr size_t kChannelLimit = 100;  // messages kept per channel
    static constexpr size_t kSmallLimit = 30;     // messages kept in the small feed
    static constexpr double kPrivateFeedLimit = 100;  // channels from this number on stay out of the feed

    static void AddMsg(double channel, std::string sender, std::string senderIcon, int senderLevel, std::string msg,
                       bool fromMe, bool isAudio, std::string audioUrl, float audioLength);
    // The live list of a channel, never null. Channels other than the named ones are private
    // conversations keyed by their exact number; asking for one creates its list.
    static ChatListPtr GetChannel(double channel);
    // Neither clear notifies the panels: they show it the next time they set their item count.
    static void ClearChannel(double channel);
    static void ClearAll();

    // Per-app state.
    struct Store {
        ChatListPtr world_messages = std::make_shared<ChatList>();
        ChatListPtr map_messages = std::make_shared<ChatList>();
        ChatListPtr guild_messages = std::make_shared<ChatList>();
        ChatListPtr team_messages = std::make_shared<ChatList>();
        ChatListPtr horn_messages = std::make_shared<ChatList>();
        ChatListPtr system_messages = std::make_shared<ChatList>();
        ChatListPtr zudui_messages = std::make_shared<ChatList>();
        ChatListPtr small_messages = std::make_shared<ChatList>();
        std::map<double, ChatListPtr> private_messages;
    };
    static Store& store();
};
