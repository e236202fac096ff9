/*
 * Shows one channel of the chat store in a virtual list, with a button that counts unread lines. A
 * panel registers itself while on the stage; the static AddMsg hands each new message to the
 * registered panels, and _AddMsg refreshes the one whose channel matches. The panel keeps no copy
 * of the messages: _messages is the store's own list, from which the list's callbacks read by
 * index. Rendering a line marks it read, and OnScroll recounts the rest for the button, so changes
 * to the list are followed by a call to it.
 */
#include "shell/chat/ChatPanelExtession.h"

#include <algorithm>
#include <any>
#include <vector>

#include "orvel/Engine.h"
#include "shell/chat/ChatFlags.h"
#include "shell/chat/ChatManager.h"
#include "shell/chat/ChatText.h"
#include "shell/chat/ChatVoice.h"
#include "shell/chat/EmojiParser.h"
#include "shell/resources/PackageEmojies.h"
#include "ui/Button.h"
#include "ui/List.h"
#include "ui/Package.h"

namespace {

struct ChatPanelStatics {
    // Weak pointers, so that being registered does not keep a panel alive.
    std::vector<std::weak_ptr<ChatPanelExtession>> allInst;
};
std::vector<std::weak_ptr<ChatPanelExtession>>& AllInst() {
    return orvel::Engine::Current().Statics<ChatPanelStatics>().allInst;
}

}  // namespace

void ChatPanelExtession::AddMsg(const ChatMessagePtr& message) {
    // Iterates over a copy: a panel that is added or removed during the loop changes the registry,
    // which would invalidate iterators into it.
    auto panels = AllInst();  // a panel may leave the stage while it hears of the message
    for (auto& weak : panels)
        if (auto panel = weak.lock()) panel->_AddMsg(message);
}

void ChatPanelExtession::ConstructFromXML(const ui::XmlNode& xml) {
    ui::Component::ConstructFromXML(xml);
    // The list callbacks capture this weak pointer, because a strong one held by the panel's own
    // child would form a cycle and keep the panel from being freed.
    std::weak_ptr<ChatPanelExtession> weak = As<ChatPanelExtession>();

    _list = GetChild<ui::List>("list");
    if (_list) {
        _list->SetVirtual();
        // The resource is chosen per line, and an index past the end of the live list gives an
        // empty string instead of a failed access.
        _list->SetItemProvider([weak](int index) {
            auto self = weak.lock();
            auto message = self ? self->MessageAt(index) : nullptr;
            return message ? GetListItemResource(*message) : std::string();
        });
        _list->SetItemRenderer([weak](int index, const std::shared_ptr<ui::Element>& item) {
            if (auto self = weak.lock()) self->RenderListItem(index, item);
        });
        _list->scrollPane().Scrolled().Add([this](ui::EventContext&) { OnScroll(); }, weak);
        _list->ClickItem().Add([this](ui::EventContext& context) { OnClickItem(context); }, weak);
    }

    _emojies = BuildPackageEmojies();

    unreadBtn = GetChild<ui::Button>("unreadBtn");
    if (unreadBtn) {
        unreadBtn->SetVisible(false);
        unreadBtn->Clicked().Add([this](ui::EventContext&) { OnClickUnreadBtn(); }, weak);
    }

    AddedToStage().Add([this](ui::EventContext&) { OnAddedToStage(); });
    RemovedFromStage().Add([this](ui::EventContext&) { OnRemovedFromStage(); });
    SetBatching(true);
}

void ChatPanelExtession::OnAddedToStage() {
    // Fetched before the item count is set, as the list callbacks read _messages. The lookup also
    // picks up what arrived while the panel was off the stage.
    _messages = ChatManager::GetChannel(_channel);
    if (_list) _list->SetNumItems(int(_messages->size()));
    OnScroll();
    auto& all = AllInst();
    // Clears out entries of panels that died without leaving the stage before adding this one.
    std::erase_if(all, [](const auto& weak) { return weak.expired(); });
    all.push_back(As<ChatPanelExtession>());
}

void ChatPanelExtession::OnRemovedFromStage() {
    // The lock fails for dead panels, so their entries go along with this one.
    std::erase_if(AllInst(), [this](const auto& weak) {
        auto panel = weak.lock();
        return !panel || panel.get() == this;
    });
}

// Choosing a channel counts as reading it: all its lines become read, even those never scrolled
// into view. Without a list the channel is still switched, but the unread marks stay.
void ChatPanelExtession::SetChannel(double value) {
    _channel = value;
    _messages = ChatManager::GetChannel(value);
    if (!_list) return;
    for (auto& message : *_messages) message->unread = false;
    _list->SetNumItems(int(_messages->size()));
    _list->scrollPane().ScrollBottom();
    OnScroll();
}

