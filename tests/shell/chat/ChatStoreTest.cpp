// The chat store: per-channel lists, the small feed, private conversations, clearing.
#include <cmath>
#include <string>
#include <vector>

#include "ChatTestSupport.h"

using chattest::ChatTest;

namespace {

std::vector<std::string> Texts(const ChatList& list) {
    std::vector<std::string> out;
    for (auto& m : list) out.push_back(m->msg);
    return out;
}

class ChatStore : public ChatTest {};

TEST_F(ChatStore, AMessageKeepsWhatItWasGivenAndStartsUnread) {
    ChatManager::AddMsg(3, "Ann", "ui://Chat/icon", 42, "hello", true, true, "http://v/1.wav", 2.5f);
    auto& guild = *ChatManager::GetChannel(3);
    ASSERT_EQ(guild.size(), 1u);
    const ChatMessage& m = *guild.front();
    EXPECT_EQ(m.channel, 3);
    EXPECT_EQ(m.sender, "Ann");
    EXPECT_EQ(m.senderIcon, "ui://Chat/icon");
    EXPECT_EQ(m.senderLevel, 42);
    EXPECT_EQ(m.msg, "hello");
    EXPECT_TRUE(m.fromMe && m.isAudio && m.unread);
    EXPECT_FALSE(m.audioIsRead);
    EXPECT_EQ(m.audioUrl, "http://v/1.wav");
    EXPECT_FLOAT_EQ(m.audioLength, 2.5f);
    // The same message object sits in its channel and in the feed.
    EXPECT_EQ(ChatManager::GetChannel(99)->back(), guild.front());
}

TEST_F(ChatStore, AChannelKeepsItsNewestHundredInArrivalOrder) {
    for (int i = 1; i <= 101; ++i) Say(1, std::to_string(i));
    auto texts = Texts(*ChatManager::GetChannel(1));
    ASSERT_EQ(texts.size(), 100u);
    EXPECT_EQ(texts.front(), "2");
    EXPECT_EQ(texts.back(), "101");
}

TEST_F(ChatStore, TheFeedKeepsThirtyAndNeverPrivateChannelsFromAHundredOn) {
    for (int i = 1; i <= 31; ++i) Say(i % 2 ? 1 : 4, std::to_string(i));
    Say(100, "private 100");
    Say(12345, "private 12345");
    Say(98.5, "private 98.5");
    Say(6, "friend");
    auto feed = Texts(*ChatManager::GetChannel(99));
    ASSERT_EQ(feed.size(), 30u);
    EXPECT_EQ(feed.front(), "4");  // 1..31 plus two below 100, newest 30
    EXPECT_EQ(feed[feed.size() - 3], "31");
    EXPECT_EQ(feed[feed.size() - 2], "private 98.5");
    EXPECT_EQ(feed.back(), "friend");
    EXPECT_EQ(ChatManager::GetChannel(12345)->size(), 1u);
    // 99 and what truncates to it choose the feed itself, and land there twice.
    Say(99.5, "feed");
    EXPECT_EQ(ChatManager::GetChannel(99)->back(), ChatManager::GetChannel(99)->at(28));
}

TEST_F(ChatStore, ChannelsAreChosenByTheirWholeNumberAndPrivateOnesByTheExactOne) {
    struct Case { double channel; ChatListPtr expected; };
    auto& s = ChatManager::store();
    for (const Case& c : std::vector<Case>{{1, s.world_messages}, {1.9, s.world_messages}, {2, s.map_messages},
                                           {3, s.guild_messages}, {4, s.team_messages}, {5, s.horn_messages},
                                           {7, s.system_messages}, {8.7, s.zudui_messages}, {99, s.small_messages},
                                           {-0.5, ChatManager::GetChannel(-0.5)}})
        EXPECT_EQ(ChatManager::GetChannel(c.channel), c.expected) << c.channel;

    // 0 (all) and 6 (friends) are private conversations like any other number, made by asking.
    EXPECT_EQ(s.private_messages.size(), 1u);
    ChatListPtr zero = ChatManager::GetChannel(0), six = ChatManager::GetChannel(6);
    EXPECT_NE(zero, six);
    EXPECT_EQ(ChatManager::GetChannel(6), six);
    EXPECT_NE(ChatManager::GetChannel(6.5), six);
    EXPECT_EQ(s.private_messages.size(), 4u);  // with -0.5 above
    EXPECT_EQ(ChatManager::GetChannel(std::nan("")), zero);  // no number: not a key of its own
    Say(1, "world");
    EXPECT_TRUE(zero->empty());  // no aggregate of all channels
}

TEST_F(ChatStore, ClearingEmptiesInPlaceAndClearAllForgetsPrivateConversations) {
    Say(1, "w");
    Say(8, "z");
    Say(777, "p");
    ChatListPtr world = ChatManager::GetChannel(1), privateList = ChatManager::GetChannel(777);
    ChatManager::ClearChannel(8);
    EXPECT_TRUE(ChatManager::GetChannel(8)->empty());
    EXPECT_EQ(world->size(), 1u);
    ChatManager::ClearChannel(555);  // a private channel without a list gets an empty one
    EXPECT_EQ(ChatManager::store().private_messages.count(555), 1u);

    ChatManager::ClearAll();
    EXPECT_TRUE(world->empty());  // the same list, which panels hold, now empty
    EXPECT_EQ(ChatManager::GetChannel(1), world);
    EXPECT_TRUE(ChatManager::GetChannel(99)->empty());
    EXPECT_EQ(ChatManager::store().private_messages.size(), 0u);
    ChatListPtr fresh = ChatManager::GetChannel(12345);
    EXPECT_TRUE(fresh->empty());
    EXPECT_NE(ChatManager::GetChannel(777), privateList);
}

TEST_F(ChatStore, EveryAppHasItsOwnStore) {
    Say(1, "first app");
    engine.reset();
    orvel::EngineOptions options;
    engine = std::make_unique<orvel::Engine>(options);
    EXPECT_TRUE(ChatManager::GetChannel(1)->empty());
}

}  // namespace
