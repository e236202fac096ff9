#pragma once
// One chat line and the channel numbers. A message is made only by ChatManager::AddMsg and
// shared by reference between the store's lists and the panels that show it.
#include <deque>
#include <memory>
#include <string>

enum class ChatChannel { ALL = 0, WORLD = 1, MAP = 2, GUILD = 3, TEAM = 4, HORN = 5, FRIEND = 6, SYSTEM = 7, ZUDUI = 8, SMALL = 99 };

struct ChatMessage {
    double channel = 0;  // a ChatChannel, or any other number for a private conversation
    std::string sender;
    std::string senderIcon;  // a UI resource URL
    int senderLevel = 0;
    std::string msg;  // may hold emoji tags ([:88])
    bool fromMe = false;
    bool unread = true;  // until a chat panel renders it or switches to its channel
    bool isAudio = false;
    std::string audioUrl;
    float audioLength = 0;  // seconds
    bool audioIsRead = false;  // until the user plays the clip
};

using ChatMessagePtr = std::shared_ptr<ChatMessage>;
// A channel's messages, oldest first. Panels hold the store's own lists and read them live.
using ChatList = std::deque<ChatMessagePtr>;
using ChatListPtr = std::shared_ptr<ChatList>;
