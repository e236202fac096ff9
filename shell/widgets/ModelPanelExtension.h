#pragma once
// Model panels that host the model hierarchy in the UI itself ("ModelPanel", and "ModelPanel3"
// through GoWrapper3 with material cloning off): the root "Root" hangs in the child "holder" (a
// graph) at depth 1000, scaled 100 and turned to face the viewer. Replaced models are destroyed.
#include <memory>

#include "shell/widgets/ModelPanelBase.h"
#include "ui/ModelHost.h"

class ModelPanelExtension : public ModelPanelBase {
public:
    void Flush() override;
    void SetZDepth(float z);
    bool cloneMaterial() const;
    void SetCloneMaterial(bool on);
    const std::shared_ptr<ui::ModelHost>& wrapper() const { return wrapper_; }

    void ConstructFromXML(const ui::XmlNode& xml) override;
    void Dispose() override;

protected:
    virtual std::shared_ptr<ui::ModelHost> MakeWrapper(orvel::GameObject* root);
    void RemoveModel(orvel::GameObject* old) override;

private:
    std::shared_ptr<ui::ModelHost> wrapper_;
};

class ModelPanelExtension3 : public ModelPanelExtension {
protected:
    std::shared_ptr<ui::ModelHost> MakeWrapper(orvel::GameObject* root) override;
};
