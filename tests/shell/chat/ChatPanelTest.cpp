// The chat window and the chat strip: channel filter, scrolling, the unread button, bubbles,
// emoji, entries, and chat lines that try to be markup.
#include <algorithm>
#include <string>
#include <vector>

#include "ChatTestSupport.h"
#include "shell/camera/VoiceRecorderLink.h"
#include "shell/chat/EmojiParser.h"
#include "ui/Button.h"
#include "ui/List.h"
#include "ui/TextField.h"

using chattest::ChatTest;
using TextRun = ui::RichTextField::Run;

namespace {

// Feeds lines to `ChatManager` and checks what the chat window, and in the derived `ChatStrip` the
// small strip, makes of them. A panel on the stage reacts to new lines by adding list items; the
// helpers fetch such an item and its rich text, so tests can compare runs, widths and plain text.
// Channels are doubles, and a fractional one such as 1.5 is distinct from its whole neighbour. Off
// the stage a panel hears nothing and has to catch up when it returns.
class ChatPanel : public ChatTest {
protected:
    // An item's index and its child index can differ, hence the conversion. The result is null
    // when the child is not a component.
    static std::shared_ptr<ui::Component> Item(ChatPanelExtession& panel, int index) {
        auto& list = *panel.list();
        return std::dynamic_pointer_cast<ui::Component>(list.GetChildAt(size_t(list.ItemIndexToChildIndex(index))));
    }
    // Needs at least one item, as an empty list would ask for index -1.
    static std::shared_ptr<ui::Component> LastItem(ChatPanelExtession& panel) {
        return Item(panel, panel.list()->numItems() - 1);
    }
    // Passes a null item on as a null field, so a caller can check the field alone.
    static std::shared_ptr<ui::RichTextField> Rich(const std::shared_ptr<ui::Component>& item, const char* name) {
        return item ? item->GetChild<ui::RichTextField>(name) : nullptr;
    }
    static int Images(const ui::RichTextField& field) {
        return int(std::count_if(field.runs().begin(), field.runs().end(),
                                 [](const TextRun& r) { return r.kind == TextRun::Kind::Image; }));
    }
    // Fires the list's click event directly, without simulating a pointer.
    static void Click(ui::List& list, const std::shared_ptr<ui::Component>& item) {
        list.ClickItem().Call(std::shared_ptr<ui::Element>(item), &list);
    }
};

TEST_F(ChatPanel, ShowsOnlyItsChannel) {
    Say(1, "before");
    auto panel = Panel(1);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->list()->numItems(), 1);
    Say(2, "map line");
    Say(1.5, "same list, other channel");  // shares the world list, yet is not channel 1
    EXPECT_EQ(panel->list()->numItems(), 1);
    Say(1, "world line");
    // The count goes from 1 to 3 because the panel catches up with the channel's stored list: the
    // 1.5 line, which did not trigger an update itself, comes in together with this one.
    EXPECT_EQ(panel->list()->numItems(), 3);

    // The map line arrived while channel 1 was open and must be found in the channel's store.
    panel->SetChannel(2);
    EXPECT_EQ(panel->list()->numItems(), 1);
    EXPECT_EQ(Rich(LastItem(*panel), "msg")->plainText(), "map line");
}

TEST_F(ChatPanel, FollowsNewLinesAtTheBottomAndCountsWhatAReaderScrolledUpMisses) {
    // Enough lines to overflow the view; without that there would be nothing to scroll and no line
    // could be missed.
    for (int i = 0; i < 20; ++i) Say(1, "line " + std::to_string(i));
    auto panel = Panel(1);
    auto& pane = panel->list()->scrollPane();
    auto unread = panel->unreadButton();
    ASSERT_TRUE(pane.isBottomMost());
    EXPECT_FALSE(unread->visible());
    Say(1, "seen at once");
    EXPECT_TRUE(pane.isBottomMost());
    EXPECT_FALSE(unread->visible());
    EXPECT_EQ(Rich(LastItem(*panel), "msg")->plainText(), "seen at once");

    pane.SetPosY(0);
    for (int i = 0; i < 3; ++i) Say(1, "missed " + std::to_string(i));
    // New lines must not move a reader who has scrolled up.
    EXPECT_EQ(pane.posY(), 0);
    EXPECT_TRUE(unread->visible());
    EXPECT_EQ(unread->title(), "未读消息3条");
    EXPECT_EQ(panel->unreadCount(), 3);

    // The button scrolls to the first line not seen; what shows counts as read.
    unread->Clicked().Call({}, unread.get());
    EXPECT_GT(pane.posY(), 0);
    // Indexes 0 to 19 are the first lines and 20 is the one seen at once, so 21 is the first
    // missed line.
    EXPECT_FALSE(ChatManager::GetChannel(1)->at(21)->unread);
    EXPECT_FALSE(unread->visible());
}

