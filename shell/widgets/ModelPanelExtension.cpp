/*
 * Hosts the model root inside the UI through a wrapper that tracks the root's renderers.
 * ConstructFromXML builds the root, wraps it and hands the wrapper to the holder; after that, the
 * base class calls Flush on each model change to bring the wrapper up to date. Flush does nothing
 * until both root and wrapper exist.
 */
#include "shell/widgets/ModelPanelExtension.h"

#include "shell/widgets/GoWrapper3.h"
#include "ui/Graph.h"

void ModelPanelExtension::ConstructFromXML(const ui::XmlNode& xml) {
    ModelPanelBase::ConstructFromXML(xml);
    auto* root = orvel::GameObject::Create("Root");
    root->transform().SetLocalPosition({0, 0, 1000});
    root->transform().SetLocalScale({100, 100, 100});
    root->transform().SetLocalEulerAngles({0, 180, 0});
    root_ = root;
    wrapper_ = MakeWrapper(root);
    wrapper_->SetSupportStencil(true);
    // The holder owns the wrapper (and through it the root) from here on.
    if (auto graph = std::dynamic_pointer_cast<ui::Graph>(holder_)) graph->SetContent(wrapper_);
}

// Called from ConstructFromXML rather than from a constructor, so the override in
// ModelPanelExtension3 is reached.
std::shared_ptr<ui::ModelHost> ModelPanelExtension::MakeWrapper(orvel::GameObject* root) {
    return std::make_shared<ui::ModelHost>(root, true);
}

std::shared_ptr<ui::ModelHost> ModelPanelExtension3::MakeWrapper(orvel::GameObject* root) {
    return std::make_shared<GoWrapper3>(root, false);
}

// Destroyed at once, so the Flush that follows does not cache renderers of the old model.
void ModelPanelExtension::RemoveModel(orvel::GameObject* old) { orvel::DestroyImmediate(old); }

void ModelPanelExtension::Flush() {
    if (!root_.Get() || !wrapper_) return;
    wrapper_->CacheRenderers();
    wrapper_->ApplyLayer();
    wrapper_->InvalidateBatchingState();
}

void ModelPanelExtension::SetZDepth(float z) {
    if (orvel::GameObject* root = root_.Get()) root->transform().SetLocalPosition({0, 0, z});
}

bool ModelPanelExtension::cloneMaterial() const { return wrapper_ && wrapper_->cloneMaterial(); }
void ModelPanelExtension::SetCloneMaterial(bool on) {
    if (wrapper_) wrapper_->SetCloneMaterial(on);
}

void ModelPanelExtension::Dispose() {
    if (isDisposed()) return;
    go.Reset();
    if (wrapper_) wrapper_->Dispose();
    wrapper_.reset();
    ModelPanelBase::Dispose();
}
