/*
 * Shows one main model in the "holder" graph, destroying the previous one on each SetModel call.
 * The model root and its host are built with the first model and reused for later ones.
 */
#include "shell/widgets/PlaceholderWidgets.h"

#include <memory>

#include "ui/Graph.h"
#include "ui/ModelHost.h"

void ModelPanelExtension::SetModel(orvel::GameObject* model, float scale, float angle) {
    if (auto* old = go.Get()) orvel::DestroyImmediate(old);
    go.Reset();
    auto holder = GetChild<ui::Graph>("holder");
    // Checked after the old model is gone, so a null model empties the panel.
    if (!model || !holder) return;
    if (!root_) {
        // The model root hangs in the UI through the holder, which destroys it when disposed.
        auto* root = orvel::GameObject::Create("Root");
        root->transform().SetLocalPosition({0, 0, 1000});
        root->transform().SetLocalScale({100, 100, 100});
        root->transform().SetLocalEulerAngles({0, 180, 0});
        holder->SetContent(std::make_shared<ui::ModelHost>(root, true));
        root_ = root;
    }
    model->transform().SetParent(&root_->transform(), false);
    model->transform().SetLocalPosition({0, 0, 0});
    model->transform().SetLocalScale({scale, scale, scale});
    model->transform().SetLocalEulerAngles({0, angle, 0});
    model->SetName("__mainModel");
    go = model;
    // The host's cached renderers date from before this model was attached, so they are gathered
    // again.
    if (auto& host = holder->content()) {
        host->CacheRenderers();
        host->ApplyLayer();
        host->InvalidateBatchingState();
    }
}