void ChatPanelExtession::_AddMsg(const ChatMessagePtr& message) {
    // Channels are compared exactly, as private conversations are keyed by their full number.
    if (message->channel != _channel || !_list) return;
    // A reader scrolled up to older lines stays there; the unread button counts what came.
    bool atBottom = _list->scrollPane().isBottomMost();
    // The count comes from the live list rather than from adding one, so it stays right if the
    // store has dropped old lines.
    _list->SetNumItems(int(_messages->size()));
    if (atBottom) _list->scrollPane().ScrollBottom();
    OnScroll();
}

// The notice test comes first, so a voice message on a notice channel still gets the notice item;
// RenderListItem tests in the same order and relies on the matching children.
std::string ChatPanelExtession::GetListItemResource(const ChatMessage& message) {
    if (ChatFlags::IsInfoChannel(message.channel)) return "ui://Chat/ChatInfoItem";
    if (message.isAudio) return message.fromMe ? "ui://Chat/chatRightAudio" : "ui://Chat/chatLeftAudio";
    return message.fromMe ? "ui://Chat/chatRight" : "ui://Chat/chatLeft";
}

// Callbacks may ask for an index the live list no longer has, for example after a clear that did
// not notify the panel; they get null.
ChatMessagePtr ChatPanelExtession::MessageAt(int index) const {
    if (index < 0 || size_t(index) >= _messages->size()) return nullptr;
    return (*_messages)[size_t(index)];
}

int ChatPanelExtession::unreadCount() const {
    return int(std::count_if(_messages->begin(), _messages->end(), [](const auto& m) { return m->unread; }));
}

void ChatPanelExtession::OnScroll() {
    if (!unreadBtn) return;
    int count = unreadCount();
    unreadBtn->SetVisible(count > 0);
    if (count > 0) unreadBtn->SetTitle("未读消息" + std::to_string(count) + "条");
}

void ChatPanelExtession::OnClickUnreadBtn() {
    if (!_list || _messages->empty()) return;
    auto first = std::find_if(_messages->begin(), _messages->end(), [](const auto& m) { return m->unread; });
    int index = first == _messages->end() ? 0 : int(first - _messages->begin());
    _list->ScrollToView(index, false, true);  // the first unread line on top, the rest below it
    OnScroll();
}

void ChatPanelExtession::RenderListItem(int index, const std::shared_ptr<ui::Element>& element) {
    auto message = MessageAt(index);
    auto item = std::dynamic_pointer_cast<ui::Component>(element);
    if (!message || !item) return;
    message->unread = false;
    // Stored as a ChatMessagePtr, the exact type OnClickItem casts back to; another pointer type
    // would make clicks do nothing.
    item->userData = message;

    if (ChatFlags::IsInfoChannel(message->channel)) {
        ChatText::SetRich(item->GetChild<ui::RichTextField>("title"), _emojies,
                          ChatFlags::FlagImage(message->channel) + ":" + EmojiParser::inst().Parse(message->msg));
        return;
    }

    ChatText::SetPlain(item->GetChild("name"), message->sender);
    if (auto icon = item->GetChild<ui::Button>("iconBtn")) icon->SetIcon(message->senderIcon);
    ChatText::SetPlain(item->GetChild("levelTxt"), std::to_string(message->senderLevel));
    auto text = item->GetChild<ui::RichTextField>("msg");
    std::string rich = EmojiParser::inst().Parse(message->msg);
    // The break moves the text of a voice message below the audio button.
    if (message->isAudio && !message->msg.empty()) rich = "<br/>" + rich;
    ChatText::SetRich(text, _emojies, rich);
    if (!message->isAudio) return;

    auto audio = item->GetChild<ui::Button>("audioBtn");
    if (!audio) return;
    float seconds = ChatText::VoiceSeconds(message->audioLength);
    audio->SetTitle(ChatText::FormatSeconds(seconds) + "s");
    // The button grows with the clip: 6 seconds give a width of 110.
    audio->SetWidth(seconds * 10 + 50);
    // Enlarges the text field to at least the button's size, so that a voice message with little
    // or no text still has room for it.
    if (text) text->SetSize(std::max(text->width(), audio->width()), std::max(text->height(), audio->height()));
    // Set both ways, because a virtual list reuses items and the dot may be left from another
    // message.
    if (auto dot = audio->GetChild("redPoint")) dot->SetVisible(!message->audioIsRead);
}

void ChatPanelExtession::OnClickItem(ui::EventContext& context) {
    // The pointer form of any_cast gives null on a different type instead of throwing, so clicks
    // on items without a message are ignored.
    auto* element = std::any_cast<std::shared_ptr<ui::Element>>(&context.data);
    auto item = element ? std::dynamic_pointer_cast<ui::Button>(*element) : nullptr;
    auto* message = item ? std::any_cast<ChatMessagePtr>(&item->userData) : nullptr;
    if (!message || !*message || !(*message)->isAudio) return;
    (*message)->audioIsRead = true;
    PlayChatVoice((*message)->audioUrl);
    // Hides the dot at once, since nothing here renders the line again after the click.
    if (auto dot = item->GetChildByPath("audioBtn.redPoint")) dot->SetVisible(false);
}
