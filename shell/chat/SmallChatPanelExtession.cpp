/*
 * Shows the store's mixed feed as a strip of one-line entries. All strips of an app share one feed
 * pointer and a list of the strips on stage; a strip enters that list when added to the stage and
 * leaves it when removed. A new message makes each listed strip set its item count from the feed
 * and scroll down, and the list then asks the renderer for its entries. The message must therefore
 * be in the store before AddMsg is called.
 */
#include "shell/chat/SmallChatPanelExtession.h"

#include <vector>

#include "orvel/Engine.h"
#include "shell/chat/ChatFlags.h"
#include "shell/chat/ChatManager.h"
#include "shell/chat/ChatText.h"
#include "shell/chat/EmojiParser.h"
#include "ui/Button.h"
#include "ui/List.h"
#include "ui/MarkupParser.h"
#include "ui/TextField.h"

namespace {

struct SmallChatPanelStatics {
    // Weak pointers, so being listed here does not keep a strip alive.
    std::vector<std::weak_ptr<SmallChatPanelExtession>> allInst;
    // The store's feed once a strip is built; an empty list before.
    ChatListPtr _messages = std::make_shared<ChatList>();
};
SmallChatPanelStatics& Statics() { return orvel::Engine::Current().Statics<SmallChatPanelStatics>(); }

}  // namespace

void SmallChatPanelExtession::AddMsg(const ChatMessagePtr&) {
    auto strips = Statics().allInst;  // a strip may leave the stage while it hears of the message
    for (auto& weak : strips)
        if (auto strip = weak.lock()) strip->_AddMsg();
}

std::string SmallChatPanelExtession::EntryText(const ChatMessage& message) {
    std::string flag = ChatFlags::FlagImage(message.channel);
    // Notices carry no sender: the entry is the flag, a colon and the parsed text.
    if (ChatFlags::IsInfoChannel(message.channel)) return flag + ":" + EmojiParser::inst().Parse(message.msg);
    // The voice placeholder skips the parser, as its square brackets are meant to be seen; a voice
    // message that has text shows the text instead.
    std::string text = message.isAudio && message.msg.empty() ? "[语音]..." : EmojiParser::inst().Parse(message.msg);
    // With sender "Ann" and text "hi" the entry is the flag followed by "[Ann]:hi". The name is
    // escaped because players choose it and the title reads markup.
    return flag + "[" + ui::MarkupParser::Escape(message.sender) + "]:" + text;
}

void SmallChatPanelExtession::ConstructFromXML(const ui::XmlNode& xml) {
    ui::Component::ConstructFromXML(xml);
    std::weak_ptr<SmallChatPanelExtession> weak = As<SmallChatPanelExtession>();
    Statics()._messages = ChatManager::GetChannel(double(ChatChannel::SMALL));
    _list = GetChild<ui::List>("list");
    if (_list) {
        // The renderer holds the strip weakly: the strip owns the list and the list owns the
        // renderer, so a strong pointer would form a cycle that is never freed.
        _list->SetItemRenderer([weak](int index, const std::shared_ptr<ui::Element>& item) {
            if (auto self = weak.lock()) self->OnItemRenderer(index, item);
        });
        _list->SetNumItems(0);
    }
    AddedToStage().Add([this](ui::EventContext&) {
        auto& all = Statics().allInst;
        std::erase_if(all, [](const auto& w) { return w.expired(); });
        all.push_back(As<SmallChatPanelExtession>());
        // Catches up with messages that arrived while the strip was off stage and so was not told
        // of them.
        ShowFeed();
    });
    RemovedFromStage().Add([this](ui::EventContext&) {
        // Removes this strip along with any entries whose strip is already gone.
        std::erase_if(Statics().allInst, [this](const auto& w) {
            auto strip = w.lock();
            return !strip || strip.get() == this;
        });
    });
    SetBatching(true);
}

void SmallChatPanelExtession::_AddMsg() { ShowFeed(); }

void SmallChatPanelExtession::ShowFeed() {
    if (!_list) return;
    _list->SetNumItems(int(Statics()._messages->size()));
    // Scrolls after the count is set, so that the bottom includes the newest entry.
    _list->scrollPane().ScrollBottom();
}

void SmallChatPanelExtession::OnItemRenderer(int index, const std::shared_ptr<ui::Element>& element) {
    const ChatList& feed = *Statics()._messages;
    auto item = std::dynamic_pointer_cast<ui::Component>(element);
    // The index comes from the list while the feed is shared, so it is checked against the feed's
    // present size before use.
    if (index < 0 || size_t(index) >= feed.size() || !item) return;
    const ChatMessage& message = *feed[size_t(index)];
    auto title = item->GetChild<ui::RichTextField>("title");
    // Back to the designed width before the text is set, as a reused entry still has the width of
    // its previous text; afterwards the field shrinks or grows to the new text.
    if (title) title->SetWidth(title->initWidth());
    std::string text = EntryText(message);
    if (auto button = std::dynamic_pointer_cast<ui::Button>(item))
        button->SetTitle(std::move(text));  // shown by its child "title"
    else if (title)
        title->SetText(std::move(text));
    if (title) title->SetWidth(title->textWidth());
    item->userData = message.channel;
}
