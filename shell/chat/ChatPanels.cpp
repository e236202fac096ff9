/*
 * Binds two items of the chat UI package to their panel classes and builds panels from them on
 * request. Install sets the factories and has to run before the Create functions, because these
 * cast the built object to the panel class and return null when it is something else. The first
 * creation also adds the package to the toolkit.
 */
#include "shell/chat/ChatPanels.h"

#include <optional>
#include <string>

#include "orvel/Assets.h"
#include "orvel/Log.h"
#include "shell/chat/ChatPanelExtession.h"
#include "shell/chat/SmallChatPanelExtession.h"
#include "shell/resources/ResourceManager.h"
#include "ui/Package.h"
#include "ui/Stage.h"

namespace {

// Gives the toolkit one file of the package as bytes; nullopt when no text asset comes back for
// that name and extension.
std::optional<std::string> LoadPackageText(const std::string& name, const std::string& extension) {
    auto text = std::dynamic_pointer_cast<orvel::TextAsset>(
        ResourceManager::LoadUIPackageAsset(name, extension, "TextAsset"));
    if (!text) return std::nullopt;
    return text->bytes();
}

template <class T>
std::shared_ptr<T> Create(const char* url, const std::shared_ptr<ui::Element>& parent) {
    // The package is looked up by its name "Chat" but added by its path "UI/Chat"; later panels
    // find it already there.
    if (!ui::Packages::Get("Chat")) ui::Packages::Add(ChatPanels::kPackagePath, &LoadPackageText);
    auto panel = std::dynamic_pointer_cast<T>(ui::Packages::CreateObjectFromURL(url));
    if (!panel) {
        orvel::Log::Error(std::string("Chat: no panel item '") + url + "' (is the UI package '" +
                          ChatPanels::kPackagePath + "' among the app's resources?)");
        return nullptr;
    }
    // The cast is null both for a null parent and for an element that is no component. Both cases
    // end on the root, but only the second logs a warning.
    auto holder = std::dynamic_pointer_cast<ui::Component>(parent);
    if (parent && !holder) orvel::Log::Warning(std::string("Chat: the parent of '") + url + "' holds no children; the panel goes on the root");
    (holder ? *holder : ui::Root::Instance()).AddChild(panel);
    return panel;
}

}  // namespace

namespace ChatPanels {

void Install() {
    ui::Packages::SetPackageItemExtension(ChatPanelExtession::kItemURL,
                                          [] { return std::make_shared<ChatPanelExtession>(); });
    ui::Packages::SetPackageItemExtension(SmallChatPanelExtession::kItemURL,
                                          [] { return std::make_shared<SmallChatPanelExtession>(); });
}

std::shared_ptr<ChatPanelExtession> CreateChatPanel(const std::shared_ptr<ui::Element>& parent) {
    return Create<ChatPanelExtession>(ChatPanelExtession::kItemURL, parent);
}

std::shared_ptr<SmallChatPanelExtession> CreateSmallChatPanel(const std::shared_ptr<ui::Element>& parent) {
    return Create<SmallChatPanelExtession>(SmallChatPanelExtession::kItemURL, parent);
}

}  // namespace ChatPanels
