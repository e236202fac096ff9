/*
 * Keeps bounded message lists per channel and feeds the chat panels. AddMsg builds one shared
 * message, stores it through GetChannel, and notifies the panels, which read the same lists.
 */
#include "shell/chat/ChatManager.h"

#include <cmath>
#include <utility>

#include "orvel/Engine.h"
#include "shell/chat/ChatPanelExtession.h"
#include "shell/chat/SmallChatPanelExtession.h"

namespace {

// Drops from the front, so the oldest go first: a full list of 100 grows to 101, then loses one.
void Append(ChatList& list, const ChatMessagePtr& message, size_t limit) {
    list.push_back(message);
    while (list.size() > limit) list.pop_front();
}

}  // namespace

ChatManager::Store& ChatManager::store() { return orvel::Engine::Current().Statics<Store>(); }

ChatListPtr ChatManager::GetChannel(double channel) {
    Store& s = store();
    // Named channels match after truncation, so 1.9 is world; private ones keep the exact number,
    // so 100 and 100.5 are separate conversations.
    double whole = std::trunc(channel);
    if (whole == 1) return s.world_messages;
    if (whole == 2) return s.map_messages;
    if (whole == 3) return s.guild_messages;
    if (whole == 4) return s.team_messages;
    if (whole == 5) return s.horn_messages;
    if (whole == 7) return s.system_messages;
    if (whole == 8) return s.zudui_messages;
    if (whole == 99) return s.small_messages;
    // NaN is unordered and cannot key the map: it shares the list of channel 0.
    if (std::isnan(channel)) channel = 0;
    auto& list = s.private_messages[channel];
    if (!list) list = std::make_shared<ChatList>();
    return list;
}

void ChatManager::AddMsg(double channel, std::string sender, std::string senderIcon, int senderLevel,
                         std::string msg, bool fromMe, bool isAudio, std::string audioUrl, float audioLength) {
    auto message = std::make_shared<ChatMessage>();
    message->channel = channel;
    message->sender = std::move(sender);
    message->senderIcon = std::move(senderIcon);
    message->senderLevel = senderLevel;
    message->msg = std::move(msg);
    message->fromMe = fromMe;
    message->isAudio = isAudio;
    message->audioUrl = std::move(audioUrl);
    message->audioLength = audioLength;

    // Store before notifying: a panel takes its item count from the live list and would otherwise
    // miss the new line.
    Append(*GetChannel(channel), message, kChannelLimit);
    ChatPanelExtession::AddMsg(message);
    // A NaN channel fails this comparison and stays out of the feed.
    if (channel < kPrivateFeedLimit) Append(*store().small_messages, message, kSmallLimit);
    SmallChatPanelExtession::AddMsg(message);
}

void ChatManager::ClearChannel(double channel) { GetChannel(channel)->clear(); }

void ChatManager::ClearAll() {
    Store& s = store();
    for (auto* list : {&s.world_messages, &s.map_messages, &s.guild_messages, &s.team_messages, &s.horn_messages,
                       &s.system_messages, &s.zudui_messages, &s.small_messages})
        (*list)->clear();
    s.private_messages.clear();
}
