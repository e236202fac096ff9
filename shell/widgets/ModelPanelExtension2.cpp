/*
 * Films a model in a separate scene and shows the picture in the UI. ConstructFromXML builds the
 * studio, its model root and its camera; the render texture waits until the panel first joins the
 * stage and is then kept for later joins. The studio is active only while the panel is on stage
 * after the first join or leave. New models must pass through Flush, because the camera sees
 * nothing outside UIModelLayer.
 */
#include "shell/widgets/ModelPanelExtension2.h"

#include <algorithm>
#include <random>

#include "shell/resources/PoolManager.h"
#include "ui/ImageLoader.h"
#include "ui/Stage.h"

namespace {

// A point inside the unit sphere, uniformly.
orvel::Vector3 InsideUnitSphere() {
    // Draws points in the cube from -1 to 1 and rejects those outside the sphere: (0.9, 0.9, 0)
    // has squared length 1.62 and is drawn again. Scaling long points down instead would crowd
    // them at the surface.
    std::random_device seed;
    std::mt19937 rng(seed());
    std::uniform_real_distribution<float> coord(-1, 1);
    for (;;) {
        orvel::Vector3 p{coord(rng), coord(rng), coord(rng)};
        if (glm::dot(p, p) <= 1) return p;
    }
}

void PutOnLayer(orvel::Transform& t, int layer) {
    t.gameObject().SetLayer(layer);
    for (orvel::Transform* child : t.children()) PutOnLayer(*child, layer);
}

}  // namespace

// One and a half texels per unit of width, up to a limit: width 400 gives 600, while width 1000
// with a designed width of 1000 gives 1024 instead of 1500.
int ModelPanelExtension2::TextureSide(float width, float designedWidth) {
    float limit = designedWidth <= 1024 ? 1024.f : 2048.f;
    return int(std::min(width * 1.5f, limit));
}

void ModelPanelExtension2::ConstructFromXML(const ui::XmlNode& xml) {
    ModelPanelBase::ConstructFromXML(xml);
    auto* studio = orvel::GameObject::Create("UIModel");
    // Each coordinate lands between -2000 and 0. All studios share one layer, so the random spot
    // is what keeps one panel's camera from filming another panel's model.
    studio->transform().SetPosition((InsideUnitSphere() + orvel::Vector3(1, 1, 1)) * -1000.f);
    orvel::DontDestroyOnLoad(studio);
    rootGo = studio;

    auto* root = orvel::GameObject::Create("Root", &studio->transform());
    root->transform().SetLocalPosition({0, 0, 0});
    root->transform().SetLocalScale({1, 1, 1});
    root->transform().SetLocalEulerAngles({0, 180, 0});
    root_ = root;

    auto* eye = orvel::GameObject::Create("UICamera", &studio->transform());
    eye->transform().SetLocalPosition({0, 1, -4});
    auto* cam = eye->AddComponent<orvel::Camera>();
    cam->clearFlags = orvel::CameraClearFlags::SolidColor;
    cam->backgroundColor = {0.27734375f, 0.27734375f, 0.27734375f, 0};
    cam->nearClipPlane = 3;
    cam->farClipPlane = 100;
    // The studio camera films the studio alone.
    cam->cullingMask = 1 << UIModelLayer;
    camera = cam;

    AddedToStage().Subscribe(this, [this](ui::EventContext&) { OnAdded(); });
    RemovedFromStage().Subscribe(this, [this](ui::EventContext&) { OnRemoved(); });
    Flush();
}

void ModelPanelExtension2::OnAdded() {
    if (orvel::GameObject* studio = rootGo.Get()) studio->SetActive(true);
    if (!texture_) CreateTexture();
}

void ModelPanelExtension2::OnRemoved() {
    if (orvel::GameObject* studio = rootGo.Get()) studio->SetActive(false);
}

void ModelPanelExtension2::CreateTexture() {
    int side = TextureSide(width(), initWidth());
    if (side < 1) return;  // a panel of no width has nothing to show
    texture_ = std::make_shared<orvel::RenderTexture>(side, side, kDepthBits, orvel::RenderTextureFormat::ARGB32);
    texture_->SetAntiAliasing(1);
    texture_->SetName(name());
    if (orvel::Camera* cam = camera.Get()) cam->targetTexture = texture_;
    auto loader = std::dynamic_pointer_cast<ui::ImageLoader>(holder_);
    if (!loader) return;
    auto shown = std::make_shared<ui::Texture>();
    shown->name = name();
    shown->width = shown->height = side;
    shown->asset = texture_;
    loader->SetTexture(shown);
    loader->SetPosition(0, 0);
    // The texture is square but the panel need not be: a 400 by 300 panel with side 600 gets
    // scales of about 0.67 and 0.5.
    loader->SetScale(width() / float(side), height() / float(side));
    loader->SetSize(width(), height());
    loader->SetFollowParentSize(true);
}

void ModelPanelExtension2::RemoveModel(orvel::GameObject* old) { PoolManager::Put(old); }

void ModelPanelExtension2::Flush() {
    if (orvel::GameObject* studio = rootGo.Get()) PutOnLayer(studio->transform(), UIModelLayer);
}

void ModelPanelExtension2::Dispose() {
    if (isDisposed()) return;
    // During shutdown the scene objects are left alone and only the references below are dropped.
    // Otherwise they go from the inside out: model, root, then the studio that holds them.
    if (!ui::Stage::isShuttingDown()) {
        if (orvel::Camera* cam = camera.Get()) orvel::Destroy(&cam->gameObject());
        PoolManager::Put(go.Get());
        PoolManager::Put(root_.Get());
        PoolManager::Put(rootGo.Get());
        if (texture_) texture_->Release();
    }
    go.Reset();
    root_.Reset();
    rootGo.Reset();
    camera.Reset();
    texture_.reset();
    ModelPanelBase::Dispose();
}