TEST_F(ChatPanel, SwitchingChannelReadsItAll) {
    auto panel = Panel(1);
    // Added while channel 1 is open, so the switch meets 30 lines that were never shown.
    for (int i = 0; i < 30; ++i) Say(3, "guild " + std::to_string(i));
    EXPECT_FALSE(panel->unreadButton()->visible());  // another channel's lines are not counted
    panel->SetChannel(3);
    EXPECT_EQ(panel->unreadCount(), 0);
    EXPECT_FALSE(panel->unreadButton()->visible());
    EXPECT_TRUE(panel->list()->scrollPane().isBottomMost());
}

TEST_F(ChatPanel, PicksTheItemOfEachKindOfMessage) {
    struct Case { double channel; bool fromMe, isAudio; const char* item; };
    // Channels 7 and 8 take the notice item whatever the flags say, as the first row shows. The
    // match is exact: 7.5 falls through to the bubbles, where `fromMe` picks the side and
    // `isAudio` the variant.
    for (const Case& c : std::vector<Case>{{7, true, true, "ui://Chat/ChatInfoItem"},
                                           {8, false, false, "ui://Chat/ChatInfoItem"},
                                           {7.5, false, false, "ui://Chat/chatLeft"},
                                           {1, true, false, "ui://Chat/chatRight"},
                                           {1, true, true, "ui://Chat/chatRightAudio"},
                                           {4, false, true, "ui://Chat/chatLeftAudio"}}) {
        ChatMessage m;
        m.channel = c.channel, m.fromMe = c.fromMe, m.isAudio = c.isAudio;
        EXPECT_EQ(ChatPanelExtession::GetListItemResource(m), c.item) << c.channel;
    }
}

TEST_F(ChatPanel, ABubbleShowsSenderLevelAndText) {
    ChatManager::AddMsg(1, "Ann", "ui://Chat/voice_icon", 42, "hello", false, false, "", 0);
    auto panel = Panel(1);
    auto item = LastItem(*panel);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->resourceURL(), "ui://Chat/chatLeft");
    EXPECT_EQ(item->GetChild("name")->text(), "Ann");
    EXPECT_EQ(item->GetChild("levelTxt")->text(), "42");
    EXPECT_EQ(item->GetChild("iconBtn")->icon(), "ui://Chat/voice_icon");
    auto msg = Rich(item, "msg");
    EXPECT_EQ(msg->plainText(), "hello");
    // The field is narrowed to its text so that the bubble fits around short lines.
    EXPECT_EQ(msg->width(), msg->textWidth());
    // The pointers are compared, so the item must carry the channel's own message and not a copy.
    // The cast throws if another type was stored.
    EXPECT_EQ(std::any_cast<ChatMessagePtr>(item->userData), ChatManager::GetChannel(1)->back());
}

TEST_F(ChatPanel, AVoiceBubbleIsAsWideAsItsClipAndPlaysOnClick) {
    std::vector<std::string> played;
    auto& recorder = VoiceRecorderLink::Get();
    recorder.startRecord = [] {};
    // Takes the place of the real player and notes the address it is asked for.
    recorder.downloadAndPlay = [&](const std::string& url) { played.push_back(url); };
    auto panel = Panel(1);
    Voice(1, 3.5f);
    auto item = LastItem(*panel);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->resourceURL(), "ui://Chat/chatLeftAudio");
    auto audio = item->GetChild<ui::Button>("audioBtn");
    EXPECT_EQ(audio->title(), "3.5s");
    EXPECT_FLOAT_EQ(audio->width(), 85);
    auto msg = Rich(item, "msg");
    // The text field is at least as large as the button, even though this message has no words.
    EXPECT_GE(msg->width(), 85);
    EXPECT_GE(msg->height(), audio->height());
    auto dot = audio->GetChild("redPoint");
    EXPECT_TRUE(dot->visible());

    // One click has three effects: the message is marked as heard, the red dot goes, and the
    // clip's address is passed to the player.
    Click(*panel->list(), item);
    EXPECT_TRUE(ChatManager::GetChannel(1)->back()->audioIsRead);
    EXPECT_FALSE(dot->visible());
    EXPECT_EQ(played, std::vector<std::string>{"http://voice/clip.wav"});

    // A voice line with words puts them under the button; a whole number of seconds reads "10s".
    Voice(1, 10, "listen", true);
    // Fetched again, since `item` still points to the first bubble.
    item = LastItem(*panel);
    EXPECT_EQ(item->resourceURL(), "ui://Chat/chatRightAudio");
    EXPECT_EQ(item->GetChild("audioBtn")->text(), "10s");
    auto runs = Rich(item, "msg")->runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().kind, TextRun::Kind::LineBreak);
    EXPECT_EQ(Rich(item, "msg")->plainText(), "\nlisten");
}

