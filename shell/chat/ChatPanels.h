#pragma once
// The chat panels in the app's UI: the package items bound to their classes, and panels made
// on demand from the UI package "Chat" (the resource "UI/Chat", added when first needed).
#include <memory>

class ChatPanelExtession;
class SmallChatPanelExtession;
namespace ui {
class Element;
}

namespace ChatPanels {
inline constexpr const char* kPackagePath = "UI/Chat";

// Every "ui://Chat/ChatPanel" and "ui://Chat/SmallChatPanel" the toolkit builds, alone or
// inside another item, becomes a ChatPanelExtession or a SmallChatPanelExtession (per app).
void Install();
// A new panel added to `parent` (the root when null); null, logged, without the package or item.
std::shared_ptr<ChatPanelExtession> CreateChatPanel(const std::shared_ptr<ui::Element>& parent);
std::shared_ptr<SmallChatPanelExtession> CreateSmallChatPanel(const std::shared_ptr<ui::Element>& parent);
}  // namespace ChatPanels
