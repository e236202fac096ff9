#pragma once
// The small chat strip: the store's mixed feed of the newest messages as one-line entries
// (flag, sender, text), always scrolled to the newest. Built by the toolkit from the item
// "ui://Chat/SmallChatPanel" (child "list"); each entry is a button whose title is rich text
// and whose user data is the message's channel number, for the game's click handler.
#include <memory>
#include <string>

#include "shell/chat/ChatMessage.h"
#include "ui/Component.h"

namespace ui {
class List;
}

class SmallChatPanelExtession : public ui::Component {
public:
    static constexpr const char* kItemURL = "ui://Chat/SmallChatPanel";

    // Passes a message just added to the store to every strip on stage.
    static void AddMsg(const ChatMessagePtr& message);
    // The rich text of a message's entry.
    static std::string EntryText(const ChatMessage& message);

    std::shared_ptr<ui::List> list() const { return _list; }

    void ConstructFromXML(const ui::XmlNode& xml) override;

private:
    void _AddMsg();
    void OnItemRenderer(int index, const std::shared_ptr<ui::Element>& item);
    void ShowFeed();

    std::shared_ptr<ui::List> _list;
};
