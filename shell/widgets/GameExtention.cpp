/*
 * Small operations on single UI objects: setting an icon also switches a state controller on the
 * holder's parent, visibility is found by walking up to the root, and the emoji table is built on
 * first use and then shared through the engine's statics.
 */
#include "shell/widgets/GameExtention.h"


#include "orvel/Engine.h"
#include "shell/resources/PackageEmojies.h"
#include "ui/Component.h"
#include "ui/Controller.h"
#include "ui/ImageLoader.h"
#include "ui/Package.h"
#include "ui/Stage.h"

namespace {

struct EmojiStatics {
    std::shared_ptr<const ui::EmojiTable> table;
};

void FollowIconState(ui::ImageLoader& loader) {
    ui::Component* parent = loader.parent();
    ui::Controller* state = parent ? parent->GetController(GameExtention::kIconStateController) : nullptr;
    // With fewer than two pages there is no page 1 to select, so the controller is left alone.
    if (!state || state->pageCount() < 2) return;
    bool shows = loader.texture() || loader.contentItem();
    state->SetSelectedIndex(shows ? 1 : 0);
}

}  // namespace

void GameExtention::SetIconURL(ui::ImageLoader& loader, const std::string& path) {
    if (loader.url() == path) return;
    loader.SetUrl(path);
    FollowIconState(loader);
}

void GameExtention::SetIconURL(ui::Component& component, const std::string& path) {
    if (auto icon = component.GetChild<ui::ImageLoader>("icon")) SetIconURL(*icon, path);
}

bool GameExtention::IsVisible(const ui::Element& element) {
    if (!element.onStage() || element.isDisposed()) return false;
    const ui::Element* root = &ui::Root::Instance();
    // A chain that ends before reaching the root counts as hidden; the root's own flags are not
    // looked at.
    for (const ui::Element* e = &element; e && e != root; e = e->parent())
        if (!e->visible() || !e->visibleByController() || !e->parent()) return false;
    return true;
}

std::shared_ptr<const ui::EmojiTable> GameExtention::emojiTable() {
    auto& statics = orvel::Engine::Current().Statics<EmojiStatics>();
    // A build that returned null is tried again on the next call.
    if (!statics.table) statics.table = BuildPackageEmojies();
    return statics.table;
}

void GameExtention::SetEmojies(ui::RichTextField& field) { field.SetEmojies(emojiTable()); }