TEST_F(ChatPanel, ClickingATextBubbleDoesNothing) {
    int played = 0;
    VoiceRecorderLink::Get().startRecord = [] {};
    VoiceRecorderLink::Get().downloadAndPlay = [&](const std::string&) { ++played; };
    auto panel = Panel(1);
    Say(1, "text");
    Click(*panel->list(), LastItem(*panel));
    // The flag must stay unset too, since a text line has no audio to be heard.
    EXPECT_FALSE(ChatManager::GetChannel(1)->back()->audioIsRead);
    EXPECT_EQ(played, 0);
}

TEST_F(ChatPanel, NoticesShowTheirFlagAndText) {
    Say(7, "Server restarts at noon");
    auto panel = Panel(7);
    auto title = Rich(LastItem(*panel), "title");
    ASSERT_TRUE(title);
    ASSERT_FALSE(title->runs().empty());
    EXPECT_EQ(title->runs().front().kind, TextRun::Kind::Image);
    EXPECT_EQ(title->runs().front().text, "ui://Chat/chat_system");
    // Images add nothing to the plain text. A notice has no bracketed sender, which leaves the
    // colon in front.
    EXPECT_EQ(title->plainText(), ":Server restarts at noon");
    EXPECT_EQ(title->width(), title->textWidth());
}

TEST_F(ChatPanel, APanelOffStageHearsNothingAndCatchesUpWhenBack) {
    auto panel = Panel(1);
    ui::Root::Instance().RemoveChild(panel.get());
    Say(1, "while away");
    // Zero shows that the line was not delivered late either; it comes in when the panel is added
    // again below.
    EXPECT_EQ(panel->list()->numItems(), 0);
    ui::Root::Instance().AddChild(panel);
    EXPECT_EQ(panel->list()->numItems(), 1);
    panel.reset();  // gone without leaving the stage first: nothing dangles
    // After the reset the root's reference still keeps the panel alive; this drops it, so the next
    // line is sent with no panel left to hear it.
    ui::Root::Instance().RemoveChildren(true);
    Say(1, "after");
}

TEST_F(ChatPanel, EmojiTagsBecomeImagesOfTheEmojiPackage) {
    auto& parser = EmojiParser::inst();
    EXPECT_EQ(parser.Parse("hi [:88]"), "hi <img src='ui://Emoji/88'/>");
    EXPECT_EQ(parser.Parse("[:hxiu][:COOL]"), "<img src='ui://Emoji/hxiu'/>[:COOL]");  // tags are exact
    // The package is replaced by one with a single image, which separates knowing a tag from
    // finding its picture.
    ui::Packages::Remove("Emoji");
    ASSERT_TRUE(ui::Packages::AddFromXml(R"(<package name="Emoji"><image name="88" width="32" height="32"/></package>)",
                                         "UI/Emoji"));
    // `[:cool]` is still a known tag, so it is replaced, but with an empty source as its image is
    // gone. An unknown tag like `[:COOL]` above stays as typed.
    EXPECT_EQ(parser.Parse("[:88][:cool]"), "<img src='ui://Emoji/88'/><img src=''/>");
}

TEST_F(ChatPanel, UnicodeEmojiShowAsImages) {
    auto panel = Panel(1);
    ASSERT_EQ(panel->emojies()->size(), 55u);
    // Entries are keyed by code point, and the image name is that number in lower-case hex.
    EXPECT_EQ(panel->emojies()->at(0x1F636).url, "ui://Emoji/1f636");
    Say(1, "\xF0\x9F\x98\x80 ok [:cool]");  // U+1F600
    auto msg = Rich(LastItem(*panel), "msg");
    // One image is the Unicode character and the other the `[:cool]` tag; both spaces around "ok"
    // remain.
    EXPECT_EQ(Images(*msg), 2);
    EXPECT_EQ(msg->plainText(), " ok ");
}

