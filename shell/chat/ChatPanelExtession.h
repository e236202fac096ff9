#pragma once
// The full chat window: one channel of the chat store at a time in a virtual list of bubbles
// (left for others, right for the player, voice bubbles with their length and a red dot until
// played, one-line notices for the system and team-finder channels), and a button that counts
// the messages not seen yet and scrolls to the first of them.
//
// Built by the toolkit from the item "ui://Chat/ChatPanel" (children "list" and "unreadBtn");
// only panels on stage hear of new messages, and a panel added to the stage again reloads its
// channel from the store.
#include <memory>
#include <string>

#include "shell/chat/ChatMessage.h"
#include "ui/Component.h"
#include "ui/TextField.h"

namespace ui {
class Button;
class List;
struct EventContext;
}  // namespace ui

class ChatPanelExtession : public ui::Component {
public:
    static constexpr const char* kItemURL = "ui://Chat/ChatPanel";

    // Passes a message just added to the store to every panel on stage.
    static void AddMsg(const ChatMessagePtr& message);

    double channel() const { return _channel; }
    // Shows another channel: its messages count as read, the list goes to the bottom.
    void SetChannel(double value);

    // The list item of a message (a notice, or a left or right, text or voice bubble).
    static std::string GetListItemResource(const ChatMessage& message);
    int unreadCount() const;

    std::shared_ptr<ui::List> list() const { return _list; }
    std::shared_ptr<ui::Button> unreadButton() const { return unreadBtn; }
    const std::shared_ptr<const ui::EmojiTable>& emojies() const { return _emojies; }

    void ConstructFromXML(const ui::XmlNode& xml) override;

private:
    void _AddMsg(const ChatMessagePtr& message);
    void RenderListItem(int index, const std::shared_ptr<ui::Element>& item);
    void OnScroll();
    void OnClickItem(ui::EventContext& context);
    void OnClickUnreadBtn();
    ChatMessagePtr MessageAt(int index) const;
    void OnAddedToStage();
    void OnRemovedFromStage();

    std::shared_ptr<ui::List> _list;
    ChatListPtr _messages = std::make_shared<ChatList>();
    double _channel = double(ChatChannel::WORLD);
    std::shared_ptr<const ui::EmojiTable> _emojies;
    std::shared_ptr<ui::Button> unreadBtn;
};
