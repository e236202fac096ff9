#pragma once
// What the three model panels share: the model root "Root" with the main model "__mainModel"
// first among named extra models, placing and replacing models, and turning the main model with
// a horizontal drag ("onChangeX" / "onChangeY" carry the deltas). How a model reaches the
// screen, how a replaced one goes and what Flush re-applies is each variant's own.
#include <memory>
#include <string>

#include "orvel/GameObject.h"
#include "orvel/Object.h"
#include "shell/widgets/FingerDrag.h"
#include "ui/Component.h"

class ModelPanelBase : public ui::Component {
public:
    static constexpr const char* kMainModelName = "__mainModel";

    // The main model; none when empty.
    orvel::Ref<orvel::GameObject> go;
    bool enableRotate = true;

    ui::Event& onChangeX() { return GetEvent("onChangeX"); }
    ui::Event& onChangeY() { return GetEvent("onChangeY"); }

    // Removes the main model and shows none.
    void SetModel(float scale, float angle);
    // Replaces the main model.
    void SetModel(orvel::GameObject* model, float scale, float angle);
    // Replaces the extra model called `name`.
    void SetModel(const std::string& name, orvel::GameObject* model, float scale, float angle);
    // Re-applies the rendering settings after the model hierarchy changed.
    virtual void Flush() = 0;

    orvel::GameObject* modelRoot() const { return root_.Get(); }
    int touchId() const { return drag_.touchId; }

    void ConstructFromXML(const ui::XmlNode& xml) override;

protected:
    // Takes a replaced model away (destroyed, or back to its pool).
    virtual void RemoveModel(orvel::GameObject* old) = 0;

    orvel::Ref<orvel::GameObject> root_;
    std::shared_ptr<ui::Element> holder_;

private:
    void Place(orvel::GameObject* model, const std::string& name, float scale, float angle);
    FingerDrag drag_;
};