TEST_F(ChatPanel, ChatLinesThatLookLikeMarkupShowAsText) {
    // Besides plain tags, the line has a typed `&lt;`, which must not turn into `<`, and a bracket
    // that opens like an emoji tag but runs on into markup. Just the last `[:88]` is a real tag.
    const std::string line = "<img src='http://evil/x.png'/><font color='#ff0000'>red</font>&lt;"
                             "<a href='http://evil'>x</a> [:88'/><img src='y] [:88]";
    ChatManager::AddMsg(1, "<b>Eve</b><img src=x/>", "", 1, line, false, false, "", 0);
    auto panel = Panel(1);
    auto item = LastItem(*panel);
    auto msg = Rich(item, "msg");
    EXPECT_EQ(Images(*msg), 1);  // only the real emoji tag
    EXPECT_EQ(msg->plainText(), "<img src='http://evil/x.png'/><font color='#ff0000'>red</font>&lt;"
                                "<a href='http://evil'>x</a> [:88'/><img src='y] ");
    // The typed anchor must not become something to click on.
    for (const TextRun& run : msg->runs()) EXPECT_TRUE(run.link.empty());
    EXPECT_EQ(item->GetChild("name")->text(), "<b>Eve</b><img src=x/>");

    auto strip = ChatPanels::CreateSmallChatPanel(nullptr);
    auto entry = std::dynamic_pointer_cast<ui::Component>(strip->list()->GetChildAt(0));
    auto title = entry->GetChild<ui::RichTextField>("title");
    EXPECT_EQ(Images(*title), 2);  // the flag and the emoji
    // The first 26 characters are the bracketed sender, the colon and the first character of the
    // message.
    EXPECT_EQ(title->plainText().substr(0, 26), "[<b>Eve</b><img src=x/>]:<");
}

// Gives the strip's tests a suite of their own while keeping the panel helpers.
class ChatStrip : public ChatPanel {};

TEST_F(ChatStrip, EntryTexts) {
    struct Case { double channel; std::string sender, msg; bool isAudio; std::string entry; };
    // The rows cover the choices one by one: channels 1 and 5 share a flag, 6 has none, a voice
    // line without words gets a placeholder, and 8 leaves out the sender. Sender and text are
    // escaped, but the emoji tag still becomes an image.
    for (const Case& c : std::vector<Case>{
             {1, "Ann", "hi [:88]", false, "<img src='ui://Chat/chat_world'/>[Ann]:hi <img src='ui://Emoji/88'/>"},
             {5, "Ann", "horn", false, "<img src='ui://Chat/chat_world'/>[Ann]:horn"},
             {6, "Bob", "psst", false, "<img src=''/>[Bob]:psst"},
             {4, "Bob", "", true, "<img src='ui://Chat/chat_team'/>[Bob]:[语音]..."},
             {2, "Bob", "with words", true, "<img src='ui://Chat/chat_map'/>[Bob]:with words"},
             {8, "Sys", "team up", false, "<img src='ui://Chat/chat_zudui'/>:team up"},
             {3, "A&B", "x<y", false, "<img src='ui://Chat/chat_guild'/>[A&amp;B]:x&lt;y"}}) {
        ChatMessage m;
        m.channel = c.channel, m.sender = c.sender, m.msg = c.msg, m.isAudio = c.isAudio;
        EXPECT_EQ(SmallChatPanelExtession::EntryText(m), c.entry);
    }
}

TEST_F(ChatStrip, ShowsTheFeedNewestInView) {
    // Odd numbers go to channel 1 and even ones to channel 3; the strip mixes both.
    for (int i = 0; i < 12; ++i) Say(i % 2 ? 1 : 3, "line " + std::to_string(i));
    auto strip = ChatPanels::CreateSmallChatPanel(nullptr);
    ASSERT_TRUE(strip);
    auto& list = *strip->list();
    EXPECT_EQ(list.numItems(), 12);
    EXPECT_TRUE(list.scrollPane().isBottomMost());
    Say(200, "private, not in the feed");
    Say(4, "team");
    // Just the team line was added; the one on channel 200 stays out.
    EXPECT_EQ(list.numItems(), 13);
    EXPECT_TRUE(list.scrollPane().isBottomMost());
    auto last = std::dynamic_pointer_cast<ui::Button>(list.GetChildAt(12));
    // The entry stores its channel as a `double`; a cast to any other type would throw.
    EXPECT_EQ(std::any_cast<double>(last->userData), 4);
    auto title = last->GetChild<ui::RichTextField>("title");
    EXPECT_EQ(title->plainText(), "[Ann]:team");
    EXPECT_EQ(title->width(), title->textWidth());

    ui::Root::Instance().RemoveChild(strip.get());
    Say(1, "while away");
    EXPECT_EQ(list.numItems(), 13);
    ui::Root::Instance().AddChild(strip);
    // The line said in the meantime is picked up on return, without repeating the 13 entries
    // already there.
    EXPECT_EQ(list.numItems(), 14);
}

TEST_F(ChatStrip, WithoutThePackageNoPanelIsMade) {
    ui::Packages::Remove("Chat");
    // No "UI/Chat" among this app's resources: the panels are refused with one error each.
    EXPECT_FALSE(ChatPanels::CreateSmallChatPanel(nullptr));
    EXPECT_FALSE(ChatPanels::CreateChatPanel(nullptr));
    EXPECT_FALSE(errors.Lines().empty());
    // These errors are expected, so they are cleared and do not mix with later ones.
    errors.Clear();
}

}  // namespace
