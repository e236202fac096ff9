/*
 * Places, replaces and turns models under root_, leaving removal and re-rendering to the subclass
 * through RemoveModel and Flush. Each SetModel overload takes the old model away, attaches the new
 * one through Place where there is one, and calls Flush last, once the hierarchy has settled. This
 * class does not create root_: a subclass has to set it, and until then Place does nothing.
 */
#include "shell/widgets/ModelPanelBase.h"

void ModelPanelBase::ConstructFromXML(const ui::XmlNode& xml) {
    onChangeX();
    onChangeY();
    ui::Component::ConstructFromXML(xml);
    drag_.onDeltaX = [this](float dx) {
        // enableRotate stops only the turn; the event is raised either way. A dx of 10 turns the
        // model by -10 around y.
        if (orvel::GameObject* model = go.Get(); model && enableRotate) model->transform().Rotate({0, -dx, 0});
        onChangeX().Call(dx, this);
    };
    drag_.onDeltaY = [this](float dy) { onChangeY().Call(dy, this); };
    TouchBegan().Subscribe(this, [this](ui::EventContext& context) { drag_.Begin(context, weak_from_this()); });
    holder_ = GetChild("holder");
}

// The object already shown in a slot stays: taking it away first would destroy (or pool) the
// very object that is to be shown.
void ModelPanelBase::SetModel(float scale, float angle) {
    if (orvel::GameObject* old = go.Get()) RemoveModel(old);
    go.Reset();
    Flush();
}

void ModelPanelBase::SetModel(orvel::GameObject* model, float scale, float angle) {
    if (orvel::GameObject* old = go.Get(); old && old != model) RemoveModel(old);
    go.Reset();
    Place(model, kMainModelName, scale, angle);
    if (model) go = model;
    Flush();
}

void ModelPanelBase::SetModel(const std::string& name, orvel::GameObject* model, float scale, float angle) {
    if (orvel::GameObject* root = root_.Get())
        for (orvel::Transform* child : root->transform().children())
            if (child->gameObject().name() == name) {
                if (&child->gameObject() != model) RemoveModel(&child->gameObject());
                // The walk must end here, since RemoveModel may change the child list being
                // iterated.
                break;
            }
    Place(model, name, scale, angle);
    Flush();
}

// The transform values are local, so they are set after parenting. The newest model becomes the
// first child, and the name given last is what the by-name SetModel searches for.
void ModelPanelBase::Place(orvel::GameObject* model, const std::string& name, float scale, float angle) {
    orvel::GameObject* root = root_.Get();
    if (!model || !root || model->IsDestroying()) return;
    orvel::Transform& t = model->transform();
    t.SetParent(&root->transform(), false);
    t.SetSiblingIndex(0);
    t.SetLocalPosition({0, 0, 0});
    t.SetLocalScale({scale, scale, scale});
    t.SetLocalEulerAngles({0, angle, 0});
    model->SetName(name);
}
